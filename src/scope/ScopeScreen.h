#pragma once

#include "protocol/AircraftState.h"
#include "instructions/DockInfo.h"
#include "radar/FocusCache.h"
#include "radar/HitBox.h"
#include "radar/ScopeCamera.h"
#include "radar/ScopeFrame.h"
#include "radar/ScopeKeyHandlers.h"
#include "protocol/SeatKind.h"
#include "scope/DragVector.h"
#include "scope/ScopeLayout.h"
#include "scope/SidePanel.h"
#include "tower/Tower3DController.h"

#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QSizeF>
#include <QVarLengthArray>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class ChartOverlayPainter;
class CommandBar;
class OnDeviceModel;
class TalkBubble;
class EngineSession;
class KeyMonitor;
class QLabel;
class QMenu;
class QTimer;
class QPainter;
class QPushButton;
class QVariantAnimation;
class ScopeCanvas;
class ScopeInput;
class ScopeRenderer;
class ScopeSettings;
class ScopeShared;
class ScopeStyleModel;
class SettingsStore;
struct AircraftMenu;

// The main window's working view while the player holds a position: the radar picture (or
// the ground radar on ground and tower seats) drawn at up to 30 frames a second, worked with
// the pointer, the wheel and the keys, with the toolbar, the traffic list, the radar tools, a
// side column, the dock and the command line over it.
class ScopeScreen : public QWidget
{
    Q_OBJECT
public:
    enum class DragMode { none, pan, vector };

    // One aircraft of the traffic list, in the list's order.
    struct TrafficEntry
    {
        QString id;
        bool needs = false; // needs the player's attention
    };

    // The views the screen hosts and the shared objects it works with. Anything left empty
    // gets the screen's own (the toolbar, the radar tools, the dock, the aircraft menu, the
    // side panels).
    struct Parts
    {
        std::function<QWidget *(ScopeScreen &)> toolbar;
        std::function<QWidget *(ScopeScreen &)> radarTools;
        // Whether the 3D tower is offered at an airfield; default Tower3D::isAvailable.
        std::function<bool(const QString &icao)> tower3dAvailable;
        // Its collapse action calls setShowTraffic(false).
        std::function<QWidget *(ScopeScreen &)> trafficPanel;
        std::function<QList<TrafficEntry>(const EngineSession &)> trafficSections;
        // Its close action calls setSide(std::nullopt).
        std::function<QWidget *(ScopeScreen &, SidePanel)> sidePanel;
        std::function<QWidget *(ScopeScreen &)> reliefPanel;
        // The tower cab strip above the tower inset; nothing without a cab.
        std::function<QWidget *(ScopeScreen &)> towerCab;
        std::function<QWidget *(ScopeScreen &)> towerInset;
        // Default: the aircraft's Dock.
        std::function<QWidget *(ScopeScreen &, const AircraftState &)> dock;
        // The tower cab button of the dock's surface line; none leaves the "cab" slot empty.
        std::function<QWidget *(EngineSession &, const AircraftState &)> towerCabButton;
        std::function<CommandBar *(ScopeScreen &)> commandBar;
        // The speech model whose download shows under the talk button; default the
        // on-device recognizer's; none shows nothing.
        std::function<OnDeviceModel *()> speechModel;
        // The right-click menu prepared for an aircraft when the pointer reaches it, and the
        // menu laid out from it; default: the aircraft's own menu.
        std::function<std::shared_ptr<const AircraftMenu>(ScopeScreen &, const AircraftState &)> aircraftMenu;
        std::function<void(ScopeScreen &, QMenu &)> fillContextMenu;

        SettingsStore *store = nullptr;   // default: the app's store
        ScopeStyleModel *style = nullptr; // default: ScopeStyleModel::shared()
        ScopeShared *shared = nullptr;    // default: ScopeShared::shared()
        bool animate = true;              // camera moves animate (tests switch it off)
    };

    static inline const QString kTrafficOpenKey = QStringLiteral("scopeTrafficOpen");
    static inline const QString kSideKey = QStringLiteral("scopeSide");
    static inline const QString kTower3DKey = QStringLiteral("scopeTower3D");

