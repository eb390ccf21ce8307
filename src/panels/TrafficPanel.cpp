#include "panels/TrafficPanel.h"

#include "engine/EngineSession.h"
#include "engine/LandlineNeighbours.h"
#include "engine/MissionController.h"
#include "instructions/DockHandOff.h"
#include "instructions/InstructionRules.h"
#include "panels/FrequencyList.h"
#include "panels/TrafficStrip.h"
#include "theme/Eyebrow.h"
#include "theme/Icons.h"
#include "theme/PanelScroll.h"
#include "theme/ScopeTheme.h"
#include "theme/Theme.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int kSidePad = 12;
constexpr int kSpacing = 8;
constexpr int kGroupGap = 10;

// The scroll area's content: places its children one under the other itself, in one pass, so
// a board of hundreds of strips is laid out without a layout engine.
class StripColumn : public QWidget
{
public:
    std::function<void()> onResize;

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        if (event->oldSize().width() != event->size().width() && onResize)
            onResize();
    }
    bool event(QEvent *event) override
    {
        // Room made above or below the strips (a strip kept under a resting pointer).
        if (event->type() == QEvent::ContentsRectChange && onResize)
            onResize();
        return QWidget::event(event);
    }
};

// A greyed picture of a strip or header that left its place under a resting pointer.
class LeftBehind : public QLabel
{
public:
    using QLabel::QLabel;
    std::function<void()> onPress;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (onPress && event->button() == Qt::LeftButton)
            onPress();
        QLabel::mousePressEvent(event);
    }
};

// Short names of sectors, each worked out once per list.
class ShortNames
{
public:
    explicit ShortNames(const EngineSession &session) : m_session(session) {}
    QString operator()(const QString &sectorId)
    {
        const auto it = m_names.constFind(sectorId);
        if (it != m_names.cend())
            return *it;
        const QString name = abbreviateFacilityName(m_session.labelForSector(sectorId));
        m_names.insert(sectorId, name);
        return name;
    }

private:
    const EngineSession &m_session;
    QHash<QString, QString> m_names;
};

std::optional<SeatKind> seatOf(const EngineSession &session)
{
    const auto seat = session.seatField();
    return seat ? std::optional(seat->second) : std::nullopt;
}

} // namespace

bool TrafficPanel::seatLists(const AircraftState &ac, std::optional<SeatKind> seat)
{
    if (seat == SeatKind::ground)
        return ac.phase == u"pushback" || ac.phase == u"taxi" || (ac.phase == u"parked" && ac.stopReason == u"ready to push");
    if (seat == SeatKind::tower)
        return ac.phase != u"landed" && ac.phase != u"touchdown" && ac.phase != u"parked" && ac.phase != u"pushback";
    return ac.phase.isEmpty();
}

QList<TrafficItem> TrafficPanel::sections(const EngineSession &session)
{
    const QStringList &held = session.mySectorIds();
    const QSet<QString> mine(held.cbegin(), held.cend());
    const QStringList &msawList = session.alerts().msaw;
    const QSet<QString> msaw(msawList.cbegin(), msawList.cend());
    const std::optional<SeatKind> seat = seatOf(session);
    const bool vfr = session.vfrTraffic();
    ShortNames shortName(session);

    QList<TrafficItem> items;
    QSet<QString> kept;
    if (mine.isEmpty())
        return items;
    for (const AircraftState &a : session.aircraft()) {
        if (!mine.contains(a.ownerSectorId) || !(vfr || a.flightRules != u"VFR") || !seatLists(a, seat))
            continue;
        kept.insert(a.id);
        TrafficItem item;
        item.ac = a;
        item.finishing = !a.inheritedBy.isEmpty();
        if (!item.finishing) {
            TrafficItem::NeedInput input;
            // A hand-off under way names its receiver; the aircraft's next sector may be none by then.
            const QString next = !a.handoffState.isEmpty() && !a.handoffTo.isEmpty() ? a.handoffTo : a.nextSectorId;
            input.next = next.isEmpty() ? QString() : shortName(next);
            input.conflict = session.alerts().soonestConflict(a.callsign);
            input.msaw = msaw.contains(a.callsign);
            input.checkedIn = session.checkedIn().contains(a.callsign);
            input.radarSeat = seat != SeatKind::ground && seat != SeatKind::tower;
            item.need = TrafficItem::needText(a, input);
        }
        item.doing = TrafficItem::doingText(a);
        items.append(item);
    }
    for (const AircraftState &a : session.aircraft()) {
        if (!seatLists(a, seat) || a.handoffState != u"offered" || !mine.contains(a.handoffTo))
            continue;
        if (mine.contains(a.ownerSectorId) && (vfr || a.flightRules != u"VFR"))
            continue; // already among the player's own
        TrafficItem item;
        item.ac = a;
        // The offer's line keeps its own wording ("tap", not "click"), as the product has it.
        item.need = TrafficItem::Need{false, QStringLiteral("Handoff from %1 — tap to accept").arg(shortName(a.ownerSectorId))};
        item.doing = TrafficItem::doingText(a);
        items.append(item);
    }
    const auto rank = [](const TrafficItem &i) { return !i.need ? 2 : i.need->bad ? 0 : 1; };
    std::stable_sort(items.begin(), items.end(), [&rank](const TrafficItem &x, const TrafficItem &y) { return rank(x) < rank(y); });
    return items;
}

