/*
 * Shows a collapsible list of frequencies under a pressable header, with its open state kept in
 * the settings store. Session signals lead to refresh(), which compares the session's rows with
 * those on screen; a difference has rebuildRows() make the row widgets anew and followStore()
 * apply the open state. A press on the header writes the flag and reads it back through
 * followStore(), the same path a change made elsewhere takes. The height of the scroll area is
 * fitted after a rebuild and again whenever the list asks for a new layout.
 */
#include "panels/FrequencyList.h"

#include "engine/EngineSession.h"
#include "engine/SettingsStore.h"
#include "theme/Eyebrow.h"
#include "theme/Icons.h"
#include "theme/PanelScroll.h"
#include "theme/ScopeTheme.h"
#include "theme/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QAbstractButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

#include <array>

namespace {

// The header row: the whole row presses; what it shows are its children.
class HeaderButton : public QAbstractButton
{
public:
    using QAbstractButton::QAbstractButton;

protected:
    // QAbstractButton leaves paintEvent pure virtual, so an override has to exist; this one draws
    // nothing because the caption and the chevron paint themselves.
    void paintEvent(QPaintEvent *) override {}
};

QLabel *chevronLabel(QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setFixedSize(14, 14);
    // Mouse events go past the label to the header beneath, so a press on the chevron is a press
    // of the row.
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

} // namespace

FrequencyList::FrequencyList(EngineSession &session, QWidget *parent)
    : QWidget(parent), m_session(session)
{
    setObjectName(QStringLiteral("frequencyList"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 10, 16, 10);
    column->setSpacing(6);

    auto *header = new HeaderButton(this);
    header->setObjectName(QStringLiteral("frequencyHeader"));
    header->setFocusPolicy(Qt::NoFocus);
    header->setCursor(Qt::PointingHandCursor);
    header->setToolTip(QStringLiteral("Show or hide the frequencies"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_caption = new Eyebrow(QString(), ScopeTheme::textMuted, header);
    m_caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_chevron = chevronLabel(header);
    row->addWidget(m_caption);
    row->addStretch(1);
    row->addWidget(m_chevron);
    header->setMinimumHeight(m_caption->sizeHint().height() + 4);
    connect(header, &QAbstractButton::clicked, this, &FrequencyList::toggle);
    m_header = header;
    column->addWidget(header);

    m_list = new QWidget;
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(6);
    // Installed before m_scroll is set, so an event can reach the filter while m_scroll is still
    // null; eventFilter() tests for that.
    m_list->installEventFilter(this);
    m_scroll = PanelScroll::vertical(m_list, this);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setObjectName(QStringLiteral("frequencyRows"));
    column->addWidget(m_scroll);

    // A signal here says only that the rows may differ; refresh() decides whether they do.
    for (auto signal : {&EngineSession::sectorsChanged, &EngineSession::positionsChanged, &EngineSession::catalogChanged,
                        &EngineSession::mySectorIdsChanged})
        connect(&session, signal, this, &FrequencyList::refresh);
    // The store reports changes of any key, so other settings are passed over. With this widget as
    // context the connection ends when the list is destroyed.
    connect(&session.store(), &SettingsStore::valueChanged, this, [this](const QString &key) {
        if (key == kOpenKey)
            followStore();
    });
    // m_built is still false here, so refresh() runs through even with no rows to list, and the
    // chevron and the visibility get their first values.
    m_open = isOpen(session.store());
    refresh();
}

QString FrequencyList::shortLabel(const QString &label)
{
    // The patterns are compiled once and applied in order, each to the result of the one before.
    // The Center rule has to precede the plain Los Angeles rule: otherwise "Los Angeles Center 20"
    // would turn into "LA Center 20" instead of "Center 20".
    static const std::array<std::pair<QRegularExpression, QString>, 4> rules{{
        {QRegularExpression(QStringLiteral("^SoCal ")), QString()},
        {QRegularExpression(QStringLiteral("^Los Angeles Center ")), QStringLiteral("Center ")},
        {QRegularExpression(QStringLiteral("^Los Angeles ")), QStringLiteral("LA ")},
        {QRegularExpression(QStringLiteral("^San Diego ")), QStringLiteral("SAN ")},
    }};
    QString r = label;
    for (const auto &[pattern, replacement] : rules)
        r.replace(pattern, replacement);
    return r;
}

QString FrequencyList::badge(const QString &workedBy)
{
    if (workedBy == u"human")
        return QStringLiteral("LIVE");
    if (workedBy == u"kestrel")
        return QStringLiteral("KESTREL");
    // Any other text lands here, an empty one included; the comparisons above are exact and mind
    // the case.
    return QStringLiteral("AUTO");
}

bool FrequencyList::isOpen(const SettingsStore &store)
{
    return store.boolValue(kOpenKey, true);
}

void FrequencyList::toggle()
{
    // Writes the opposite of what this list shows. Whichever comes second, the call below or the
    // store's signal, finds the flag already followed and returns.
    m_session.store().setValue(kOpenKey, !m_open);
    followStore();
}

void FrequencyList::followStore()
{
    const bool open = isOpen(m_session.store());
    // An unchanged flag is passed over only once the list is built; until then the chevron has no
    // picture and has to be set.
    if (open == m_open && m_built)
        return;
    m_open = open;
    m_chevron->setPixmap(Icons::pixmap(m_open ? QStringLiteral("chevron.down") : QStringLiteral("chevron.up"),
                                       ScopeTheme::textMuted, 14, devicePixelRatioF()));
    m_scroll->setVisible(m_open);
    // Tells the surrounding layout that the wanted size has changed, so the space is given up or
    // claimed again.
    updateGeometry();
}

void FrequencyList::refresh()
{
    const QList<SeatFrequency> rows = m_session.frequencyRows();
    // Equal rows keep their widgets. An empty answer equals the empty starting list, which is why
    // m_built is tested as well.
    if (rows == m_rows && m_built)
        return;
    m_rows = rows;
    rebuildRows();
    // Lowered for the length of the call, so followStore() gets past its early return and applies
    // the chevron and the visibility even though the flag is the same.
    m_built = false;
    followStore();
    m_built = true;
    setVisible(!m_rows.isEmpty());
}

void FrequencyList::rebuildRows()
{
    m_caption->setEyebrowText(QStringLiteral("Frequencies · %1").arg(m_rows.size()));
    Theme::clearLayout(m_listLayout);
    for (const SeatFrequency &f : m_rows) {
        auto *row = new QWidget(m_list);
        row->setObjectName(QStringLiteral("frequencyRow"));
        row->setProperty("rowId", f.id);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(8);
        auto *name = Theme::label(shortLabel(f.label), Theme::font(14), ScopeTheme::textDim, row);
        name->setWordWrap(false);
        name->setObjectName(QStringLiteral("frequencyLabel"));
        // With a minimum of 1 and an ignored size hint, a long name is cut short instead of
        // widening the panel or pushing out the badge and the frequency.
        name->setMinimumWidth(1);
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        h->addWidget(name, 1);
        h->addSpacing(4);
        const QString who = badge(f.workedBy);
        auto *badgeLabel = Theme::label(who, Theme::mono(10, QFont::Medium),
                                        who == u"LIVE" ? ScopeTheme::accent : ScopeTheme::textMuted, row);
        badgeLabel->setWordWrap(false);
        badgeLabel->setObjectName(QStringLiteral("frequencyBadge"));
        h->addWidget(badgeLabel);
        auto *freq = Theme::label(f.freq, Theme::mono(14, QFont::Medium), ScopeTheme::text, row);
        freq->setWordWrap(false);
        freq->setObjectName(QStringLiteral("frequencyValue"));
        freq->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Values narrower than 54 pixels still take that much, which keeps the badges of different
        // rows in line.
        freq->setMinimumWidth(54);
        h->addWidget(freq);
        m_listLayout->addWidget(row);
        // A child added to a list already on screen stays hidden until shown, and the layout
        // gives a hidden row no height: shown now, so it counts whenever it was built.
        row->show();
    }
    m_list->adjustSize();
    fitRows();
}

void FrequencyList::fitRows()
{
    // As high as the rows, at most 132 points; beyond that the list scrolls.
    const int content = m_listLayout->sizeHint().height();
    // Rows needing 90 pixels get 90; rows needing 300 get 132 and scroll.
    const int height = std::min(content, kMaxListHeight);
    // This runs in answer to layout requests, and setting a height can cause more of them; an
    // unchanged height is left alone so the two don't feed each other.
    if (m_scroll->minimumHeight() != height || m_scroll->maximumHeight() != height)
        m_scroll->setFixedHeight(height);
}

bool FrequencyList::eventFilter(QObject *watched, QEvent *event)
{
    // Whatever changes the rows' layout later (a row shown, a font or style polished) fits
    // the list again: its height is never one worked out once and left behind.
    if (watched == m_list && m_scroll && event->type() == QEvent::LayoutRequest)
        fitRows();
    // The event goes on in any case: the fitting is done on the side and consumes nothing.
    return QWidget::eventFilter(watched, event);
}

void FrequencyList::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // A filled row, one span: a drawn line hands the raster engine a span per pixel.
    p.fillRect(QRectF(0, 0, width(), 1), ScopeTheme::line);
}
