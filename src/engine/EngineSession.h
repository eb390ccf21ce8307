#pragma once

#include "engine/CoreRuntime.h"
#include "engine/EngineEndpoint.h"
#include "engine/DecodeInbox.h"
#include "engine/EngineSocket.h"
#include "engine/FrameInbox.h"
#include "engine/Glide.h"
#include "engine/LandlineNeighbours.h"
#include "engine/MessageBacklog.h"
#include "engine/Messages.h"
#include "engine/QuickMessage.h"
#include "engine/SeatFrequency.h"
#include "engine/SecondGate.h"
#include "engine/InFlight.h"
#include "engine/AnswerGuard.h"
#include "protocol/AircraftState.h"
#include "protocol/AirportWeather.h"
#include "protocol/Briefing.h"
#include "protocol/Catalog.h"
#include "protocol/ClientMessage.h"
#include "protocol/CustomSchedule.h"
#include "protocol/MapGeometry.h"
#include "protocol/OpenPosition.h"
#include "protocol/Rating.h"
#include "protocol/ScheduleAirport.h"
#include "protocol/ScheduleBaseline.h"
#include "protocol/SectorInfo.h"
#include "protocol/SeatKind.h"
#include "protocol/ServerHello.h"
#include "protocol/ServerMessage.h"
#include "protocol/ScopeAlerts.h"
#include "protocol/SeatMarks.h"
#include "protocol/FocusRingInfo.h"
#include "protocol/SurfaceFrameInfo.h"
#include "protocol/SurfaceGeometry.h"
#include "protocol/TrafficLevels.h"
#include "protocol/Transmission.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <limits>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class Account;
class AppSettings;
class ChartsModel;
class LocalServer;
class QThreadPool;
class XPlaneProbe;
class MissionController;
class PremiumAI;
class PushToTalk;
class RadioVoice;
class ScheduleLibrary;
class SettingsStore;
class TowerModel;

// What the session is built from: the objects it owns (made by these factories, so each
// subsystem can supply its real one and tests their fakes), the shared services it uses and
// its clocks. Everything left empty gets the plain default.
struct SessionParts
{
    std::function<RadioVoice *(CoreRuntime &)> radioVoice;
    std::function<PushToTalk *()> pushToTalk;
    std::function<ChartsModel *()> charts;
    std::function<TowerModel *()> tower;
    std::function<MissionController *(CoreRuntime &)> missions;
    std::function<Account *(const QUrl &serverURL)> account;
    std::function<PremiumAI *()> premium;

    SettingsStore *store = nullptr;       // the process-wide store
    AppSettings *appSettings = nullptr;   // AppSettings::shared()
    ScheduleLibrary *schedules = nullptr; // ScheduleLibrary::shared()

    // Seconds on a monotonic clock: snapshot arrival, glide and trails.
    std::function<double()> wallNow;
    // The calendar date and time: which Pacific offset (daylight saving or not) is in force.
    std::function<QDateTime()> calendarNow;
    // Runs `work` after `delay` on the main thread (the lastMessage expiry).
    std::function<void(std::chrono::milliseconds delay, QObject *context, std::function<void()> work)> schedule;

    // The socket to an engine at `url`; default: a HostedSocket.
    std::function<EngineSocket *(const QUrl &url)> socket;
    // The local engine process; default: a LocalServer with the app's defaults.
    std::function<LocalServer *()> localServer;
    // Whether X-Plane runs; default: a cached scan of the running processes.
    std::function<XPlaneProbe *()> xplane;
    // Sends the career after a shift was recorded; default: nothing.
    std::function<void()> uploadCareer;
    // The pause before the local engine is restarted after its socket closed (via `schedule`).
    std::chrono::milliseconds restartDelay{1500};
    // While the scope shows the give-up for an engine at "engineURL", a new connection is
    // tried this often (via `schedule`).
    std::chrono::milliseconds reconnectEvery{30000};
};

// The one session of the program: the connection to the simulation engine, the world state
// every view reads, and the operations that turn player actions into client messages.
// Lives on the main thread. Every field notifies through its own signal: "skip" fields only
// when the value changes, "always" fields (large records) on every assignment.
class EngineSession : public QObject
{
    Q_OBJECT
public:
    // The connection state.
    struct Phase
    {
        enum class Kind { idle, startingEngine, connecting, warming, live, failed };
        Kind kind = Kind::idle;
        qint64 done = 0;  // warming: minutes of traffic ready
        qint64 total = 0; // warming: minutes asked for
        QString message;  // failed: the text shown to the player

