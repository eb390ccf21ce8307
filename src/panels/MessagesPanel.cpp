/*
 * Shows the exchange with neighbouring positions: target chips, waiting asks, the thread with the
 * current target, quick messages for the selected aircraft and a line to type. Targets, log and
 * waiting requests are read from the session again at each change; refresh() then updates chips,
 * exchange and quick actions, and keys compared first let unchanged widgets survive. Choosing a
 * target just calls setTo() on Messages, and the panel follows when toChanged comes back. While
 * the pointer holds the exchange, its rebuild waits. Quick actions and typed lines finish in
 * callbacks, which first check that the panel still exists.
 */
#include "panels/MessagesPanel.h"

#include "panels/PanelHeader.h"
#include "panels/ScrollFollow.h"

#include "engine/EngineSession.h"
#include "theme/Icons.h"
#include "theme/PanelScroll.h"
#include "theme/PointerHold.h"
#include "theme/ScopeTheme.h"
#include "theme/Theme.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QWheelEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// What the panel and its quick actions read of the selected aircraft.
QStringList readFields(const AircraftState &a)
{
    // Serves as a comparison key: setSelected() compares these lists and reloadQuick() joins them
    // into its own key. A field the panel or its actions come to depend on has to be added here,
    // or a change in it goes unnoticed.
    return {a.id, a.callsign, a.ownerSectorId, a.handoffState, a.handoffTo, a.nextSectorId,
            a.coordinationWith, a.phase, a.releaseState, a.crossRunway};
}

// Dark text for the bright fills: the primary button, the unread badge and the enabled Send
// button.
const QColor kInk{5, 8, 13};

// Takes the colour by value, so the theme's own colour keeps its alpha.
QColor tinted(QColor c, float a)
{
    c.setAlphaF(a);
    return c;
}

QPushButton *actionButton(const QString &title, bool primary, QWidget *parent)
{
    auto *b = new QPushButton(Theme::plainTitle(title), parent);
    b->setFont(Theme::font(15, QFont::DemiBold));
    b->setFixedHeight(38);
    // A click leaves the keyboard focus where it is, so the player can go on typing in the message
    // field.
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(primary ? QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 9px; padding: 0 14px; }")
                                   .arg(Theme::css(kInk), Theme::css(ScopeTheme::good))
                             : QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %2; border-radius: 9px; padding: 0 14px; }")
                                   .arg(Theme::css(ScopeTheme::textDim), Theme::css(ScopeTheme::lineStrong)));
    return b;
}

// One neighbour to talk to: its short name, who works it, and the unread count.
class TargetChip : public QAbstractButton
{
public:
    // A chip is a snapshot: target, flags and badge are fixed here and have no setters.
    // rebuildChips() makes new chips when any of them changes.
    TargetChip(const Messages::Target &target, bool current, qsizetype unread, bool waiting, QWidget *parent)
        : QAbstractButton(parent), m_target(target), m_current(current), m_waiting(waiting)
        , m_caption(MessagesPanel::workerLabel(target.workedBy)), m_badge(MessagesPanel::badgeText(unread))
    {
        setObjectName(QStringLiteral("targetChip"));
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(target.shortLabel);
        setToolTip(Theme::plainToolTip(target.label));
        // sizeHint() reads the caption and the badge, which the initialiser list has already
        // filled; setting either later would leave the chip at the wrong width.
        setFixedSize(sizeHint());
        // chipFor() finds a chip by this property.
        setProperty("targetId", target.id);
        setProperty("current", current);
        setProperty("waiting", waiting);
        setProperty("badge", m_badge);
    }

    QSize sizeHint() const override
    {
        // Margins of 12 at both ends and gaps of 6 between the parts. A name 40 wide, a caption of
        // 50 and a badge of 20 give 12 + 40 + 6 + 50 + 6 + 20 + 12 = 146. paintEvent() steps along
        // by the same numbers, so the two must change together.
        qreal w = 12 + QFontMetricsF(nameFont()).horizontalAdvance(m_target.shortLabel);
        if (!m_caption.isEmpty())
            w += 6 + QFontMetricsF(captionFont()).horizontalAdvance(m_caption);
        if (!m_badge.isEmpty())
            w += 6 + badgeWidth();
        return QSize(int(std::ceil(w + 12)), 36);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal stroke = m_waiting ? 1.5 : 1.0;
        // A pen draws half its width on either side of the path, so the box is drawn in by half
        // the stroke, 0.75 at a width of 1.5, and the outline isn't cut off at the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
        QPainterPath shape;
        shape.addRoundedRect(box, 9, 9);
        if (m_current)
            p.fillPath(shape, ScopeTheme::accentSoft);
        // A waiting request takes the outline even on the current chip; the fill and the colour of
        // the name still mark that one as current.
        const QColor outline = m_waiting ? ScopeTheme::warning
            : m_current                  ? tinted(ScopeTheme::accent, 0.5f)
                                         : ScopeTheme::lineStrong;
        p.strokePath(shape, QPen(outline, stroke));

        const qreal mid = height() / 2.0;
        qreal x = 12;
        const QFontMetricsF nameMetrics(nameFont());
        p.setFont(nameFont());
        p.setPen(m_current ? ScopeTheme::accent : m_target.suggested ? ScopeTheme::text : ScopeTheme::textDim);
        // The point given is the baseline, so the text is centred through its metrics: with the
        // middle at 18, an ascent of 14 and a descent of 4, the baseline is 23 and the text spans
        // 9 to 27.
        p.drawText(QPointF(x, mid + (nameMetrics.ascent() - nameMetrics.descent()) / 2), m_target.shortLabel);
        x += nameMetrics.horizontalAdvance(m_target.shortLabel) + 6;
        if (!m_caption.isEmpty()) {
            const QFontMetricsF m(captionFont());
            p.setFont(captionFont());
            p.setPen(ScopeTheme::textMuted);
            p.drawText(QPointF(x, mid + (m.ascent() - m.descent()) / 2), m_caption);
            x += m.horizontalAdvance(m_caption) + 6;
        }
        if (!m_badge.isEmpty()) {
            // The radius of 9 is half the height of 18, which rounds the ends fully; a badge at
            // its least width is a circle.
            const QRectF pill(x, mid - 9, badgeWidth(), 18);
            QPainterPath capsule;
            capsule.addRoundedRect(pill, 9, 9);
            p.fillPath(capsule, ScopeTheme::warning);
            p.setFont(badgeFont());
            p.setPen(kInk);
            p.drawText(pill, Qt::AlignCenter, m_badge);
        }
    }

private:
    // The font is made at the first call and shared by the chips after that. Making it at program
    // start would be too early, as fonts need the running application.
    static const QFont &nameFont()
    {
        static const QFont f = Theme::font(15, QFont::DemiBold);
        return f;
    }
    static const QFont &captionFont()
    {
        static const QFont f = Theme::font(12);
        return f;
    }
    static const QFont &badgeFont()
    {
        static const QFont f = Theme::mono(11, QFont::DemiBold);
        return f;
    }
    // Five pixels on either side of the text, at least 18 in all: a text 7 wide gives 17 and is
    // raised to 18, one 14 wide gives 24.
    qreal badgeWidth() const { return std::max<qreal>(18, QFontMetricsF(badgeFont()).horizontalAdvance(m_badge) + 10); }