QList<AircraftState> TrafficPanel::inbound(const EngineSession &session)
{
    const QStringList &held = session.mySectorIds();
    const QSet<QString> mine(held.cbegin(), held.cend());
    if (mine.isEmpty())
        return {};

    struct Entry
    {
        double key;
        const AircraftState *aircraft;
    };
    QList<Entry> kept;
    for (const AircraftState &a : session.aircraft()) {
        if (!a.phase.isEmpty() || session.isMine(a))
            continue;
        if (a.handoffState == u"offered" && mine.contains(a.handoffTo))
            continue;
        if (!session.vfrTraffic() && a.flightRules == u"VFR")
            continue;
        const bool pointedOut = mine.contains(a.pointOutTo);
        if (!pointedOut && !mine.contains(a.nextSectorId))
            continue;
        // A distance that is no number sorts last rather than breaking the sort's order.
        const double distance = std::isnan(a.nextInNm) ? std::numeric_limits<double>::infinity() : a.nextInNm;
        kept.append({pointedOut ? -1.0 : distance, &a});
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Entry &x, const Entry &y) { return x.key < y.key; });

    QList<AircraftState> out;
    out.reserve(kept.size());
    for (const Entry &e : kept)
        out.append(*e.aircraft);
    return out;
}

QList<TrafficItem> TrafficPanel::inboundItems(const EngineSession &session)
{
    const QStringList &held = session.mySectorIds();
    const QSet<QString> mine(held.cbegin(), held.cend());
    QList<TrafficItem> out;
    for (const AircraftState &a : inbound(session))
        out.append(TrafficItem::forInbound(a, mine, session));
    return out;
}