        static Phase idle() { return {}; }
        static Phase startingEngine() { return {Kind::startingEngine, 0, 0, {}}; }
        static Phase connecting() { return {Kind::connecting, 0, 0, {}}; }
        static Phase warming(qint64 done, qint64 total) { return {Kind::warming, done, total, {}}; }
        static Phase live() { return {Kind::live, 0, 0, {}}; }
        static Phase failed(const QString &message) { return {Kind::failed, 0, 0, message}; }

        bool is(Kind k) const { return kind == k; }
        // Compared by case and payload.
        bool operator==(const Phase &o) const
        {
            if (kind != o.kind)
                return false;
            if (kind == Kind::warming)
                return done == o.done && total == o.total;
            if (kind == Kind::failed)
                return message == o.message;
            return true;
        }
    };

    // The spoken instruction last handled: what was heard, what was made of it, success.
    struct Heard
    {
        QString text;
        QString result;
        bool ok = false;
    };

    static constexpr qsizetype beforeHelloLimit = 200;
    static constexpr std::chrono::milliseconds lastMessageLifetime{6000};

    // Creates the session and everything it owns; `core` must outlive it.
    explicit EngineSession(CoreRuntime &core, SessionParts parts = {}, QObject *parent = nullptr);
    ~EngineSession() override;

    // ---- Fields, in declaration order --------------------------------------------------
    EngineEndpoint endpoint() const { return m_endpoint; }
    void setEndpoint(EngineEndpoint endpoint);
    qint64 macRetries() const { return m_macRetries; }
    void setMacRetries(qint64 retries);
    Phase phase() const { return m_phase; }
    void setPhase(const Phase &phase);
    const std::optional<ServerHello> &hello() const { return m_hello; }
    void setHello(const std::optional<ServerHello> &hello);
    // Built once from the core's map; shared with the views.
    std::shared_ptr<const MapGeometry> map() const { return m_map; }
    void setMap(std::shared_ptr<const MapGeometry> map);
    const QList<AircraftState> &aircraft() const { return m_aircraft; }
    void setAircraft(const QList<AircraftState> &aircraft);
    double snapshotAt() const { return m_snapshotAt; }
    void setSnapshotAt(double at);
    const Glide::Starts &glideFrom() const { return m_glideFrom; }
    void setGlideFrom(const Glide::Starts &starts);
    double snapshotGap() const { return m_snapshotGap; }
    void setSnapshotGap(double gap);
    double worldTimeSec() const { return m_worldTimeSec; }
    void setWorldTimeSec(double sec);
    const QList<SectorInfo> &sectors() const { return m_sectors; }
    void setSectors(const QList<SectorInfo> &sectors);
    const QList<OpenPosition> &positions() const { return m_positions; }
    void setPositions(const QList<OpenPosition> &positions);
    const QMap<QString, AirportWeather> &airportWx() const { return m_airportWx; }
    void setAirportWx(const QMap<QString, AirportWeather> &wx);
    const QStringList &mySectorIds() const { return m_mySectorIds; }
    void setMySectorIds(const QStringList &ids);
    const QList<Transmission> &radio() const { return m_radio; }
    void setRadio(const QList<Transmission> &radio);
    const QList<Transmission> &myRadio() const { return m_myRadio; }
    void setMyRadio(const QList<Transmission> &radio);
    // A short status or failure line; clears itself 6 s after each assignment of a text
    // unless another text replaced it meanwhile.
    const std::optional<QString> &lastMessage() const { return m_lastMessage; }
    void setLastMessage(const std::optional<QString> &message);
    double simSpeed() const { return m_simSpeed; }
    // The speed the world runs at when it isn't paused: the last speed above zero it ran or was
    // set to (1 before any). A paused world resumes at it, and the next shift starts at it.
    double runSpeed() const { return m_runSpeed; }
    void setSimSpeedField(double speed);
    const std::optional<Catalog> &catalog() const { return m_catalog; }
    void setCatalog(const std::optional<Catalog> &catalog);
    double reliefUntilSec() const { return m_reliefUntilSec; }
    void setReliefUntilSec(double sec);
    std::optional<double> mineSinceSec() const { return m_mineSinceSec; }
    void setMineSinceSec(std::optional<double> sec);
    bool vfrTraffic() const { return m_vfrTraffic; }
    void setVfrTrafficField(bool on);
    // The world has flown a VFR flight since the program started: until then the VFR switch
    // can change nothing and isn't offered.
    bool worldFliesVFR() const { return m_worldFliesVFR; }
    const QSet<QString> &checkedIn() const { return m_checkedIn; }
    void setCheckedIn(const QSet<QString> &callsigns);
    const Glide::Trails &trails() const { return m_trails; }
    void setTrails(const Glide::Trails &trails);
    // -infinity is the distant past.
    double trailAt() const { return m_trailAt; }
    void setTrailAt(double at);
    CoreRuntime &core() const { return m_core; }
    RadioVoice &radioVoice() const { return *m_radioVoice; }
    PushToTalk &ptt() const { return *m_ptt; }
    ChartsModel &charts() const { return *m_charts; }
    TowerModel &tower() const { return *m_tower; }
    const QList<double> &surfacePreview() const { return m_surfacePreview; }
    void setSurfacePreview(const QList<double> &path);
    MissionController &missions() const { return *m_missions; }
    const QList<Rating> &ratings() const { return m_ratings; }
    void setRatings(const QList<Rating> &ratings);
    const TrafficLevels &trafficLevels() const { return m_trafficLevels; }
    void setTrafficLevels(const TrafficLevels &levels);
    double shiftSec() const { return m_shiftSec; }
    void setShiftSec(double sec);
    double lastShiftSec() const { return m_lastShiftSec; }
    void setLastShiftSec(double sec);
    Account &account() const { return *m_account; }
    PremiumAI &premium() const { return *m_premium; }
    const QMap<QString, QString> &coach() const { return m_coach; }
    void setCoach(const QMap<QString, QString> &coach);
    const std::optional<Heard> &lastHeard() const { return m_lastHeard; }
    void setLastHeard(const std::optional<Heard> &heard);
    qint64 heardCount() const { return m_heardCount; }
    void setHeardCount(qint64 count);
    // The open socket to the engine; the session owns it.
    EngineSocket *socket() const { return m_socket; }
    void setSocket(EngineSocket *socket);
    const std::optional<QUrl> &socketURL() const { return m_socketURL; }
    void setSocketURL(const std::optional<QUrl> &url);
    bool helloSent() const { return m_helloSent; }
    void setHelloSent(bool sent);
    const QStringList &beforeHello() const { return m_beforeHello; }
    void setBeforeHello(const QStringList &queue);
    const std::optional<QString> &lastClaim() const { return m_lastClaim; }
    void setLastClaim(const std::optional<QString> &id);
    const std::optional<QString> &claimAfterSignIn() const { return m_claimAfterSignIn; }
    void setClaimAfterSignIn(const std::optional<QString> &id);
    const std::optional<QString> &reclaiming() const { return m_reclaiming; }
    void setReclaiming(const std::optional<QString> &id);
    bool serverWarming() const { return m_serverWarming; }
    void setServerWarming(bool warming);
    qint64 nextSeq() const { return m_nextSeq; }