    Messages::Target m_target;
    bool m_current;
    bool m_waiting;
    QString m_caption;
    QString m_badge;
};

// A rounded card with a fill and an outline painted behind its children.
class Card : public QWidget
{
public:
    Card(QColor fill, QColor outline, qreal radius, QWidget *parent)
        : QWidget(parent), m_fill(fill), m_outline(outline), m_radius(radius) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // Half a pixel in on each side puts the one-pixel outline wholly inside the widget.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
        p.fillPath(shape, m_fill);
        // A fully transparent outline means a card without one.
        if (m_outline.alpha() > 0)
            p.strokePath(shape, QPen(m_outline, 1));
    }

private:
    QColor m_fill;
    QColor m_outline;
    qreal m_radius;
};

// One line of the exchange: the text in a bubble that hugs it (wrapping at most of the row's
// width), and under it who said it and when; the player's own lines on the trailing side.
class LogRow : public QWidget
{
public:
    LogRow(const QString &text, const QColor &colour, const QString &caption, bool own, QWidget *parent)
        : QWidget(parent), m_text(text), m_colour(colour), m_caption(caption), m_own(own)
    {
        setObjectName(QStringLiteral("logRow"));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // The tool tip carries the same text as the bubble.
        setToolTip(Theme::plainToolTip(text));
    }

    const QString &text() const { return m_text; }
    const QString &caption() const { return m_caption; }
    bool own() const { return m_own; }

    // Tells the layout to ask heightForWidth(), since a narrower panel wraps the text into more
    // lines and needs a taller row.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // The bubble, a gap of 3 and one caption line; paintEvent() places the caption by the same
        // gap.
        return int(std::ceil(bubble(width).height() + 3 + QFontMetricsF(captionFont()).height()));
    }
    // The height is reckoned for a nominal width of 300; once the real width is known the layout
    // goes by heightForWidth().
    QSize sizeHint() const override { return QSize(200, heightForWidth(300)); }
    QSize minimumSizeHint() const override { return QSize(60, heightForWidth(300)); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = bubble(width());
        QPainterPath shape;
        shape.addRoundedRect(box, 11, 11);
        p.fillPath(shape, m_own ? ScopeTheme::accentSoft : QColor::fromRgbF(1, 1, 1, 0.05f));
        p.setFont(textFont());
        p.setPen(m_colour);
        // These offsets undo the padding bubble() adds. A text measured at 100 by 20 gets a bubble
        // of 123 by 36, which the half-pixel inset makes 122 by 35; less 21 and 15 that leaves 101
        // by 20, the measured size and the spare pixel.
        p.drawText(QRectF(box.left() + 11, box.top() + 8, box.width() - 21, box.height() - 15),
                   Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, m_text);
        const QFontMetricsF m(captionFont());
        p.setFont(captionFont());
        p.setPen(ScopeTheme::textMuted);
        // The caption may use the whole row, not just the bubble's width, and is shortened with
        // dots beyond that.
        const QString caption = m.elidedText(m_caption, Qt::ElideRight, width());
        const qreal w = m.horizontalAdvance(caption);
        p.drawText(QPointF(m_own ? width() - w : 0, box.bottom() + 3 + m.ascent()), caption);
    }

private:
    static const QFont &textFont()
    {
        static const QFont f = Theme::font(15);
        return f;
    }
    static const QFont &captionFont()
    {
        static const QFont f = Theme::mono(11);
        return f;
    }
    // The bubble within a row `width` wide.
    QRectF bubble(int width) const
    {
        // The text may take 86 percent of the row less 22 for padding, and at least 40: a row of
        // 300 leaves 258 - 22 = 236.
        const qreal room = std::max(40.0, width * 0.86 - 22);
        // The height of a million is simply no limit, so the rectangle that comes back is as tall
        // as the wrapped text.
        const QRectF text = QFontMetricsF(textFont())
                                .boundingRect(QRectF(0, 0, room, 1e6), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, m_text);
        // A pixel to spare, so the text drawn in it wraps as it was measured.
        const qreal w = std::min<qreal>(width, std::ceil(text.width()) + 23);
        // The player's own bubble starts at width - w and so ends at the right edge; the others
        // start at 0.
        return QRectF(m_own ? width - w : 0, 0, w, std::ceil(text.height()) + 16).adjusted(0.5, 0.5, -0.5, -0.5);
    }

    QString m_text;
    QColor m_colour;
    QString m_caption;
    bool m_own;
};

} // namespace