TrafficPanel::TrafficPanel(EngineSession &session, Selection selection, std::function<void()> onCollapse, QWidget *parent)
    : PanelBackground(parent), m_session(session), m_selection(std::move(selection))
{
    setObjectName(QStringLiteral("trafficPanel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 14, 16, 10);
    header->addWidget(new Eyebrow(QStringLiteral("Your traffic"), ScopeTheme::textDim, this));
    header->addStretch(1);
    m_waitingNeeds = Theme::label(QString(), Theme::font(13, QFont::DemiBold), ScopeTheme::warning, this);
    m_waitingNeeds->setObjectName(QStringLiteral("waitingNeeds"));
    m_waitingNeeds->setWordWrap(false);
    m_waitingNeeds->hide();
    header->addWidget(m_waitingNeeds);
    header->addSpacing(10);
    m_count_ = Theme::label(QStringLiteral("0"), Theme::mono(16, QFont::Medium), ScopeTheme::accent, this);
    m_count_->setObjectName(QStringLiteral("trafficCount"));
    m_count_->setWordWrap(false);
    header->addWidget(m_count_);
    header->addSpacing(10);
    auto *collapse = new QToolButton(this);
    collapse->setObjectName(QStringLiteral("collapse"));
    collapse->setToolTip(QStringLiteral("Hide the traffic"));
    collapse->setFixedSize(32, 32);
    collapse->setFocusPolicy(Qt::NoFocus);
    collapse->setCursor(Qt::PointingHandCursor);
    collapse->setIcon(Icons::icon(QStringLiteral("chevron.left"), ScopeTheme::textDim, 13));
    collapse->setIconSize(QSize(13, 13));
    collapse->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: 1px solid %1; border-radius: 8px; }")
                                .arg(Theme::css(ScopeTheme::lineStrong)));
    connect(collapse, &QToolButton::clicked, this, [onCollapse] {
        if (onCollapse)
            onCollapse();
    });
    header->addWidget(collapse);
    column->addLayout(header);

    auto *strips = new StripColumn;
    strips->onResize = [this] { layOut(); };
    m_column = strips;
    m_scroll = PanelScroll::vertical(m_column, this);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setObjectName(QStringLiteral("trafficStrips"));
    column->addWidget(m_scroll, 1);

    m_hold = new PointerHold(this, [this] { apply(m_pendingOrder); });
    m_hold->setOnGone([this] {
        if (!m_leftBehind.isEmpty()) {
            dropLeftBehind();
            layOut();
        }
        showWaitingNeeds();
    });
    // A strip that needs the player, scrolled out of sight above by the held rows, is said too.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &TrafficPanel::showWaitingNeeds);
    connect(m_hold, &PointerHold::shiftedChanged, this, &TrafficPanel::showWaitingNeeds);
    m_hold->watch(m_scroll->viewport());
    m_hold->watch(m_column);
    // A strip under the pointer that leaves the list stays there, greyed (withLeftBehind).
    m_hold->keepRowsIn(m_scroll);

    m_needsHeader = new Eyebrow(QString(), ScopeTheme::warning, m_column);
    m_inboundHeader = new Eyebrow(QStringLiteral("Inbound"), ScopeTheme::textMuted, m_column);
    m_workingHeader = new Eyebrow(QStringLiteral("Working"), ScopeTheme::textMuted, m_column);
    m_empty = Theme::label(QString(), Theme::font(15), ScopeTheme::textMuted, m_column);
    m_empty->setObjectName(QStringLiteral("emptyText"));
    // The pointer's moves over the column's text reach the column, which watches them.
    for (QWidget *w : {static_cast<QWidget *>(m_needsHeader), static_cast<QWidget *>(m_inboundHeader),
                       static_cast<QWidget *>(m_workingHeader), static_cast<QWidget *>(m_empty)})
        w->setAttribute(Qt::WA_TransparentForMouseEvents);

    // The frequencies' own place: the list hides itself when it has no rows, and a short board
    // hides the place.
    m_frequencyPlace = new QWidget(this);
    auto *place = new QVBoxLayout(m_frequencyPlace);
    place->setContentsMargins(0, 0, 0, 0);
    m_frequencies = new FrequencyList(session, m_frequencyPlace);
    place->addWidget(m_frequencies);
    column->addWidget(m_frequencyPlace);

    for (auto signal : {&EngineSession::aircraftChanged, &EngineSession::alertsChanged, &EngineSession::checkedInChanged,
                        &EngineSession::mySectorIdsChanged, &EngineSession::vfrTrafficChanged,
                        &EngineSession::positionsChanged, &EngineSession::sectorsChanged, &EngineSession::catalogChanged})
        connect(&session, signal, this, &TrafficPanel::refresh);
    connect(&session.missions(), &MissionController::activeIdChanged, this, &TrafficPanel::refresh);
    refresh();
}

QList<TrafficStrip *> TrafficPanel::strips() const
{
    QList<TrafficStrip *> out;
    for (const auto &[w, gap] : m_order) {
        if (auto *s = qobject_cast<TrafficStrip *>(w))
            out.append(s);
    }
    return out;
}

TrafficStrip *TrafficPanel::stripFor(const TrafficItem &item)
{
    TrafficStrip *&strip = m_strips[item.ac.id];
    if (!strip) {
        strip = new TrafficStrip(m_column);
        strip->hide(); // shown once the column lays it out
        m_hold->watchRow(strip, item.ac.id);
        const QString id = item.ac.id;
        // The press acts, on the strip drawn under it: nothing moves between press and release.
        connect(strip, &TrafficStrip::pressed, this, [this, id] { press(id); });
    }
    strip->setItem(item);
    return strip;
}