    // The session's clocks (see SessionParts).
    double wallNow() const { return m_wallNow(); }
    QDateTime calendarNow() const { return m_calendarNow(); }

    // ---- Sending ------------------------------------------------------------------------
    // The one way out for client messages. In-process: straight to the core. On a socket:
    // framed by the core once the hello is out, queued before it (also while the local engine
    // is still starting and no socket exists yet); dropped without an engine to talk to.
    void send(const QString &json, bool force = false);
    void send(const ClientMessage &message) { send(message.jsonString()); }
    // The core's "encodeClient" answer for `socket`: one binary message.
    static void sendFrame(const CoreAnswer &answer, const QPointer<EngineSocket> &socket);

    // Numbered coordination message with the JSON of `payload` (keys sorted).
    void sendCoordinate(const QJsonValue &payload);
    // A request of the tower cab strip; refused (nothing sent) while the briefing runs.
    std::optional<QString> sendTowerCab(const QJsonObject &payload);
    // One numbered command for the aircraft; each instruction gets its callsign. An empty
    // list sends nothing.
    void sendInstruction(const QList<QJsonObject> &instructions, const AircraftState &aircraft);
    // Hands the aircraft to the next sector.
    void handOff(const AircraftState &aircraft);
    // The VFR switch: stored under "vfrTraffic" and told to the engine.
    void setVFRTraffic(bool on);
    void sendVFRTraffic();

    // Local controls: never on the live network.
    void setSimSpeed(double speed);
    void setTrafficLevel(const QString &level);
    void saveSchedule(const CustomSchedule &schedule);
    void restartSession(qint64 startMinuteOfDay, qint64 prewarmMinutes);

    // Training-mission hooks (installed on the mission controller).
    void missionSend(const QString &action, const QString &missionId);
    bool canPlay() const;
    void leaveToFreePlay();