    static constexpr int kFrameIntervalMs = 34; // at most 30 frames a second (33 ms would be 30.3)
    static constexpr double kDragStart = 6;
    static constexpr double kVectorHitRadius = 14;
    static constexpr double kClickRadius = 16;
    static constexpr double kSurfaceClickRadius = 22;
    static constexpr double kHoverRadius = 14;
    static constexpr double kZoomStep = 1.4;
    static constexpr const char *kClaimsScroll = "quillfield.claimsScroll";
    static constexpr double kFieldReachNm = 60; // a destination farther off is not kept in view
    static constexpr double kSurfaceReachNm = 6; // the ground radar draws no aircraft farther from its field
    static constexpr double kShortFinalNm = 3;   // a tower's arrivals kept in sight from this close in
    static constexpr double kFinalShownNm = 3;   // a tower's finals kept in sight this far out from the threshold
    static constexpr double kFieldRoomNm = 2.5;  // around an approach seat's field, for its runways
    static constexpr double kFinalNm = 10;       // an approach seat's arrivals kept in sight from this close in

    explicit ScopeScreen(EngineSession &session, QWidget *parent = nullptr);
    ScopeScreen(EngineSession &session, Parts parts, QWidget *parent = nullptr);
    ~ScopeScreen() override;

    EngineSession &session() const { return m_session; }
    ScopeInput &input() const { return *m_input; }
    ScopeSettings &settings() const { return *m_settings; }
    ScopeShared &shared() const { return *m_shared; }
    QWidget *toolbar() const { return m_toolbar; }
    QWidget *radarTools() const { return m_tools; }
    ScopeCanvas *canvas() const { return m_canvas; }
    CommandBar *commandBar() const { return m_commandBar; }
    TalkBubble *talkBubble() const { return m_talkBubble; }
    // The model whose download the talk buttons show.
    OnDeviceModel *speechModel() const;

    // ---- Camera ---------------------------------------------------------------------------
    const ScopeCamera &camera() const { return m_camera; }
    // Where the camera is heading (the camera itself once no move runs).
    const ScopeCamera &cameraTarget() const { return m_cameraTarget; }
    void setCamera(const ScopeCamera &camera);
    void animateCamera(const ScopeCamera &target, int ms);
    // Where the running camera glide is heading; none while no glide runs.
    std::optional<ScopeCamera> cameraGlide() const;
    // Fits the camera to the seat's airspace or airfield inside the radar the layout leaves
    // open for the work (ScopeLayout::Placed::work).
    void frameAirspace();
    void resetView();
    void toggleWide();
    void zoom(double factor, QSizeF size);
    void animatedZoom(double factor);
    void scrollZoom(double factor, QPointF anchor, QSizeF size);
    // Pinch: the gesture's whole magnification so far, about its start.
    void magnify(double magnification, QPointF start);
    void magnifyEnded() { m_zoomLast = 1; }
    QSizeF canvasSize() const;

    // ---- Selection --------------------------------------------------------------------------
    const std::optional<QString> &selectedId() const { return m_selectedId; }
    void setSelectedId(const std::optional<QString> &id);
    std::optional<AircraftState> selectedAircraft() const;
    // The tower cab strip of the side column, following the cab snapshot and the selection.
    QWidget *makeTowerCabStrip();
    void selectCallsign(const std::optional<QString> &callsign);