MessagesPanel::MessagesPanel(EngineSession &session, std::optional<AircraftState> selected, std::function<void()> onClose,
                             QWidget *parent)
    : PanelBackground(parent), m_session(session), m_selected(std::move(selected))
{
    setObjectName(QStringLiteral("messagesPanel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(12);

    column->addLayout(PanelHeader::make(this, QStringLiteral("Messages"), QStringLiteral("with your neighbours"),
                                        QStringLiteral("Close the messages"), onClose));

    m_chips = new QWidget;
    m_chipRow = new QHBoxLayout(m_chips);
    m_chipRow->setContentsMargins(0, 0, 0, 0);
    m_chipRow->setSpacing(6);
    m_chipScroll = PanelScroll::sideways(m_chips, this);
    m_chipScroll->setFocusPolicy(Qt::NoFocus);
    m_chipScroll->setObjectName(QStringLiteral("targetChips"));
    m_chipScroll->setFixedHeight(38);
    // Wheel events arrive at the viewport, not at the scroll area around it, so the filter sits
    // there.
    m_chipScroll->viewport()->installEventFilter(this);
    // Every neighbour within reach: the row scrolls under the wheel, and where it runs past the
    // panel's edge a menu at its end lists them all.
    m_moreChips = new QToolButton(this);
    m_moreChips->setObjectName(QStringLiteral("moreTargets"));
    m_moreChips->setToolTip(QStringLiteral("Every position next to yours"));
    m_moreChips->setAccessibleName(QStringLiteral("More positions"));
    m_moreChips->setFocusPolicy(Qt::NoFocus);
    m_moreChips->setCursor(Qt::PointingHandCursor);
    m_moreChips->setFixedSize(36, 36);
    m_moreChips->setIcon(Icons::icon(QStringLiteral("chevron.down"), ScopeTheme::textDim, 14));
    m_moreChips->setIconSize(QSize(14, 14));
    m_moreChips->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: 1px solid %1; border-radius: 9px; }"
                                              "QToolButton:hover { background: %2; }")
                                   .arg(Theme::css(ScopeTheme::lineStrong), Theme::css(tinted(ScopeTheme::text, 0.06f))));
    // Hidden until refreshChipOverflow() has measured the row.
    m_moreChips->hide();
    connect(m_moreChips, &QToolButton::clicked, this, &MessagesPanel::showTargetMenu);
    auto *chipLine = new QHBoxLayout;
    chipLine->setSpacing(6);
    chipLine->addWidget(m_chipScroll, 1);
    chipLine->addWidget(m_moreChips, 0, Qt::AlignVCenter);
    column->addLayout(chipLine);
    m_noTargets = Theme::label(QStringLiteral("No open position next to yours."), Theme::font(14), ScopeTheme::textMuted, this);
    m_noTargets->setObjectName(QStringLiteral("noTargets"));
    column->addWidget(m_noTargets);

    auto *exchange = new QWidget;
    auto *exchangeColumn = new QVBoxLayout(exchange);
    exchangeColumn->setContentsMargins(0, 0, 0, 0);
    exchangeColumn->setSpacing(8);
    m_asks = new QWidget(exchange);
    m_asks->setObjectName(QStringLiteral("asks"));
    m_asksLayout = new QVBoxLayout(m_asks);
    m_asksLayout->setContentsMargins(0, 0, 0, 0);
    m_asksLayout->setSpacing(8);
    exchangeColumn->addWidget(m_asks);
    m_emptyLog = new QWidget(exchange);
    m_emptyLog->setObjectName(QStringLiteral("emptyLog"));
    auto *emptyColumn = new QVBoxLayout(m_emptyLog);
    emptyColumn->setContentsMargins(0, 0, 0, 0);
    m_emptyFirst = Theme::label({}, Theme::font(14), ScopeTheme::textMuted, m_emptyLog);
    emptyColumn->addWidget(m_emptyFirst);
    emptyColumn->addWidget(Theme::label(QStringLiteral("Select an aircraft for quick messages, or type one below."),
                                        Theme::font(14), ScopeTheme::textMuted, m_emptyLog));
    exchangeColumn->addWidget(m_emptyLog);
    m_logLayout = new QVBoxLayout;
    m_logLayout->setSpacing(8);
    exchangeColumn->addLayout(m_logLayout);
    // The stretch takes up spare height, so a short thread stays at the top instead of spreading
    // out.
    exchangeColumn->addStretch(1);
    m_exchange = PanelScroll::vertical(exchange, this);
    m_exchange->setFocusPolicy(Qt::NoFocus);
    m_exchange->setObjectName(QStringLiteral("exchange"));
    // Room for an ask card and a line of the thread, so a column that shares its height (the
    // final-approach inset at a tower seat) gives way before the exchange is squeezed out.
    m_exchange->setMinimumHeight(minimumExchangeHeight);
    column->addWidget(m_exchange, 1);
    m_follow = new ScrollFollow(m_exchange);
    // The asks and the thread hold still under the pointer: a card the player aims at never
    // moves, nor turns into another.
    m_hold = new PointerHold(m_exchange, [this] { rebuildExchange(); });
    m_hold->watch(m_exchange->viewport());
    m_hold->watch(exchange);
    // Tells by id whether an entry still stands in the exchange, as an ask or as a line of the
    // current thread. The ids have the same text form as those passed to watchRow() in
    // rebuildExchange().
    m_hold->keepRowsIn(m_exchange, [this](const QString &id) {
        for (const QList<Messages::Entry> &list : {pendingAsks(), targetLog()}) {
            for (const Messages::Entry &e : list) {
                if (e.id.toString() == id)
                    return true;
            }
        }
        return false;
    });

    m_quickBox = new QWidget(this);
    m_quickBox->setObjectName(QStringLiteral("quickMessages"));
    auto *quickColumn = new QVBoxLayout(m_quickBox);
    quickColumn->setContentsMargins(0, 0, 0, 0);
    quickColumn->setSpacing(8);
    auto *caption = new QHBoxLayout;
    caption->setSpacing(6);
    m_quickCallsign = Theme::label({}, Theme::mono(14, QFont::DemiBold), ScopeTheme::text, m_quickBox);
    m_quickCallsign->setWordWrap(false);
    m_quickCaption = Theme::label({}, Theme::font(14), ScopeTheme::textMuted, m_quickBox);
    m_quickCaption->setObjectName(QStringLiteral("quickCaption"));
    m_quickCaption->setWordWrap(false);
    // The caption gives way when the panel is narrow, so a long one can't widen it.
    m_quickCaption->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    caption->addWidget(m_quickCallsign);
    caption->addWidget(m_quickCaption, 1);
    quickColumn->addLayout(caption);
    auto *quickButtons = new QWidget;
    m_quickRow = new QHBoxLayout(quickButtons);
    m_quickRow->setContentsMargins(0, 0, 0, 0);
    m_quickRow->setSpacing(6);
    m_quickScroll = PanelScroll::sideways(quickButtons, m_quickBox);
    m_quickScroll->setFocusPolicy(Qt::NoFocus);
    m_quickScroll->setFixedHeight(36);
    m_quickScroll->viewport()->installEventFilter(this);
    quickColumn->addWidget(m_quickScroll);
    column->addWidget(m_quickBox);

    auto *typed = new QHBoxLayout;
    typed->setSpacing(8);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("messageField"));
    m_field->setFont(Theme::mono(15));
    m_field->setFixedHeight(42);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { color: %1; background: rgba(0, 0, 0, 0.4); border: 1px solid %2;"
                                          " border-radius: 10px; padding: 0 12px; }")
                               .arg(Theme::css(ScopeTheme::text), Theme::css(ScopeTheme::lineStrong)));
    // The style sheet names the text colour only; the placeholder's colour goes through the
    // palette.
    QPalette fieldPalette = m_field->palette();
    fieldPalette.setColor(QPalette::PlaceholderText, ScopeTheme::textMuted);
    m_field->setPalette(fieldPalette);
    typed->addWidget(m_field, 1);
    m_send = new QPushButton(QStringLiteral("Send"), this);
    m_send->setObjectName(QStringLiteral("sendButton"));
    m_send->setFont(Theme::font(16, QFont::DemiBold));
    m_send->setFixedHeight(42);
    m_send->setFocusPolicy(Qt::NoFocus);
    m_send->setCursor(Qt::PointingHandCursor);
    typed->addWidget(m_send);
    column->addLayout(typed);
    m_errorLabel = Theme::label({}, Theme::font(14), ScopeTheme::danger, this);
    m_errorLabel->setObjectName(QStringLiteral("messageError"));
    m_errorLabel->hide();
    column->addWidget(m_errorLabel);
    column->setAlignment(m_errorLabel, Qt::AlignTop);

    connect(m_field, &QLineEdit::returnPressed, this, &MessagesPanel::sendTyped);
    connect(m_send, &QPushButton::clicked, this, &MessagesPanel::sendTyped);
    // Fires for text set or cleared by code too, so the Send button keeps up after a prefill and
    // after a line has gone out.
    connect(m_field, &QLineEdit::textChanged, this, &MessagesPanel::refreshSend);

    Messages &messages = session.messages();
    // New entries have a slot of their own because they must be marked read before the chips count
    // what is unread.
    connect(&messages, &Messages::logChanged, this, &MessagesPanel::logChanged);
    connect(&messages, &Messages::waitingChanged, this, &MessagesPanel::refresh);
    connect(&messages, &Messages::toChanged, this, &MessagesPanel::refresh);
    for (auto signal : {&EngineSession::positionsChanged, &EngineSession::sectorsChanged, &EngineSession::mySectorIdsChanged,
                        &EngineSession::catalogChanged, &EngineSession::mapChanged})
        connect(&session, signal, this, &MessagesPanel::refresh);

    // Coming on screen: keep a target that has something open, and read what it said.
    const QList<Messages::Target> all = targets();
    // This comes before currentTarget() is asked, as it may settle which target that is.
    messages.keepTarget(all);
    messages.markSeen(currentTarget());
    const auto &log = messages.log();
    m_newestId = log.isEmpty() ? std::nullopt : std::optional(log.last().id);
    // Starts from the requests already waiting, so that rebuildExchange() doesn't take them for
    // new ones: with two waiting, 2 > 2 is false and opening the panel doesn't jump to the asks.
    m_waitingCount = messages.waiting().size();
    refreshSend();
    refresh();
    reloadQuick();
}