    // A typed line read by the core for one aircraft: its instructions (without callsigns)
    // or a message ("Couldn't read that." when the core gave nothing readable). Sends nothing.
    using Preview = std::expected<QList<QJsonObject>, QString>;
    void previewCommand(const QString &text, const AircraftState &aircraft, std::function<void(Preview)> done);
    // The same reading, which may name another aircraft: a leading callsign of the line (one the
    // core reads as a callsign, not as an instruction) makes it that aircraft's line.
    struct LineCommands
    {
        QString callsign; // the aircraft the core read the line for
        QList<QJsonObject> instructions;
    };
    using LinePreview = std::expected<LineCommands, QString>;
    void previewLine(const QString &text, const AircraftState &aircraft, std::function<void(LinePreview)> done);
    // Reads the line and sends its commands as the core made them; nothing or the message.
    void runTypedCommand(const QString &text, const AircraftState &aircraft,
                         std::function<void(std::optional<QString>)> done = {});

    // ---- Static data from the in-process core ----------------------------------------------
    void loadMap(std::function<void()> done = {});
    // Catalogue, then missions, ratings and traffic levels; stops when "catalog" is silent.
    void loadCatalog(std::function<void()> done = {});
    void loadScheduleAirports(std::function<void(QList<ScheduleAirport>)> done);
    void loadScheduleBaseline(const QString &airport, std::function<void(std::optional<ScheduleBaseline>)> done);
    void loadBriefing(const OpenPosition &position, std::function<void(std::optional<Briefing>)> done);

    // ---- Glide and trails ---------------------------------------------------------------
    // Where to draw the aircraft at display time `t` (wallNow seconds).
    LatLon glidePosition(const AircraftState &aircraft, double t) const
    {
        return Glide::position(m_glideFrom, aircraft, m_snapshotAt, m_snapshotGap, t);
    }
    // The motion bookkeeping of a snapshot taken up at `now`: glide starts, interval, new
    // aircraft, airport weather, arrival time and (every 1.9 s) trails.
    void applySnapshotMotion(const QList<AircraftState> &aircraft, const QList<AirportWeather> &airports, double now);
    void sampleTrails();

    // ---- Clock and labels ---------------------------------------------------------------
    QString simClockText() const;
    QString zuluText(bool withSeconds, double worldTimeSec) const;
    double reliefSecondsLeft() const;

    // ---- Queries ------------------------------------------------------------------------
    std::optional<OpenPosition> myPosition() const;
    QString labelForSector(const QString &sectorId) const;
    bool isMine(const AircraftState &aircraft) const;
    QSet<QString> myFields() const;
    // The held sectors' catalogue fields and the destinations of the player's aircraft, sorted.
    QStringList fieldsOfMySectors() const;
    std::optional<std::pair<QString, SeatKind>> seatField() const;
    // The held position's airfield: the first catalogue field of its sectors, for every seat kind.
    std::optional<QString> positionField() const;
    // "SAN 270@12G19 · 27 · A2992" for the held field; none without a field or its weather entry.
    std::optional<QString> fieldWeatherLine() const;
    // The wind in magnetic degrees and knots ("270@08", "360@10", "calm"), with "G" and the gust
    // when it is stronger. Numbers that aren't finite or don't fit give an empty text.
    static QString windText(const AirportWeather &weather, double magvar);
    // Whom else to call at the held field: the other open positions and uncovered sectors that
    // serve it, ground first, then tower, approach, center and the rest; the player's own
    // position left out. Empty without a catalogue or a held field.
    QList<SeatFrequency> frequencyRows() const;
    QList<AircraftState> talkCandidates(const std::optional<AircraftState> &selected) const;
    // The candidates Hold to Talk listens for and may send to: the selected aircraft and the
    // player's own (all candidates when there are none of those).
    QList<AircraftState> onFrequency(const std::optional<AircraftState> &selected) const;
    QList<QJsonObject> landlineCandidates(const std::optional<AircraftState> &selected) const;
    bool needsSignIn() const;

    // ---- Coordination log and landline neighbours ------------------------------------
    Messages &messages() const { return *m_messages; }
    // The neighbours as the session's state stands now.
    LandlineNeighbours neighbours() const;
    QString facilityShort(const QString &sectorId) const { return neighbours().facilityShort(sectorId); }
    QSet<QString> sameFieldSectors() const { return neighbours().sameFieldSectors(); }
    QList<Messages::Target> messageTargets(const std::optional<AircraftState> &selected) const
    {
        return neighbours().messageTargets(selected);
    }
    QList<QJsonObject> landlinePositions() const { return neighbours().landlinePositions(); }
    // The relief briefing still runs: nothing may be sent on the landlines.
    bool inReliefBriefing() const { return m_reliefUntilSec > m_worldTimeSec; }