    // ---- Layout state ---------------------------------------------------------------------
    const std::optional<bool> &showTraffic() const { return m_showTraffic; }
    void setShowTraffic(std::optional<bool> show);
    const std::optional<SidePanel> &side() const { return m_side; }
    void setSide(std::optional<SidePanel> side);
    // Opens or closes the panel; one folded where it and the list take turns comes forward.
    void toggleSide(SidePanel panel);
    bool narrow() const { return isNarrow(size()); }
    // The docked traffic list shows: the player's choice (or the window's shape), and never
    // beside the "Flight Strips" window, which is the same list on its own.
    // Where the list and the side column take turns (a window too narrow for both beside the
    // radar), the one brought forward last shows: the list gives way while the column is forward.
    bool trafficOpen() const { return trafficWanted() && !(takingTurns() && sideForward()); }
    // The side column folded to its button while the list is forward.
    bool sideFolded() const { return takingTurns() && !sideForward(); }
    bool stripsWindowOpen() const;
    double panelWidth() const { return ScopeLayout::panelWidth(size()); }
    bool relief() const;
    // The held seat's kind: ground and tower only with their field; none without a seat.
    std::optional<SeatKind> seatKind() const;
    // Every rectangle of the screen as it is laid out now (ScopeLayout), and what it was laid
    // out from.
    ScopeLayout::Input layoutInput() const;
    ScopeLayout::Placed placed() const;
    // The part of the radar no panel covers (toolbar, traffic list, tools, side column, coach
    // card, dock, command line), in the screen's coordinates.
    QRect visibleRadar() const;
    // Where the radar's tags go on a canvas of that size: the visible radar; empty: anywhere.
    QRectF tagArea(QSizeF canvas) const;
    // The mission's coach card over the screen, in the screen's coordinates; empty when none.
    QRect coachRect() const;
    // Moves the camera, only as far as needed, so that the seat's work (workInSight) and the
    // selected aircraft with the field it is bound for lie inside the visible radar (as it
    // stands once a sliding list is in place).
    // With `before`, the visible radar the panels left until now: only the work in sight there
    // is kept in sight.
    void keepSelectedInView(std::optional<QRect> before = std::nullopt);
    // The selected aircraft flying out of the open radar is followed, as it is brought into it
    // when selected.
    void followSelected();
    // Plane points the seat's work spans: a ground or tower seat's runways and taxiways (and a
    // tower's arrivals on short final), an approach seat's field and its arrivals on final;
    // none at a center seat.
    QList<QPointF> workInSight(const MapGeometry &map) const;

    static bool isNarrow(QSizeF size) { return size.width() < size.height(); }
    static bool trafficOpenFor(std::optional<bool> show, QSizeF size) { return show.value_or(!isNarrow(size)); }

    // ---- 3D tower -------------------------------------------------------------------------
    // The held ground or tower seat's airfield offers the 3D tower.
    bool can3d() const;
    // The player's persisted switch; a stored value that isn't a Boolean means off.
    bool tower3dOn() const { return m_tower3dOn; }
    void setTower3dOn(bool on);
    // The 3D view stands in place of the ground radar.
    bool tower3dShown() const { return m_tower3dOn && can3d(); }
    // The 3D view's controller while it is shown; none otherwise.
    Tower3DController *tower3d() const { return m_tower3d; }
    // The stored traffic-list choice: none when absent or not a Boolean.
    static std::optional<bool> savedTrafficOpen(const SettingsStore &store);
    static std::optional<SidePanel> savedSide(const SettingsStore &store);

    // The traffic list's order and the number that need the player.
    QList<TrafficEntry> trafficSections() const;
    QString trafficButtonText() const;
    // The traffic panel's order: the player's aircraft and the hand-offs offered to them, those
    // that need something first.
    static QList<TrafficEntry> panelSections(const EngineSession &session);

    // ---- Gestures -------------------------------------------------------------------------
    const HitBox &hits() const { return m_hits; }
    void setHits(QList<HitBox::Hit> hits) { m_hits.hits = std::move(hits); }
    std::optional<QString> hitTest(QPointF p, double radius) const { return m_hits.hitTest(p, radius); }
    DragMode dragMode() const { return m_dragMode; }
    const std::optional<ScopeFrame::Vector> &vector() const { return m_vector; }
    void dragChanged(QPointF start, QPointF location, QPointF translation, QSizeF size);
    void dragEnded(QPointF location, QSizeF size);
    void tap(QPointF location);
    void hoverChanged(std::optional<QPointF> location);
    // The right-click menu of the aircraft last hovered; false when there is none.
    bool fillContextMenu(QMenu &menu);
    // The aircraft menu's effects. Each looks the aircraft up again by id and acts only while
    // the player may still instruct it: it is selected, then the instructions go out.
    void instruct(const QList<QJsonObject> &instructions, const QString &id);
    // A suggested move: radar contact (and climb via), else its ready instruction.
    void runMove(const DockInfo::Move &move, const QString &id);
    // A turn by `degrees` (negative: left) from the present magnetic heading.
    void turnBy(const AircraftState &aircraft, int degrees);
    DragVector::Label vectorLabel(QPointF from, QPointF to, QSizeF size) const;