QString MessagesPanel::workerLabel(const QString &workedBy)
{
    static const QHash<QString, QString> labels{{QStringLiteral("computer"), QStringLiteral("computer")},
                                                {QStringLiteral("kestrel"), QStringLiteral("Kestrel")},
                                                {QStringLiteral("human"), QStringLiteral("controller")},
                                                {QStringLiteral("stand-in"), QStringLiteral("stand-in")}};
    // An unlisted worker gives an empty text, which the chip and the menu take as a sign to leave
    // the caption out.
    return labels.value(workedBy);
}

QString MessagesPanel::badgeText(qsizetype unread)
{
    // Nothing unread gives an empty text and so no badge; 9 shows as "9" and 10 as "9+".
    if (unread < 1)
        return {};
    return unread < 10 ? QString::number(unread) : QStringLiteral("9+");
}

QList<Messages::Target> MessagesPanel::targets() const
{
    // Worked out anew at each call from the present selection, so a result kept across a change of
    // selection or session may be out of date.
    return m_session.messages().targets(m_session.messageTargets(m_selected));
}

std::optional<Messages::Target> MessagesPanel::currentTarget() const
{
    // Empty when there is nobody to address; callers have to allow for that.
    return m_session.messages().effectiveTarget(targets());
}

// Goes through the whole log, whichever target is current, so an ask from another neighbour is in
// view as well.
QList<Messages::Entry> MessagesPanel::pendingAsks() const
{
    const Messages &messages = m_session.messages();
    QList<Messages::Entry> out;
    for (const Messages::Entry &e : messages.log()) {
        if (messages.isWaitingRequest(e))
            out.append(e);
    }
    return out;
}