    // ---- Landline lines and quick actions ---------------------------------------------
    // Either an instruction (nothing was done) or coordination, with the text to show.
    struct TypedLineResult
    {
        bool handled = false;
        std::optional<QString> message;
        static TypedLineResult instruction() { return {}; }
        static TypedLineResult handledWith(std::optional<QString> message) { return {true, std::move(message)}; }
        friend bool operator==(const TypedLineResult &, const TypedLineResult &) = default;
    };
    using MessageDone = std::function<void(std::optional<QString>)>;
    // Sends a typed landline line: the answer to a waiting request, or a call the core reads.
    // Nothing when it went out, else the text to show.
    void sendLandline(const QString &text, const std::optional<QString> &defaultTo,
                      const std::optional<AircraftState> &selected, MessageDone done);
    // The first look at a line typed in the aircraft dock.
    void classifyTypedLine(const QString &text, const std::optional<AircraftState> &selected,
                           std::function<void(TypedLineResult)> done);
    void quickActions(const AircraftState &aircraft, const std::optional<Messages::Target> &target,
                      std::function<void(QList<QuickMessage>)> done);
    std::optional<QString> sendQuickMessage(const QuickMessage &message, const QString &callsign,
                                            const std::optional<QString> &to);

    // ---- Spoken instructions --------------------------------------------------------------
    // Closes the turn's voice-log entry (log id, parsed text, result, sent); installed by the
    // voice subsystem.
    std::function<void(const std::optional<QString> &, const std::optional<QString> &, const QString &, bool)>
        onVoiceLogClose;
    // Marks a turn's closed voice-log entry (log id) refused by the world after it was sent, with
    // the world's reason; installed by the voice subsystem.
    std::function<void(const QString &, const QString &)> onVoiceLogRefused;
    QString ownerName(const QString &sectorId) const;
    QString voiceField(const std::optional<AircraftState> &selected) const;
    QJsonObject voiceContext(const std::optional<AircraftState> &selected, const QString &field,
                             const QList<AircraftState> &candidates) const;
    void beginTalking(const std::optional<AircraftState> &selected, std::function<void()> done = {});
    void finishTalking(const std::optional<AircraftState> &selected, std::function<void()> done = {});
    void closeTalk();
    void cancelTalking();
    void remoteTalkKey(bool down, const QString &callsign);
    // Looks at the commands the core read (their JSON text) before they go out: nothing lets
    // them go; a text is given back instead and nothing is sent.
    using CommandsCheck = std::function<std::optional<QString>(const QString &commandsJson)>;
    // Reads a free-worded line and sends its commands: nothing on success, else the text to show.
    void parseSpoken(const QString &text, const std::optional<AircraftState> &selected, MessageDone done,
                     CommandsCheck check = {});
    std::optional<QString> applyParsed(const CoreAnswer &answer, const CommandsCheck &check = {});

    // ---- Scope and surface pictures --------------------------------------------------------
    const ScopeAlerts &alerts() const { return m_alerts; }
    qint64 alertSec() const { return m_alertGate.lastSec(); }
    bool alertsAsked() const { return m_alertGate.asked(); }
    const std::optional<FocusRingInfo> &focusRing() const { return m_focusRing; }
    const SeatMarks &seatMarks() const { return m_seatMarks; }
    const QString &seatMarksKey() const { return m_seatMarksKey; }
    std::shared_ptr<const SurfaceGeometry> surface() const { return m_surface; }
    const SurfaceFrameInfo &surfaceInfo() const { return m_surfaceInfo; }
    const QString &surfaceSelected() const { return m_surfaceSelected; }
    qint64 surfaceSec() const { return m_surfaceGate.lastSec(); }
    bool surfaceAsked() const { return m_surfaceGate.asked(); }
    const std::optional<QString> &surfaceLoading() const { return m_surfaceLoading; }

    void refreshAlerts();
    void refreshSurface();
    void selectSurfaceAircraft(const QString &callsign);
    void refreshSeatMarks();
    void refreshFocusRing(const QStringList &newSectorIds);
    // The "seatMarks" positions argument and the key of its inputs.
    QJsonArray seatMarksPositions() const;
    QString seatMarksKeyFor() const;

    // The in-process core's warm-up progress (installed as its onProgress).
    void coreProgress(qint64 done, qint64 total);

