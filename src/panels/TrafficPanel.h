#pragma once

#include "instructions/CommandLine.h"
#include "panels/TrafficItem.h"
#include "protocol/SeatKind.h"
#include "theme/PanelBackground.h"
#include "theme/PointerHold.h"

#include <QHash>
#include <QList>
#include <QPointer>

#include <functional>
#include <optional>

class EngineSession;
class Eyebrow;
class FrequencyList;
class QLabel;
class QScrollArea;
class QTimer;
class TrafficStrip;

// The player's strip board: the aircraft that need the player (worst first), those about to
// come in, and those being worked, with the field's frequencies at the foot. Rebuilt from the
// session whenever the traffic, the alerts, the check-ins or the held sectors change; strips
// are kept per aircraft, so a snapshot moves no scroll position.
class TrafficPanel : public PanelBackground
{
    Q_OBJECT
public:
    using Selection = CommandLine::Selection;

    // `onCollapse` runs on the header's collapse button (the scope hides the panel, the
    // "Flight Strips" window closes). The host calls showSelection() when its selection moves.
    TrafficPanel(EngineSession &session, Selection selection, std::function<void()> onCollapse, QWidget *parent = nullptr);

    // Whether a seat of that kind (none: a radar seat) lists the aircraft as its own.
    static bool seatLists(const AircraftState &ac, std::optional<SeatKind> seat);
    // The player's aircraft and the hand-offs offered to the player: bad needs first, then
    // other needs, then the rest, each in snapshot order.
    static QList<TrafficItem> sections(const EngineSession &session);
    // The aircraft about to enter the player's airspace, in the order they are listed:
    // airborne aircraft that are not the player's, not offered to the player, visible, and whose
    // next sector or point-out is one of the held sectors. Point-outs to the player come first,
    // then the nearest. Nothing without a held sector.
    static QList<AircraftState> inbound(const EngineSession &session);
    // Those aircraft as the panel's "Inbound" strips.
    static QList<TrafficItem> inboundItems(const EngineSession &session);

    // The header's number: the player's own aircraft among the sections (offered hand-offs
    // left out).
    qsizetype count() const { return m_count; }
    // The strips in display order.
    QList<TrafficStrip *> strips() const;
    FrequencyList *frequencyList() const { return m_frequencies; }

    void refresh();
    void showSelection();

    // The strips hold their places while the pointer is over the board or a press is under
    // way; a new order waits until the pointer leaves or rests this long.
    static constexpr int kRestMs = PointerHold::kRestMs;
    // A new order is waiting for the pointer to leave or rest.
    bool orderHeld() const { return m_hold->pending(); }
    // Lower than this, a board whose strips don't fit shows no frequency list: its height goes
    // to the strips.
    static constexpr int kFrequenciesFromHeight = 400;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    using Order = QList<std::pair<QWidget *, int>>;
    void layOut();
    // Rows new to a resting pointer's order show once the hold has scrolled its row (shown at
    // once) back under it.
    bool m_showLater = false;
    QPointer<QWidget> m_aimed;
    // A press on the strip of aircraft `id`.
    void press(const QString &id);
    void showWaitingNeeds();
    void placeFrequencies();
    // Shows `order`: headers, strips, and the strips of aircraft no longer listed go.
    void apply(Order order);
    // `order` as shown around the strip of aircraft `aimed`, kept under a resting pointer: the
    // strips that stood above it and no longer do (gone from the list, or moved below it) stay
    // where they stood, greyed, until the pointer leaves, so no empty room opens above it.
    Order withLeftBehind(Order order, const QString &aimed);
    void dropLeftBehind();
    TrafficStrip *stripFor(const TrafficItem &item);

    EngineSession &m_session;
    Selection m_selection;
    QLabel *m_count_ = nullptr;
    QLabel *m_waitingNeeds = nullptr;
    qsizetype m_count = 0;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_column = nullptr;
    Eyebrow *m_needsHeader = nullptr;
    Eyebrow *m_inboundHeader = nullptr;
    Eyebrow *m_workingHeader = nullptr;
    QLabel *m_empty = nullptr;
    FrequencyList *m_frequencies = nullptr;
    QWidget *m_frequencyPlace = nullptr;
    QHash<QString, TrafficStrip *> m_strips;
    // What the column shows, top to bottom, with the space above each.
    Order m_order;
    // The order worked out while the board was held.
    Order m_pendingOrder;
    PointerHold *m_hold = nullptr;
    // Greyed pictures of what left its place under a resting pointer (withLeftBehind), with
    // the name the pointer hold knows a strip's picture by.
    QHash<QWidget *, QString> m_leftBehind;
};