QList<Messages::Entry> MessagesPanel::targetLog() const
{
    const Messages &messages = m_session.messages();
    const std::optional<Messages::Target> current = currentTarget();
    QList<Messages::Entry> out;
    if (!current)
        return out;
    for (const Messages::Entry &e : messages.log()) {
        // A request still waiting is left out because it stands above as a card. Once it is closed
        // it drops out of pendingAsks() and turns up here, so an entry isn't shown in both places.
        if (current->covers(e.sector) && !messages.isWaitingRequest(e))
            out.append(e);
    }
    return out;
}

qsizetype MessagesPanel::unread(const Messages::Target &target) const
{
    qsizetype n = 0;
    // Waiting requests count as well, as long as they haven't been seen.
    for (const Messages::Entry &e : m_session.messages().log())
        n += target.covers(e.sector) && !e.seen ? 1 : 0;
    return n;
}

bool MessagesPanel::hasWaitingRequest(const Messages::Target &target) const
{
    const Messages &messages = m_session.messages();
    for (const Messages::Entry &e : messages.log()) {
        if (target.covers(e.sector) && messages.isWaitingRequest(e))
            return true;
    }
    return false;
}

QString MessagesPanel::placeholder() const
{
    const auto seat = m_session.seatField();
    // Without a seat the second sample is shown, the same as for a seat other than a tower.
    return seat && seat->second == SeatKind::tower ? QStringLiteral("SWA123 cross 26R")
                                                   : QStringLiteral("SWA123 BARET DV · 250 knots");
}

void MessagesPanel::setSelected(const std::optional<AircraftState> &selected)
{
    // Snapshots bring the selected aircraft again and again; only what the panel reads counts.
    const auto key = [](const std::optional<AircraftState> &a) { return a ? readFields(*a) : QStringList(); };
    if (key(selected) == key(m_selected) && selected.has_value() == m_selected.has_value()) {
        // The newer snapshot is kept even so, since sends and quick actions hand on the whole
        // aircraft and not just the compared fields.
        m_selected = selected;
        return;
    }
    const std::optional<QString> before = m_selected ? std::optional(m_selected->callsign) : std::nullopt;
    // Stored before targets() is called below, which works out its suggestions from m_selected.
    m_selected = selected;
    const std::optional<QString> after = m_selected ? std::optional(m_selected->callsign) : std::nullopt;
    // Only another callsign moves the target. A new phase or hand-off of the same aircraft leaves
    // the neighbour the player has picked.
    if (after && after != before) {
        // A newly chosen aircraft addresses the neighbour it concerns first.
        for (const Messages::Target &t : targets()) {
            if (t.suggested) {
                m_session.messages().setTo(t.id);
                break;
            }
        }
    }
    refresh();
}

void MessagesPanel::logChanged()
{
    // Read as it arrives: the newest entry's id, not the count, so a full log (whose count
    // stays at its cap) still marks each arrival read.
    const auto &log = m_session.messages().log();
    const std::optional<QUuid> newest = log.isEmpty() ? std::nullopt : std::optional(log.last().id);
    if (newest != m_newestId) {
        m_newestId = newest;
        // Marked before refresh(), so the chips are counted without the line just read. Entries
        // from other neighbours aren't covered by the current target and keep their badge.
        m_session.messages().markSeen(currentTarget());
    }
    refresh();
}

void MessagesPanel::refresh()
{
    const std::optional<Messages::Target> current = currentTarget();
    const std::optional<QString> currentId = current ? std::optional(current->id) : std::nullopt;
    // The target can change without a click, when the positions around the seat change, so the
    // comparison is made here and what the new target said is marked read before its chip is
    // counted.
    if (currentId != m_currentId) {
        m_currentId = currentId;
        m_session.messages().markSeen(current);
    }
    m_field->setPlaceholderText(placeholder());
    // The chips lie outside the held area and are updated even while the exchange below waits.
    rebuildChips();
    // While the pointer holds the exchange nothing in it is added or removed; the callback given
    // to the hold at construction does the rebuild.
    if (m_hold->holding()) {
        m_hold->hold();
        // An ask answered meanwhile keeps its card where it is, and it takes no second answer.
        QSet<QString> waiting;
        for (const Messages::Entry &e : pendingAsks())
            waiting.insert(e.id.toString());
        for (QWidget *card : m_asks->findChildren<QWidget *>(QStringLiteral("askCard"), Qt::FindDirectChildrenOnly)) {
            if (!waiting.contains(card->property("askId").toString())) {
                for (QPushButton *b : card->findChildren<QPushButton *>())
                    b->setEnabled(false);
            }
        }
    } else {
        m_hold->settle();
        rebuildExchange();
    }
    reloadQuick();
}