    // ---- Start, stop, connect and reconnect -----------------------------------------------
    static constexpr qint64 maxMacRetries = 5;
    LocalServer &localServer() const { return *m_localServer; }
    XPlaneProbe &xplane() const { return *m_xplane; }
    // The in-process core simulates; warm-up of `prewarmMinutes` first.
    void startOnDevice(qint64 prewarmMinutes);
    // The engine process on this computer, over its loopback socket.
    void startThisMac();
    // The hosted network (or the "engineURL" override), with the account's token.
    void connectOnline();
    // Ends the talk with the current engine; the local engine process keeps running.
    void stopEngine();
    void connectSocket(const QUrl &url, const QString &token);
    // The client hello, then the messages that waited for it; `after` runs once it went out.
    void sayHello(const QString &token, std::function<void()> after = {});
    void socketClosed(const QString &reason, const EngineSocket *closed);
    // Gives up taking the player's position back, saying why.
    void abandonReclaim(const QString &reason);
    // The online account signed in or out, or its token was refused.
    void accountChanged();
    // The scope's line while a position is being taken back, or the engine is down, else
    // lastMessage.
    std::optional<QString> reclaimNotice() const;
    // Why nothing will come back by itself: the local engine didn't start, its restarts ran
    // out, or the online connection ended. None while an engine runs, starts or restarts.
    const std::optional<QString> &engineDown() const { return m_engineDown; }
    // The player's own new attempt at the current endpoint, with a fresh budget of restarts.
    void startAgain();
    // Gives up the position the engine was lost with (the way back to the lobby).
    void leaveLostSeat();
    // The endpoint is this computer's engine process (no "engineURL" in force).
    bool runsLocalEngine() const;
    // The engine is one this game doesn't start: the live network, or an "engineURL" in force.
    bool reachesEngineElsewhere() const;
    // The offer once the engine is down: "Connect again" for an engine reached elsewhere,
    // else "Start the engine again".
    QString startAgainText() const;
    // Why the last connection ended, kept while the session tries again; cleared by a
    // snapshot or a new choice of engine.
    const std::optional<QString> &lastFailure() const { return m_lastFailure; }
    // "Trying again (2 of 5) after: …" while an automatic restart is under way.
    std::optional<QString> retryNote() const;
    // Seconds without a snapshot while live, once that is more than silenceLimitSec.
    std::optional<double> silentSec() const;
    static constexpr double silenceLimitSec = 5.0;
    // How long an opened socket may wait for the engine's hello.
    static constexpr std::chrono::milliseconds helloWait{15000};

    // ---- Server messages ----------------------------------------------------------------------
    static constexpr qsizetype radioLimit = 80;
    // The one entry for server JSON: decoded off the main thread, applied on it, in order.
    // One decode runs at a time; a bare snapshot waiting behind it is replaced by a newer one.
    void receiveServerJSON(const QString &json);
    // Server messages received but not yet handed to the core or the decoder.
    qsizetype waitingMessages() const { return (m_frames ? m_frames->size() : 0) + m_decodeBacklog.size(); }
    void noteCheckIn(const Transmission &transmission);
    // "+12 pts · reason" for a score event's JSON; none when it has no numeric delta.
    static std::optional<QString> scoreEventText(const QString &json);
    // X-Plane runs and shows this sector's tower cab.
    bool isXPlaneWatching(const QString &sectorId) const;
    // After every snapshot: the charts and tower panels ask the core again when due.
    void refreshPanels();

