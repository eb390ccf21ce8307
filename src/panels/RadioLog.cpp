/*
 * Shows a transcript of radio transmissions under a row with the frequency and a voice switch. The
 * connected session signals all run refresh(), which takes the lines from entries(), keeps one row
 * widget per transmission id and lays the rows out again only when their order has changed. m_rows
 * finds a row by id and m_order holds the rows as displayed; after a refresh both hold the same
 * widgets. The switch has its own path: a click changes RadioVoice, whose enabledChanged signal
 * then redraws the button.
 */
#include "panels/RadioLog.h"

#include "panels/ScrollFollow.h"

#include "engine/EngineSession.h"
#include "engine/RadioVoice.h"
#include "theme/Eyebrow.h"
#include "theme/Icons.h"
#include "theme/PanelScroll.h"
#include "theme/ScopeTheme.h"
#include "theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// One transmission: who spoke and when over the text, on a cyan wash for the player's own.
class RadioRow : public QWidget
{
public:
    explicit RadioRow(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("radioRow"));
        auto *v = new QVBoxLayout(this);
        v->setContentsMargins(10, 8, 10, 8);
        v->setSpacing(3);
        auto *top = new QHBoxLayout;
        top->setContentsMargins(0, 0, 0, 0);
        speaker = Theme::label({}, Theme::mono(11, QFont::DemiBold), ScopeTheme::textMuted, this);
        speaker->setObjectName(QStringLiteral("radioSpeaker"));
        speaker->setWordWrap(false);
        // With its width hint ignored, a long speaker name can't widen the row; it gets what the
        // time leaves over.
        speaker->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        time = Theme::label({}, Theme::mono(11), ScopeTheme::textMuted, this);
        time->setObjectName(QStringLiteral("radioTime"));
        time->setWordWrap(false);
        top->addWidget(speaker, 1);
        top->addWidget(time);
        v->addLayout(top);
        text = Theme::label({}, Theme::font(15), ScopeTheme::text, this);
        text->setObjectName(QStringLiteral("radioText"));
        v->addWidget(text);
    }

    void fill(const QString &who, const QString &when, const QString &line, bool isOwn)
    {
        // A refresh fills every listed row again, so texts that are already right are left alone.
        if (speaker->text() != who)
            speaker->setText(who);
        if (time->text() != when)
            time->setText(when);
        if (text->text() != line)
            text->setText(line);
        // A new row already has own == false, so comparing that alone would skip its first
        // colouring. The colored flag forces one pass, after which only a change of owner gets
        // through.
        if (isOwn == own && colored)
            return;
        own = isOwn;
        colored = true;
        for (QLabel *l : {speaker, time}) {
            QPalette p = l->palette();
            p.setColor(QPalette::WindowText, own ? ScopeTheme::accent : ScopeTheme::textMuted);
            l->setPalette(p);
        }
        setProperty("own", own);
        // paintEvent() reads own to decide on the wash, so a change needs a repaint.
        update();
    }

    QLabel *speaker = nullptr;
    QLabel *time = nullptr;
    QLabel *text = nullptr;
    bool own = false;
    bool colored = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!own)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 9, 9);
        p.fillPath(shape, ScopeTheme::accentSoft);
    }
};

QString switchStyle(bool on)
{
    return QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 8px;"
                          " padding: 0 10px; }")
        .arg(Theme::css(on ? ScopeTheme::accent : ScopeTheme::textDim),
             on ? Theme::css(ScopeTheme::accentSoft) : QStringLiteral("transparent"),
             Theme::css(on ? QColor::fromRgbF(94 / 255.0f, 230 / 255.0f, 1.0f, 0.5f) : ScopeTheme::lineStrong));
}

} // namespace