void MessagesPanel::rebuildChips()
{
    const QList<Messages::Target> all = targets();
    const std::optional<Messages::Target> current = currentTarget();
    QStringList keyParts;
    for (const Messages::Target &t : all) {
        // Holds whatever a chip shows, so a chip that comes to show something more needs it here
        // too. The two control characters keep neighbouring values apart: without them "ab" then
        // "c" would read the same as "a" then "bc".
        keyParts.append(QStringList{t.id, t.shortLabel, t.label, t.workedBy, t.suggested ? QStringLiteral("s") : QString(),
                                    QString::number(unread(t)), hasWaitingRequest(t) ? QStringLiteral("w") : QString(),
                                    current && current->id == t.id ? QStringLiteral("c") : QString()}
                            .join(QChar(0x1f)));
    }
    const QString key = keyParts.join(QChar(0x1e));
    m_chipScroll->setVisible(!all.isEmpty());
    m_noTargets->setVisible(all.isEmpty());
    // Without targets the key is empty, just as it is at the start; the count lets that first pass
    // go on to add the stretch.
    if (key == m_chipsKey && m_chipRow->count() > 0)
        return;
    m_chipsKey = key;
    Theme::clearLayout(m_chipRow);
    for (const Messages::Target &t : all) {
        auto *chip = new TargetChip(t, current && current->id == t.id, unread(t), hasWaitingRequest(t), m_chips);
        // Copied for the click handler, which outlives this loop and the list it runs over.
        const QString id = t.id;
        connect(chip, &QAbstractButton::clicked, this, [this, id] { m_session.messages().setTo(id); });
        m_chipRow->addWidget(chip);
    }
    m_chipRow->addStretch(1);
    // Once the new row is laid out: the menu where it overflows, the chosen chip in sight.
    QTimer::singleShot(0, this, &MessagesPanel::refreshChipOverflow);
}

QWidget *MessagesPanel::chipFor(const QString &targetId) const
{
    for (int i = 0; i < m_chipRow->count(); ++i) {
        QWidget *chip = m_chipRow->itemAt(i)->widget();
        // The stretch at the end of the row is an item without a widget, hence the test for null.
        if (chip && chip->property("targetId").toString() == targetId)
            return chip;
    }
    return nullptr;
}

void MessagesPanel::refreshChipOverflow()
{
    // The stretch counts as one item, so a row holding any chip has more than one.
    const bool any = m_chipRow->count() > 1;
    m_chips->adjustSize();
    // Chips that need 420 pixels in a viewport of 360 bring up the menu button; at 360 or less it
    // stays hidden.
    const bool overflows = any && m_chips->sizeHint().width() > m_chipScroll->viewport()->width();
    m_moreChips->setVisible(overflows);
    if (const std::optional<Messages::Target> current = currentTarget()) {
        // Keeps 12 pixels beside the chosen chip in view where there is room, so it doesn't stick
        // to the edge.
        if (QWidget *chip = chipFor(current->id))
            m_chipScroll->ensureWidgetVisible(chip, 12, 0);
    }
}

void MessagesPanel::showTargetMenu()
{
    const QList<Messages::Target> all = targets();
    const std::optional<Messages::Target> current = currentTarget();
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("targetMenu"));
    // The menu is made afresh at each opening and destroys itself when it closes, so its entries
    // match the moment it was opened.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const Messages::Target &t : all) {
        // The full name, who works it and what waits there: plain text, never a shortcut mark.
        QString text = Theme::plainTitle(t.label.isEmpty() ? t.shortLabel : t.label);
        if (const QString worker = workerLabel(t.workedBy); !worker.isEmpty())
            text += QStringLiteral(" · ") + worker;
        // The full number is given here, where the chip stops at "9+".
        if (const qsizetype n = unread(t); n > 0)
            text += QStringLiteral(" · ") + QString::number(n) + QStringLiteral(" new");
        if (hasWaitingRequest(t))
            text += QStringLiteral(" · asks you");
        QAction *action = menu->addAction(text);
        action->setCheckable(true);
        action->setChecked(current && current->id == t.id);
        action->setData(t.id);
    }
    connect(menu, &QMenu::triggered, this, [this](QAction *action) {
        m_session.messages().setTo(action->data().toString());
    });
    // Lines up the menu's right edge with the button's, just below it: a button ending at 400 and
    // a menu 220 wide put its left edge at 180.
    menu->popup(m_moreChips->mapToGlobal(QPoint(m_moreChips->width(), m_moreChips->height())) - QPoint(menu->sizeHint().width(), 0));
}

bool MessagesPanel::eventFilter(QObject *watched, QEvent *event)
{
    // The sideways rows scroll under an ordinary wheel too, not only a sideways one.
    if (event->type() == QEvent::Wheel
        && (watched == m_chipScroll->viewport() || watched == m_quickScroll->viewport())) {
        auto *area = watched == m_chipScroll->viewport() ? m_chipScroll : m_quickScroll;
        const auto *wheel = static_cast<QWheelEvent *>(event);
        const QPoint pixels = wheel->pixelDelta();
        const QPoint angle = wheel->angleDelta();
        // Pixel steps are used as they come; a wheel that gives only angles has them halved, so a
        // usual notch of 120 moves 60 pixels. The axis that moved further counts, which lets an
        // upright wheel turn the row sideways.
        const int along = !pixels.isNull() ? (std::abs(pixels.x()) > std::abs(pixels.y()) ? pixels.x() : pixels.y())
                                           : (std::abs(angle.x()) > std::abs(angle.y()) ? angle.x() : angle.y()) / 2;
        QScrollBar *bar = area->horizontalScrollBar();
        // A row that fits has nowhere to go, so the event is passed on and may scroll something
        // else. The delta is subtracted: turning down gives a negative one and moves the row
        // towards its end.
        if (along != 0 && bar->maximum() > 0) {
            bar->setValue(bar->value() - along);
            return true;
        }
    }
    return PanelBackground::eventFilter(watched, event);
}

void MessagesPanel::resizeEvent(QResizeEvent *event)
{
    PanelBackground::resizeEvent(event);
    // A new width can make the chips overflow or fit again without any chip having changed.
    refreshChipOverflow();
}