    SettingsStore &store() const { return *m_store; }
    AppSettings &appSettings() const { return *m_appSettings; }
    ScheduleLibrary &scheduleLibrary() const { return *m_schedules; }

signals:
    // A spoken line that was not sent, for the command line to offer for a fix.
    void spokenLineRefused(const QString &heard);
    void endpointChanged();
    void macRetriesChanged();
    void phaseChanged();
    void helloChanged();
    void mapChanged();
    void aircraftChanged();
    void snapshotAtChanged();
    void glideFromChanged();
    void snapshotGapChanged();
    void worldTimeSecChanged();
    void sectorsChanged();
    void positionsChanged();
    void airportWxChanged();
    void mySectorIdsChanged();
    void radioChanged();
    void myRadioChanged();
    void lastMessageChanged();
    void simSpeedChanged();
    void catalogChanged();
    void reliefUntilSecChanged();
    void mineSinceSecChanged();
    void vfrTrafficChanged();
    void worldFliesVFRChanged();
    void checkedInChanged();
    void trailsChanged();
    void trailAtChanged();
    void surfacePreviewChanged();
    void ratingsChanged();
    void trafficLevelsChanged();
    void shiftSecChanged();
    void lastShiftSecChanged();
    // The engine's score of a shift that ended came in (and went to the career).
    void shiftScored();
    void coachChanged();
    void lastHeardChanged();
    void heardCountChanged();
    void socketChanged();
    void socketURLChanged();
    void helloSentChanged();
    void beforeHelloChanged();
    void lastClaimChanged();
    void claimAfterSignInChanged();
    void reclaimingChanged();
    void engineDownChanged();
    void lastFailureChanged();
    void serverWarmingChanged();
    void nextSeqChanged();
    void alertsChanged();
    void focusRingChanged();
    void seatMarksChanged();
    void surfaceChanged();
    void surfaceInfoChanged();
    void surfaceSelectedChanged();
    void surfaceLoadingChanged();
    // One server message was applied (after all its members).
    void serverMessageHandled();
    // A fresh day was asked of the engine, starting at this minute of the day (9999: live),
    // from the lobby or from the scope's menu.
    void restarted(qint64 startMinuteOfDay);
    // The engine answered the numbered command or coordination message `seq`.
    void commandAnswered(qint64 seq, bool ok, const QString &reason);

private:
    // Takes the next sequence number.
    qint64 takeSeq();
    void queueBeforeHello(const QString &json);
    void installHooks();
    // Lifecycle parts and the decode queue (made at construction, ended first at destruction).
    void setUpLifecycle(SessionParts &parts);
    // After the give-up for an engine at "engineURL": the next connection, a while later.
    void scheduleReconnect(const EngineSocket *closed);
    void tearDownLifecycle();
    void handle(const ServerMessage &message);
    // A socket's frame: to the core's reader, one at a time, bare snapshots superseded.
    void receiveFrame(const QByteArray &bytes, const QPointer<EngineSocket> &from);
    void readNextFrame();
    void decodeNext();
    void handleHello(const ServerHello &hello);
    void handleSnapshot(const WorldSnapshot &snapshot);
    void handlePrewarm(const Prewarm &prewarm);
    void handleSeat(const SeatState &seat);
    void handleTransmission(const Transmission &transmission);
    void handleNotice(const Notice &notice);
    // The player's sectors are gone without a seat message (a stop, a reclaim given up).
    void leaveSeat();

    // Scope pictures: stores, notifying as their fields ask.
    void setAlerts(const ScopeAlerts &alerts);
    void setFocusRing(const std::optional<FocusRingInfo> &ring);
    void setSeatMarks(const SeatMarks &marks);
    void setSurface(std::shared_ptr<const SurfaceGeometry> surface);
    void setSurfaceInfo(const SurfaceFrameInfo &info);
    void setSurfaceLoading(const std::optional<QString> &icao);
    void fetchSurfaceFrame(const QString &icao, qint64 kind, quint64 ticket);
    void loadSurface(const QString &icao, const NMProjection &projection);
    // Landlines: the answer to a waiting request, when the line is one.
    std::optional<std::optional<QString>> sendLandlineReply(const QString &text, const std::optional<QString> &defaultTo);
    void sendReleaseRequest(const QString &callsign);
    // Spoken turn, after recognition.
    void finishHeard(const std::optional<QString> &heard, const std::optional<AircraftState> &selected,
                     const QString &field, const QList<AircraftState> &candidates, std::function<void()> done);

    // Stores `value`; notifies only when it differs ("skip" fields).
    template<typename T>
    void assignSkip(T &field, const T &value, void (EngineSession::*changed)())
    {
        if (field == value)
            return;
        field = value;
        emit(this->*changed)();
    }
    // Stores `value` and always notifies (large records).
    template<typename T>
    void assignAlways(T &field, const T &value, void (EngineSession::*changed)())
    {
        field = value;
        emit(this->*changed)();
    }