void TrafficPanel::press(const QString &id)
{
    const std::optional<QString> now = m_selection.selectedId ? m_selection.selectedId() : std::nullopt;
    // A hand-off offered to the player ("tap to accept") is taken, and its aircraft selected.
    for (const AircraftState &a : m_session.aircraft()) {
        if (a.id == id && InstructionRules::offeredToMe(m_session, a)) {
            if (m_selection.select && now != id)
                m_selection.select(id);
            DockHandOff::answerOffer(m_session, id, true);
            return;
        }
    }
    // Other strips only select: the selected one lets go, any other takes the selection.
    if (m_selection.select)
        m_selection.select(now == id ? std::nullopt : std::optional(id));
}

void TrafficPanel::refresh()
{
    const QList<TrafficItem> s = sections(m_session);
    QSet<QString> inS;
    for (const TrafficItem &i : s)
        inS.insert(i.ac.id);
    QList<TrafficItem> coming;
    for (const TrafficItem &i : inboundItems(m_session)) {
        if (!inS.contains(i.ac.id))
            coming.append(i);
    }
    QList<const TrafficItem *> needs;
    QList<const TrafficItem *> working;
    m_count = 0;
    for (const TrafficItem &i : s) {
        (i.need ? needs : working).append(&i);
        m_count += m_session.isMine(i.ac) ? 1 : 0;
    }
    m_count_->setText(QString::number(m_count));

    QSet<QString> shown;
    Order order;
    int gapAbove = 0;
    const auto group = [&](Eyebrow *header, const QList<const TrafficItem *> &items) {
        if (items.isEmpty())
            return;
        order.append({header, gapAbove});
        for (const TrafficItem *i : items) {
            // Aircraft without an id (or sharing one) get one strip: the first.
            if (shown.contains(i->ac.id))
                continue;
            shown.insert(i->ac.id);
            order.append({stripFor(*i), kSpacing});
        }
        gapAbove = kGroupGap + kSpacing;
    };
    m_needsHeader->setEyebrowText(QStringLiteral("Needs you · %1").arg(needs.size()));
    group(m_needsHeader, needs);
    QList<const TrafficItem *> comingPtrs;
    for (const TrafficItem &i : coming)
        comingPtrs.append(&i);
    group(m_inboundHeader, comingPtrs);
    group(m_workingHeader, working);
    // A mission's seat comes without a relief: nobody is still to check in after one.
    m_empty->setText(m_session.missions().state() == MissionController::State::idle
                         ? QStringLiteral("Nothing on your frequency yet. Aircraft that check in after the relief are yours.")
                         : QStringLiteral("Nothing on your frequency yet."));
    if (coming.isEmpty() && s.isEmpty())
        order.append({m_empty, 0});
    showSelection();

    if (m_hold->holding()) {
        // The strips shown keep their places (their contents are up to date); the new order
        // waits for the pointer.
        m_pendingOrder = std::move(order);
        m_hold->hold();
        showWaitingNeeds();
        return;
    }
    apply(std::move(order));
}

void TrafficPanel::showWaitingNeeds()
{
    // Strips that need the player but wait for the pointer to be shown: said in the header,
    // which moves no strip.
    qsizetype waiting = 0;
    QSet<QWidget *> shown;
    for (const auto &[w, gap] : m_order) {
        shown.insert(w);
        // Scrolled out of sight above (most of it) while the pointer keeps a strip in place.
        const auto *strip = qobject_cast<TrafficStrip *>(w);
        if (m_hold->shifted() > 0 && strip && strip->item().need && strip->geometry().center().y() < m_scroll->verticalScrollBar()->value())
            ++waiting;
    }
    if (m_hold->pending()) {
        for (const auto &[w, gap] : m_pendingOrder) {
            const auto *strip = qobject_cast<TrafficStrip *>(w);
            waiting += strip && strip->item().need && !shown.contains(w) ? 1 : 0;
        }
    }
    m_waitingNeeds->setText(waiting == 1 ? QStringLiteral("+1 needs you") : QStringLiteral("+%1 need you").arg(waiting));
    m_waitingNeeds->setVisible(waiting > 0);
}