void MessagesPanel::rebuildExchange()
{
    // The asks: one card per waiting request, whoever asked; made again only when they change,
    // so a press on a card is never lost to a rebuild.
    const QList<Messages::Entry> asks = pendingAsks();
    QStringList asksKey;
    for (const Messages::Entry &e : asks)
        asksKey.append(e.id.toString());
    // The second test catches a layout that disagrees with the list, such as no cards although
    // asks are waiting, even where the key is the same.
    const bool asksChanged = asksKey.join(u',') != m_asksKey || (m_asksLayout->count() == 0) != asks.isEmpty();
    m_asksKey = asksKey.join(u',');
    if (asksChanged) {
        Theme::clearLayout(m_asksLayout);
    }
    // When nothing changed the loop runs over an empty list, and the cards on screen stay as they
    // are.
    for (const Messages::Entry &e : asksChanged ? asks : QList<Messages::Entry>()) {
        auto *card = new Card(tinted(ScopeTheme::warning, 0.08f), tinted(ScopeTheme::warning, 0.45f), 12, m_asks);
        card->setObjectName(QStringLiteral("askCard"));
        // refresh() reads this to find the cards whose request has been closed while the exchange
        // was held.
        card->setProperty("askId", e.id.toString());
        m_hold->watchRow(card, e.id.toString());
        auto *v = new QVBoxLayout(card);
        v->setContentsMargins(12, 12, 12, 12);
        v->setSpacing(8);
        auto *top = new QHBoxLayout;
        auto *who = Theme::label(e.who, Theme::font(15, QFont::DemiBold), ScopeTheme::warning, card);
        who->setWordWrap(false);
        top->addWidget(who);
        top->addStretch(1);
        top->addWidget(Theme::label(m_session.zuluText(false, e.atSec), Theme::mono(12), ScopeTheme::textMuted, card));
        v->addLayout(top);
        auto *text = Theme::label(e.text, Theme::font(15), ScopeTheme::text, card);
        text->setObjectName(QStringLiteral("askText"));
        v->addWidget(text);
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(8);
        auto *approve = actionButton(Messages::outcomeLabel(e.ask), true, card);
        approve->setObjectName(QStringLiteral("approve"));
        auto *unable = actionButton(QStringLiteral("Unable"), false, card);
        unable->setObjectName(QStringLiteral("unable"));
        // The entry is captured by value, so the button can still answer after the list it came
        // from is gone.
        connect(approve, &QPushButton::clicked, this, [this, e] { answer(e, true); });
        connect(unable, &QPushButton::clicked, this, [this, e] { answer(e, false); });
        buttons->addWidget(approve);
        buttons->addWidget(unable);
        buttons->addStretch(1);
        v->addLayout(buttons);
        m_asksLayout->addWidget(card);
        card->show(); // laid out at once: a card under a resting pointer is found where it lands
    }
    m_asks->setVisible(!asks.isEmpty());

    // The exchange with the current target; rows kept by entry.
    const QList<Messages::Entry> log = targetLog();
    const std::optional<Messages::Target> current = currentTarget();
    // The current target's own waiting ask stands above: saying "no messages" would contradict it.
    m_emptyLog->setVisible(log.isEmpty() && !(current && hasWaitingRequest(*current)));
    m_emptyFirst->setText(current ? QStringLiteral("No messages with %1 yet.").arg(current->label)
                                  : QStringLiteral("No messages yet."));
    // Collects the ids that belong in the thread; rows outside this set are deleted further down.
    QSet<QUuid> ids;
    QList<QWidget *> order;
    for (const Messages::Entry &e : log) {
        ids.insert(e.id);
        // A reference into the map: for an unknown id the lookup adds a null pointer, and the row
        // made below is stored through it.
        QWidget *&row = m_rows[e.id];
        // An entry's outcome and text don't change; its row is made once.
        if (!row) {
            static const QSet<QString> green{QStringLiteral("approved"), QStringLiteral("answered")};
            static const QSet<QString> red{QStringLiteral("unable"), QStringLiteral("lapsed"), QStringLiteral("cancelled")};
            // An outcome in neither set, an empty one included, leaves the text in the ordinary
            // colour.
            const QColor colour = green.contains(e.outcome) ? ScopeTheme::good
                : red.contains(e.outcome)                   ? ScopeTheme::danger
                                                            : ScopeTheme::text;
            row = new LogRow(e.text, colour,
                             QStringLiteral("%1 · %2").arg(e.fromYou ? QStringLiteral("You") : e.who,
                                                          m_session.zuluText(false, e.atSec)),
                             e.fromYou, nullptr);
            row->setProperty("entryId", e.id.toString());
            m_hold->watchRow(row, e.id.toString());
        }
        order.append(row);
    }
    // Also drops the rows of the former thread after a change of target, so the map holds the
    // current thread and no more. Deleting a widget takes it out of its layout as well.
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (ids.contains(it.key())) {
            ++it;
            continue;
        }
        delete it.value();
        it = m_rows.erase(it);
    }
    // This deletes the layout's items, not the widgets in them, so the rows live on and are put
    // back in log order.
    while (m_logLayout->count() > 0)
        delete m_logLayout->takeAt(0);
    for (QWidget *row : order) {
        m_logLayout->addWidget(row);
        // A row newly added to a parent already on screen stays hidden until it is shown.
        row->show();
    }

    // Scrolling: to the asks when more are waiting, else to a new last row.
    const qsizetype waiting = m_session.messages().waiting().size();
    const std::optional<QUuid> lastId = log.isEmpty() ? std::nullopt : std::optional(log.last().id);
    // Never under the pointer: the rows it rests on stay where they are drawn.
    if (!m_hold->holding()) {
        // A rise in the number of waiting asks goes first. Otherwise a different last entry brings
        // the end into view; order can't be empty there, as it has one row per log entry.
        if (waiting > m_waitingCount && !asks.isEmpty())
            scrollTo(m_asks, true);
        else if (lastId && lastId != m_lastRowId)
            scrollTo(order.last(), false);
    }
    // Both are updated even where scrolling was held back, so an arrival passed over under the
    // pointer doesn't make the view jump later.
    m_waitingCount = waiting;
    m_lastRowId = lastId;
}

void MessagesPanel::scrollTo(QWidget *row, bool top)
{
    m_follow->show(row, top);
}