    // Field storage, in declaration order.
    EngineEndpoint m_endpoint = EngineEndpoint::thisMac;
    qint64 m_macRetries = 0;
    Phase m_phase;
    std::optional<ServerHello> m_hello;
    std::optional<qint64> m_logDay; // the start minute of the world the radio log's lines are of
    std::shared_ptr<const MapGeometry> m_map;
    QList<AircraftState> m_aircraft;
    double m_snapshotAt = 0;
    Glide::Starts m_glideFrom;
    double m_snapshotGap = 0.2;
    double m_worldTimeSec = 0;
    QList<SectorInfo> m_sectors;
    QList<OpenPosition> m_positions;
    QMap<QString, AirportWeather> m_airportWx;
    QStringList m_mySectorIds;
    QList<Transmission> m_radio;
    QList<Transmission> m_myRadio;
    std::optional<QString> m_lastMessage;
    double m_simSpeed = 1.0;
    double m_runSpeed = 1.0;
    std::optional<Catalog> m_catalog;
    double m_reliefUntilSec = 0;
    std::optional<double> m_mineSinceSec;
    bool m_vfrTraffic = true;
    bool m_worldFliesVFR = false;
    QSet<QString> m_checkedIn;
    Glide::Trails m_trails;
    double m_trailAt;
    CoreRuntime &m_core;
    RadioVoice *m_radioVoice = nullptr;
    PushToTalk *m_ptt = nullptr;
    ChartsModel *m_charts = nullptr;
    TowerModel *m_tower = nullptr;
    QList<double> m_surfacePreview;
    MissionController *m_missions = nullptr;
    QList<Rating> m_ratings;
    TrafficLevels m_trafficLevels;
    double m_shiftSec = 0;
    double m_lastShiftSec = 0;
    Account *m_account = nullptr;
    PremiumAI *m_premium = nullptr;
    QMap<QString, QString> m_coach;
    std::optional<Heard> m_lastHeard;
    qint64 m_heardCount = 0;
    QStringList m_talkCallsignForms; // the spoken callsigns the current turn's recognizer was given
    // A spoken line sent and not yet answered by the world: its number, its words, the seat,
    // its voice-log entry.
    struct SpokenSent
    {
        qint64 seq = 0;
        QString text;
        QStringList sectorIds;
        std::optional<QString> logId;
    };
    std::optional<SpokenSent> m_spokenSent;
    void spokenAnswered(qint64 seq, bool ok, const QString &reason);
    QPointer<EngineSocket> m_socket;
    std::optional<QUrl> m_socketURL;
    bool m_helloSent = false;
    QStringList m_beforeHello;
    std::optional<QString> m_lastClaim;
    std::optional<QString> m_claimAfterSignIn;
    // The token the live network's connection said hello with ("" for none).
    std::optional<QString> m_onlineToken;
    std::optional<QString> m_reclaiming;
    bool m_serverWarming = false;
    qint64 m_nextSeq = 1;

    SettingsStore *m_store = nullptr;
    AppSettings *m_appSettings = nullptr;
    ScheduleLibrary *m_schedules = nullptr;
    std::function<double()> m_wallNow;
    std::function<QDateTime()> m_calendarNow;
    std::function<void(std::chrono::milliseconds, QObject *, std::function<void()>)> m_schedule;

    // Coordination, spoken instructions and the scope pictures.
    Messages *m_messages = new Messages(this);
    ScopeAlerts m_alerts = ScopeAlerts::empty();
    SecondGate m_alertGate;
    std::optional<FocusRingInfo> m_focusRing;
    AnswerGuard m_focusRingGuard;
    SeatMarks m_seatMarks = SeatMarks::empty();
    QString m_seatMarksKey;
    AnswerGuard m_seatMarksGuard;
    std::shared_ptr<const SurfaceGeometry> m_surface;
    SurfaceFrameInfo m_surfaceInfo = SurfaceFrameInfo::empty();
    QString m_surfaceSelected;
    SecondGate m_surfaceGate;
    std::optional<QString> m_surfaceLoading;
    InFlight m_surfaceLoad;
    // The adjacency test of the player's area, kept while the map and the sectors stay.
    mutable std::optional<SectorAdjacency> m_adjacency;
    mutable std::shared_ptr<const MapGeometry> m_adjacencyMap;

    // Lifecycle.
    LocalServer *m_localServer = nullptr;
    XPlaneProbe *m_xplane = nullptr;
    QThreadPool *m_decodeQueue = nullptr;
    DecodeInbox m_decodeBacklog;
    bool m_decoding = false;
    // The frames of the socket m_framesFrom, filled on the thread that reads it.
    std::shared_ptr<FrameInbox> m_frames;
    QPointer<EngineSocket> m_framesFrom;
    bool m_frameAtCore = false;
    // Without a seat a picture a second is read: the lobby's counts and clock change no faster.
    // The newest waits in the inbox meanwhile; other messages pass it.
    static constexpr double lobbyPictureEverySec = 1.0;
    double m_pictureReadAt = -std::numeric_limits<double>::infinity();
    bool m_pictureWaiting = false;
    std::function<EngineSocket *(const QUrl &)> m_makeSocket;
    std::function<void()> m_uploadCareer;
    std::chrono::milliseconds m_restartDelay{1500};
    std::chrono::milliseconds m_reconnectEvery{30000};
    // Grows with every stop: an await that finds it changed belongs to an engine gone since.
    quint64 m_engineEpoch = 0;
    // The local engine is being started: its socket comes, so messages wait for its hello.
    bool m_socketComing = false;
    // A hello came and its seat has not yet: the next seat greets the connection.
    bool m_greetingSeatDue = false;
    // The start under way is the automatic restart after a close.
    bool m_restarting = false;
    std::optional<QString> m_engineDown;
    std::optional<QString> m_lastFailure;
    void setEngineDown(const std::optional<QString> &text);
    void setLastFailure(const std::optional<QString> &text);
};