RadioLog::RadioLog(EngineSession &session, QWidget *parent)
    : PanelBackground(parent), m_session(session)
{
    setObjectName(QStringLiteral("radioLog"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(14, 12, 14, 12);
    header->setSpacing(10);
    header->addWidget(new Eyebrow(QStringLiteral("Radio"), ScopeTheme::textDim, this));
    m_freq = Theme::label({}, Theme::mono(15, QFont::Medium), ScopeTheme::accent, this);
    m_freq->setObjectName(QStringLiteral("radioFrequency"));
    m_freq->setWordWrap(false);
    header->addWidget(m_freq);
    header->addStretch(1);
    m_switch = new QPushButton(this);
    m_switch->setObjectName(QStringLiteral("vhfSwitch"));
    m_switch->setFont(Theme::font(13, QFont::DemiBold));
    m_switch->setFixedHeight(30);
    m_switch->setFocusPolicy(Qt::NoFocus);
    m_switch->setCursor(Qt::PointingHandCursor);
    m_switch->setToolTip(QStringLiteral("Turn the radio voices on or off"));
    m_switch->setIconSize(QSize(14, 14));
    connect(m_switch, &QPushButton::clicked, this, [this] {
        RadioVoice &voice = m_session.radioVoice();
        voice.setEnabled(!voice.enabled());
    });
    header->addWidget(m_switch);
    column->addLayout(header);

    m_list = new QWidget;
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(6, 0, 6, 10);
    m_listLayout->setSpacing(6);
    m_listLayout->addStretch(1); // below the rows: they start at the top
    m_scroll = PanelScroll::vertical(m_list, this);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setObjectName(QStringLiteral("radioTranscript"));
    column->addWidget(m_scroll, 1);
    m_follow = new ScrollFollow(m_scroll);

    // refresh() rereads everything it shows, so these signals may come in any order. The loop over
    // a braced list compiles only while they all share one signature.
    for (auto signal : {&EngineSession::radioChanged, &EngineSession::myRadioChanged, &EngineSession::mySectorIdsChanged,
                        &EngineSession::mineSinceSecChanged, &EngineSession::positionsChanged, &EngineSession::helloChanged})
        connect(&session, signal, this, &RadioLog::refresh);
    connect(&session.radioVoice(), &RadioVoice::enabledChanged, this, &RadioLog::refreshSwitch);
    // The signals report changes only, so the first state is filled in by hand, once the widgets
    // that both methods use exist.
    refreshSwitch();
    refresh();
}

// Holding at least one sector gives the whole of myRadio(). Otherwise it is the newest
// kUnheldLimit lines of the full log; the size check is needed because last(n) must not ask for
// more than the list has.
QList<Transmission> RadioLog::entries(const EngineSession &session)
{
    if (!session.mySectorIds().isEmpty())
        return session.myRadio();
    const QList<Transmission> &all = session.radio();
    return all.size() > kUnheldLimit ? all.last(kUnheldLimit) : all;
}

// Without a start time no line counts as own. The start itself is included: with a start of 100, a
// controller line in a held sector at 100 is own, one at 99.5 is not.
bool RadioLog::isOwnLine(const Transmission &t, const EngineSession &session)
{
    const std::optional<double> since = session.mineSinceSec();
    return t.speaker == u"controller" && session.mySectorIds().contains(t.sectorId) && since && t.worldTimeSec >= *since;
}

// Own lines are settled first, whatever the callsign. A pilot is shown by callsign alone, any
// other speaker with the frequency in front, such as "120.500 · ABC".
QString RadioLog::speakerLabel(const Transmission &t, bool own)
{
    if (own)
        return QStringLiteral("YOU");
    if (t.speaker == u"pilot")
        return t.callsign;
    return t.freq + QStringLiteral(" · ") + t.callsign;
}

QList<QWidget *> RadioLog::rows() const
{
    return m_order;
}

// The state is read from RadioVoice and not kept here, so the button also follows changes that
// didn't come from its own click.
void RadioLog::refreshSwitch()
{
    const bool on = m_session.radioVoice().enabled();
    m_switch->setText(on ? QStringLiteral("VHF On") : QStringLiteral("VHF Off"));
    m_switch->setIcon(Icons::icon(on ? QStringLiteral("speaker.wave.2.fill") : QStringLiteral("speaker.slash"),
                                  on ? ScopeTheme::accent : ScopeTheme::textDim, 14));
    m_switch->setStyleSheet(switchStyle(on));
}

void RadioLog::refresh()
{
    const std::optional<OpenPosition> position = m_session.myPosition();
    const QString freq = position ? position->freq : QString();
    if (m_freq->text() != freq)
        m_freq->setText(freq);

    const QList<Transmission> list = entries(m_session);
    QSet<QUuid> ids;
    QList<QWidget *> order;
    order.reserve(list.size());
    for (const Transmission &t : list) {
        // The first of two lines with the same id wins. A second one would put the same widget
        // into the order twice.
        if (ids.contains(t.id))
            continue;
        ids.insert(t.id);
        // An unknown id gets a null entry here, and the reference stores the new row straight in
        // the map.
        QWidget *&slot = m_rows[t.id];
        if (!slot)
            slot = new RadioRow(m_list);
        // The cast holds because only RadioRow objects are put into m_rows.
        auto *row = static_cast<RadioRow *>(slot);
        const bool own = isOwnLine(t, m_session);
        row->fill(speakerLabel(t, own), m_session.zuluText(true, t.worldTimeSec), t.text, own);
        order.append(row);
    }
    // erase() returns the next position, so the iterator is advanced by hand only for rows that
    // stay.
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (ids.contains(it.key())) {
            ++it;
            continue;
        }
        // deleteLater() waits for the event loop, so the row is hidden at once. m_order still
        // holds its pointer, which makes the comparison below fail and takes the row out of the
        // layout.
        it.value()->hide();
        it.value()->deleteLater();
        it = m_rows.erase(it);
    }
    if (order != m_order) {
        // Rows stay; only their places change.
        while (m_listLayout->count() > 1)
            delete m_listLayout->takeAt(0);
        for (qsizetype i = 0; i < order.size(); ++i) {
            m_listLayout->insertWidget(int(i), order[i]);
            order[i]->show();
        }
        m_order = order;
    }
    const std::optional<QUuid> last = list.isEmpty() ? std::nullopt : std::optional(list.last().id);
    // Only a different newest line scrolls to the end, so a refresh for another reason doesn't ask
    // for a scroll. An emptied list clears the id, and the next line to arrive scrolls again.
    if (last != m_lastId) {
        m_lastId = last;
        if (last)
            scrollToEnd();
    }
}

void RadioLog::scrollToEnd()
{
    m_follow->toEnd();
}