void MessagesPanel::reloadQuick()
{
    const std::optional<Messages::Target> current = currentTarget();
    // The actions follow what they are worked out from: a crossing approved or made, a release
    // asked for, a hand-off under way.
    const QString key = ((m_selected ? readFields(*m_selected) : QStringList()) << (current ? current->id : QString())).join(u'|');
    // With no selection and no target the key is empty, as at the start; the ticket lets that
    // first call through.
    if (key == m_quickKey && m_quickTicket > 0)
        return;
    m_quickKey = key;
    // Raised before the selection is tested, so clearing it also makes an answer still under way
    // out of date. If answer 4 arrives when the ticket is at 5, it is dropped.
    const quint64 ticket = ++m_quickTicket;
    if (!m_selected) {
        m_quick.clear();
        rebuildQuick();
        return;
    }
    // The answer may come after the panel has closed, so the callback holds a guarded pointer in
    // place of this.
    const QPointer<MessagesPanel> self(this);
    m_session.quickActions(*m_selected, current, [self, ticket](QList<QuickMessage> list) {
        // Actions worked out for an aircraft or target chosen before are dropped.
        if (!self || ticket != self->m_quickTicket)
            return;
        self->m_quick = std::move(list);
        self->rebuildQuick();
        // Sent after the buttons are in place, so a listener finds them ready.
        emit self->quickLoaded();
    });
}

void MessagesPanel::rebuildQuick()
{
    m_quickBox->setVisible(m_selected.has_value());
    // The row keeps its old buttons out of sight; a later selection clears them.
    if (!m_selected)
        return;
    const std::optional<Messages::Target> current = currentTarget();
    const QString them = current ? current->shortLabel : QStringLiteral("them");
    m_quickCallsign->setText(m_selected->callsign);
    m_quickCaption->setText(m_quick.isEmpty() ? QStringLiteral("nothing to coordinate with ") + them
                                              : QStringLiteral("→ ") + them);
    Theme::clearLayout(m_quickRow);
    m_quickScroll->setVisible(!m_quick.isEmpty());
    for (const QuickMessage &q : m_quick) {
        auto *b = new QPushButton(Theme::plainTitle(q.label));
        b->setObjectName(QStringLiteral("quickMessage"));
        b->setFont(Theme::font(14, QFont::Medium));
        b->setFixedHeight(34);
        b->setFocusPolicy(Qt::NoFocus);
        b->setCursor(Qt::PointingHandCursor);
        b->setToolTip(Theme::plainToolTip(q.title));
        // A dashed outline marks a message that goes into the field to be finished, a filled
        // button one that is sent at once.
        b->setStyleSheet(q.prefill ? QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px dashed %2;"
                                                    " border-radius: 8px; padding: 0 12px; }")
                                         .arg(Theme::css(ScopeTheme::textDim), Theme::css(ScopeTheme::lineStrong))
                                   : QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3;"
                                                    " border-radius: 8px; padding: 0 12px; }")
                                         .arg(Theme::css(ScopeTheme::accent), Theme::css(ScopeTheme::accentSoft),
                                              Theme::css(tinted(ScopeTheme::accent, 0.4f))));
        connect(b, &QPushButton::clicked, this, [this, q] { useQuickMessage(q); });
        m_quickRow->addWidget(b);
    }
    m_quickRow->addStretch(1);
}

void MessagesPanel::answer(const Messages::Entry &entry, bool approve)
{
    // An entry without a request id gives the engine nothing to answer to.
    if (!entry.requestId)
        return;
    // The card stays until the engine's answer closes the request.
    m_session.sendCoordinate(QJsonObject{{QStringLiteral("answer"), *entry.requestId}, {QStringLiteral("approve"), approve}});
}

void MessagesPanel::useQuickMessage(const QuickMessage &message)
{
    if (message.prefill) {
        // Replaces what is in the field and sends nothing; the focus moves there so the player can
        // complete the line and send it.
        m_field->setText(*message.prefill);
        m_field->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (!m_selected)
        return;
    const std::optional<Messages::Target> current = currentTarget();
    // A message sent without complaint yields no error, which also takes away one left from
    // before.
    setError(m_session.sendQuickMessage(message, m_selected->callsign,
                                        current ? std::optional(current->id) : std::nullopt));
}

void MessagesPanel::sendTyped()
{
    const QString line = trimmed(m_field->text());
    // A line of blanks is passed over quietly, and an error on show stays.
    if (line.isEmpty())
        return;
    // The same line again while the first is still being read goes out once.
    const std::optional<quint64> reading = m_readings.start(line, m_session.wallNow());
    if (!reading)
        return;
    const std::optional<Messages::Target> current = currentTarget();
    const QPointer<MessagesPanel> self(this);
    const quint64 id = *reading;
    m_session.sendLandline(line, current ? std::optional(current->id) : std::nullopt, m_selected,
                           [self, id, line](std::optional<QString> refusal) {
                               if (!self)
                                   return;
                               // Done for a refusal as well as a success, so that the same line
                               // can be sent again.
                               self->m_readings.finish(id);
                               // A refusal is shown and the line stays in the field to be
                               // corrected; without one the earlier error disappears.
                               self->setError(refusal);
                               // Text typed meanwhile stays: only the line that went out is cleared.
                               if (!refusal && LineReadings::stillHolds(self->m_field->text(), line))
                                   self->m_field->clear();
                           });
}

void MessagesPanel::setError(const std::optional<QString> &error)
{
    m_error = error;
    m_errorLabel->setText(error.value_or(QString()));
    // The label is hidden when there is no error, so it takes no room under the field.
    m_errorLabel->setVisible(error.has_value());
}

void MessagesPanel::refreshSend()
{
    // Only an empty field turns the button off; trimming is left to sendTyped().
    const bool any = !m_field->text().isEmpty();
    m_send->setEnabled(any);
    m_send->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 10px; padding: 0 16px; }")
                              .arg(Theme::css(any ? kInk : ScopeTheme::textDim),
                                   Theme::css(any ? ScopeTheme::accent : tinted(ScopeTheme::accent, 0.25f))));
}