void TrafficPanel::apply(Order order)
{
    m_hold->settle();
    m_pendingOrder.clear();
    if (const std::optional<QString> &aimed = m_hold->restingOn())
        order = withLeftBehind(std::move(order), *aimed);
    else
        dropLeftBehind();
    m_order = std::move(order);
    showWaitingNeeds();
    QSet<QWidget *> listed;
    for (const auto &[w, gap] : m_order)
        listed.insert(w);
    for (QWidget *w : {static_cast<QWidget *>(m_needsHeader), static_cast<QWidget *>(m_inboundHeader),
                       static_cast<QWidget *>(m_workingHeader), static_cast<QWidget *>(m_empty)})
        w->setVisible(listed.contains(w));
    for (auto it = m_strips.begin(); it != m_strips.end();) {
        if (listed.contains(it.value())) {
            ++it;
            continue;
        }
        it.value()->deleteLater();
        it.value()->hide();
        it = m_strips.erase(it);
    }
    // Under a resting pointer the hold scrolls its strip back under it once this returns: a
    // strip or picture shown meanwhile where the pointer is would take it from the strip (its
    // tip went, and came back on the next move).
    m_aimed = nullptr;
    if (const std::optional<QString> &aimed = m_hold->restingOn()) {
        m_aimed = m_strips.value(*aimed);
        for (auto it = m_leftBehind.cbegin(); it != m_leftBehind.cend(); ++it) {
            if (it.value() == *aimed)
                m_aimed = it.key();
        }
    }
    if (m_hold->restingOn() && !m_showLater) {
        m_showLater = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_showLater = false;
                layOut();
            },
            Qt::QueuedConnection);
    }
    layOut();
}

TrafficPanel::Order TrafficPanel::withLeftBehind(Order order, const QString &aimed)
{
    const auto indexIn = [](const Order &o, const QWidget *w) {
        for (qsizetype i = 0; i < o.size(); ++i) {
            if (o.at(i).first == w)
                return i;
        }
        return qsizetype(-1);
    };
    // The aimed strip as drawn: the aircraft's strip, or what it left behind.
    qsizetype oldAt = -1;
    for (qsizetype i = 0; i < m_order.size() && oldAt < 0; ++i) {
        QWidget *w = m_order.at(i).first;
        const auto *strip = qobject_cast<TrafficStrip *>(w);
        if (m_leftBehind.value(w) == aimed || (strip && m_strips.value(aimed) == strip))
            oldAt = i;
    }
    QHash<QWidget *, QString> kept;
    if (oldAt >= 0) {
        const qsizetype newAt = indexIn(order, m_order.at(oldAt).first);
        // What stands above the aimed strip now: above it in the new order, or, where it
        // leaves the list, what stood above it and is still listed.
        QSet<QWidget *> aboveNow;
        for (qsizetype i = 0; i < (newAt >= 0 ? newAt : oldAt); ++i) {
            QWidget *w = newAt >= 0 ? order.at(i).first : m_order.at(i).first;
            if (newAt >= 0 || indexIn(order, w) >= 0)
                aboveNow.insert(w);
        }
        // Each left-behind picture goes after the last strip or header above it that still
        // stands above the aimed one, else at the top, with the room it had. A leaving aimed
        // strip is left behind too, where it stood.
        qsizetype at = 0;
        for (qsizetype i = 0; i <= (newAt >= 0 ? oldAt - 1 : oldAt); ++i) {
            const auto [w, gap] = m_order.at(i);
            if (aboveNow.contains(w)) {
                at = indexIn(order, w) + 1;
                continue;
            }
            QWidget *copy = w;
            QString key = m_leftBehind.value(w);
            if (!m_leftBehind.contains(w)) {
                // A picture of it as drawn.
                auto *picture = new LeftBehind(m_column);
                picture->hide(); // shown once the column lays it out
                picture->setObjectName(QStringLiteral("leftBehind"));
                const auto *strip = qobject_cast<TrafficStrip *>(w);
                const auto *label = qobject_cast<QLabel *>(w);
                picture->setAccessibleName(strip ? strip->item().ac.callsign : label ? label->text() : QString());
                // Drawn on nothing: the board's own background shows around it.
                const qreal ratio = w->devicePixelRatioF();
                QPixmap drawn(w->size() * ratio);
                drawn.setDevicePixelRatio(ratio);
                drawn.fill(Qt::transparent);
                w->render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
                picture->setPixmap(drawn);
                picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                // Where the column draws a header, a little in from the strips' edge.
                if (qobject_cast<const Eyebrow *>(w))
                    picture->setContentsMargins(w->x() - kSidePad, 0, 0, 0);
                auto *fade = new QGraphicsOpacityEffect(picture);
                fade->setOpacity(0.35);
                picture->setGraphicsEffect(fade);
                // The pointer hold keeps it in place like a strip: the aircraft's own name
                // where its strip is gone, another where the strip moved below.
                if (strip) {
                    const QString id = strip->item().ac.id;
                    key = indexIn(order, strip) >= 0 ? QStringLiteral("left:") + id : id;
                    m_hold->watchRow(picture, key);
                    // A click on it selects the aircraft it shows while there is one; an
                    // offer shown there is only selected, not taken.
                    picture->onPress = [this, id] {
                        const QList<AircraftState> &all = m_session.aircraft();
                        if (m_selection.select && std::any_of(all.cbegin(), all.cend(), [&id](const AircraftState &a) { return a.id == id; }))
                            m_selection.select(id);
                    };
                } else {
                    picture->setAttribute(Qt::WA_TransparentForMouseEvents);
                }
                copy = picture;
            }
            kept.insert(copy, key);
            order.insert(at++, {copy, gap});
        }
        // What follows a left-behind picture keeps the room it had under what stood there.
        for (qsizetype i = 1; i < order.size(); ++i) {
            if (!kept.contains(order.at(i - 1).first) || kept.contains(order.at(i).first))
                continue;
            const qsizetype was = indexIn(m_order, order.at(i).first);
            order[i].second = was >= 0 ? m_order.at(was).second : std::max(order.at(i).second, kSpacing);
        }
    }
    for (auto it = m_leftBehind.cbegin(); it != m_leftBehind.cend(); ++it) {
        if (!kept.contains(it.key())) {
            it.key()->hide();
            it.key()->deleteLater();
        }
    }
    m_leftBehind = kept;
    return order;
}