    // ---- Keys -----------------------------------------------------------------------------
    bool spaceKey(bool down);
    // The command line holds a line the player is writing (not a refused spoken line left as
    // it was put there).
    bool lineInHand() const;
    bool tabKey(bool shift);
    bool escapeKey();
    // The scope stopped being active while the talk key was held: as letting go of Space,
    // the talk ends and what was heard is sent.
    void resigned();
    // The scope went away while the talk key was held: the talk is abandoned.
    void dropTalk();
    void walkTraffic(bool backwards);
    ScopeKeyHandlers keyHandlers();
    KeyMonitor *keyMonitor() const { return m_keys; }

    // ---- Scrolling ----------------------------------------------------------------------------
    // A scroll over the screen's panels zooms the radar unless it is over a list or text area,
    // or over a panel that claims its scrolling for itself (the tower inset).
    static void claimScroll(QWidget *panel);

    // ---- Drawing --------------------------------------------------------------------------
    // Draws one frame at `now` (the session's wall clock) into `painter` over `size`.
    void render(QPainter &painter, QSizeF size, double now);
    // The radar frame for this tick (none without a map, or on a ground or tower seat).
    std::optional<ScopeFrame> buildFrame(QSizeF size, double now);
    ScopeRenderer &renderer() const { return *m_renderer; }
    qint64 framesDrawn() const { return m_framesDrawn; }
    // One tick of the frame loop: asks for a paint only when something the radar shows has
    // changed, or moved by a device pixel, since the last tick that asked. Only the open part
    // of the radar is painted unless something under the panels over it changed too.
    void frameTick();
    // The part of the radar the panels over it hide (screen coordinates).
    QRegion coveredRegion() const;

signals:
    void selectedIdChanged();
    void cameraChanged();
    void showTrafficChanged();
    void sideChanged();
    void vectorChanged();
    // The 3D switch, or the controller behind it, changed.
    void tower3dOnChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void findCoachOverlay();
    void buildOverlays();
    void relayout();
    void rebuildSideColumn();
    void rebuildDock();
    void refreshNotice();
    // The notice line's text: the session's notice, else how long the engine has been silent.
    QString noticeText() const;
    void refreshTrafficButton();
    void refreshTrafficPanel();
    // The traffic panel made or taken away when whether it shows changed.
    void syncTrafficPanel();
    void refreshSideButton();
    bool trafficWanted() const { return trafficOpenFor(m_showTraffic, size()) && !stripsWindowOpen(); }
    bool takingTurns() const;
    int toolsWidth() const;
    bool sideForward() const;
    void selectionChanged();
    void sharedSelectionChanged();
    void selectExampleAircraft(const QString &example);
    double coachInset() const;
    void sendVector(const QString &text, const AircraftState &aircraft);
    void surfaceChanged();
    void reliefTick();
    void frameOnce();
    // Asks the dock information for the aircraft just reached; kept while it is still the one.
    void refreshAircraftMenu(const AircraftState &aircraft);
    void layOutAircraftMenu(QMenu &menu);
    void refreshTower3d();

    EngineSession &m_session;
    Parts m_parts;
    SettingsStore *m_store = nullptr;
    ScopeStyleModel *m_style = nullptr;
    ScopeShared *m_shared = nullptr;

    ScopeCamera m_camera{{0, 0}, 4, 80};
    ScopeCamera m_cameraTarget{{0, 0}, 4, 80};
    QVariantAnimation *m_cameraMove = nullptr;
    ScopeCamera m_cameraFrom;
    std::optional<QString> m_selectedId;
    bool m_coachShown = false;
    HitBox m_hits;
    std::optional<bool> m_showTraffic;
    std::optional<SidePanel> m_side;
    ScopeInput *m_input = nullptr;
    std::optional<ScopeFrame::Vector> m_vector;
    DragMode m_dragMode = DragMode::none;
    QString m_dragId;
    QPointF m_dragLast;
    double m_zoomLast = 1;
    bool m_framed = false;
    ScopeSettings *m_settings = nullptr;
    FocusCache m_focusCache;
    std::shared_ptr<TagSlots> m_slots;
    std::shared_ptr<ChartOverlayPainter> m_chartPainter;
    std::unique_ptr<ScopeRenderer> m_renderer;
    qint64 m_framesDrawn = 0;
    KeyMonitor *m_keys = nullptr;