void TrafficPanel::dropLeftBehind()
{
    if (m_leftBehind.isEmpty())
        return;
    m_order.removeIf([this](const auto &entry) { return m_leftBehind.contains(entry.first); });
    for (auto it = m_leftBehind.cbegin(); it != m_leftBehind.cend(); ++it) {
        it.key()->hide();
        it.key()->deleteLater();
    }
    m_leftBehind.clear();
}

void TrafficPanel::resizeEvent(QResizeEvent *event)
{
    PanelBackground::resizeEvent(event);
    placeFrequencies();
}

void TrafficPanel::placeFrequencies()
{
    // A short board (a tall dock under it) whose strips don't fit keeps its height for them:
    // the field's frequencies step aside until there is room again.
    const int list = m_frequencies->isVisibleTo(m_frequencyPlace) ? m_frequencyPlace->sizeHint().height() : 0;
    const int stripsWithList = m_scroll->height() - (m_frequencyPlace->isHidden() ? list : 0);
    const bool anyStrip = std::any_of(m_order.cbegin(), m_order.cend(),
                                      [](const auto &entry) { return qobject_cast<TrafficStrip *>(entry.first); });
    const bool crowded = anyStrip && height() < kFrequenciesFromHeight && m_column->minimumHeight() > stripsWithList;
    if (m_frequencyPlace->isHidden() != crowded)
        m_frequencyPlace->setVisible(!crowded);
}


void TrafficPanel::showSelection()
{
    const std::optional<QString> selected = m_selection.selectedId ? m_selection.selectedId() : std::nullopt;
    for (auto it = m_strips.cbegin(); it != m_strips.cend(); ++it)
        it.value()->setSelected(selected == it.key());
}

void TrafficPanel::layOut()
{
    const int width = m_column->width();
    const int inner = std::max(0, width - 2 * kSidePad);
    const QMargins room = m_column->contentsMargins();
    int y = room.top();
    bool first = true;
    for (const auto &[w, gap] : m_order) {
        y += first ? 0 : gap;
        first = false;
        const bool eyebrow = qobject_cast<Eyebrow *>(w) != nullptr;
        const int pad = eyebrow || w == m_empty ? 4 : 0;
        const int h = w == m_empty ? std::max(m_empty->heightForWidth(inner - 2 * pad), m_empty->sizeHint().height())
                                   : w->sizeHint().height();
        w->setGeometry(kSidePad + pad, y + (w == m_empty ? 4 : 0), inner - 2 * pad, h);
        if (!m_showLater || w == m_aimed)
            w->show();
        y += h + (w == m_empty ? 8 : 0);
    }
    m_column->setMinimumHeight(y + 12 + room.bottom());
    placeFrequencies();
}