    // Frame loop bookkeeping. What the radar shows beyond the aircraft's positions is counted
    // in two revisions: the traffic's (records, trails, check-ins: drawn at the targets) and
    // everything else's (drawn anywhere).
    void sceneChanged() { ++m_sceneRevision; }
    void trafficChanged() { ++m_trafficRevision; }
    struct FrameKey
    {
        quint64 view = 0;  // camera, canvas size, pixel ratio, scene revision, covered region
        quint64 open = 0;  // targets in the open part of the radar
        // Targets near or under each panel, one per rectangle of the covered region: a target
        // moving by one panel repaints that panel, not all of them.
        QVarLengthArray<quint64, 8> under;
        friend bool operator==(const FrameKey &, const FrameKey &) = default;
    };
    quint64 m_sceneRevision = 0;
    quint64 m_trafficRevision = 0;
    std::optional<FrameKey> m_tickedKey;
    qint64 m_lastFullPulseMs = 0;
    // The key of the targets near each rectangle of the covered region when it was last painted,
    // and the tick that last painted under the panels (changes there wait a few ticks).
    QVarLengthArray<quint64, 8> m_underPainted;
    qint64 m_underPaintedTick = 0;
    qint64 m_ticks = 0;

    ScopeCanvas *m_canvas = nullptr;
    QTimer *m_frameTimer = nullptr;
    QWidget *m_toolbar = nullptr;
    QLabel *m_notice = nullptr;
    // Under the notice while no engine comes back by itself: start again, or leave the seat.
    QWidget *m_downRow = nullptr;
    QPushButton *m_startAgain = nullptr;
    // Counts the seconds without a snapshot.
    QTimer *m_silenceTimer = nullptr;
    QPointer<QWidget> m_trafficPanel;
    // The traffic list comes in from the leading edge with a fade, and leaves the same way.
    static constexpr int kTrafficSlideMs = 220;
    QVariantAnimation *m_trafficSlide = nullptr;
    double m_trafficIn = 1;               // 0: out at the leading edge, 1: in place
    QPointer<QWidget> m_trafficLeaving;   // the list on its way out
    void slideTraffic(bool in);
    QPushButton *m_trafficButton = nullptr;
    // The side column folded where it and the list take turns: its name; a click brings it
    // forward.
    QPushButton *m_sideButton = nullptr;
    bool m_sideForward = false;
    ScopeLayout::Placed m_placed;
    QWidget *m_tools = nullptr;
    QPointer<QWidget> m_sideColumn;
    QStringList m_heldSectors; // the seat's sectors, to tell a new seat from a sector added
    // A tower seat's column: the side panel over the final-approach inset, which gives up
    // height only as far as the panel needs for its smallest height.
    QPointer<QWidget> m_columnPanel;
    QPointer<QWidget> m_columnInset;
    QPointer<QWidget> m_dock;
    std::optional<QString> m_dockFor;
    // Where the dock's top stood at the last layout: it grows downward from there.
    std::optional<int> m_dockTop;
    bool m_dockSettling = false; // a raised top waits for the dock's layout to run
    bool m_dockSettled = false;
    int m_dockRows = 0; // the standing rows the dock showed when last placed (Dock::standingRows)
    // The mission overlay over the screen (a sibling): its coach card takes the side column's top.
    QPointer<QWidget> m_coachOverlay;
    QRect m_lastVisibleRadar;
    bool m_keepInView = false;
    // The selected aircraft and where it was at the last snapshot.
    std::optional<std::pair<QString, QPointF>> m_followed;
    CommandBar *m_commandBar = nullptr;
    TalkBubble *m_talkBubble = nullptr;
    bool m_reliefShown = false;
    bool m_tower3dOn = false;
    QPointer<Tower3DController> m_tower3d;
    QPointer<QWidget> m_tower3dLayer; // shows m_tower3d in place of the radar
    QString m_surfaceIcao;
};
