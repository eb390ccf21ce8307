/*
 * Builds the session with its parts and holds the setters through which its state changes. The
 * constructor takes each service, clock and part from SessionParts or a default, then sets up the
 * lifecycle and installs the mission and progress hooks. From then on a setter stores its value
 * first and signals afterwards, so a directly connected slot reads the new value before the setter
 * returns. Some setters also keep related state in step, such as the heard line when the seat
 * changes or the run speed when the world is paused.
 */
#include "engine/EngineSession.h"

#include <algorithm>

#include "protocol/ShownText.h"

#include "engine/Account.h"
#include "engine/AppSettings.h"
#include "engine/ChartsModel.h"
#include "engine/EngineSocket.h"
#include "engine/MissionController.h"
#include "engine/PremiumAI.h"
#include "engine/PushToTalk.h"
#include "engine/RadioVoice.h"
#include "engine/ScheduleLibrary.h"
#include "engine/SettingsStore.h"
#include "engine/TowerModel.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>

#include <cmath>
#include <limits>

namespace {

// Seconds since the first call, which starts the clock, so just the difference between two
// readings has a meaning. The nanoseconds are divided as a double to keep fractions: 2500000000
// gives 2.5.
double monotonicSeconds()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return double(clock.nsecsElapsed()) / 1e9;
}

// Builds an owned part from its factory, or the plain default.
template<typename T, typename Factory, typename... Args>
T *make(const Factory &factory, QObject *parent, Args &&...args)
{
    // The factory gets the arguments as lvalues, not forwarded, so they are still intact for the
    // default below when there is no factory or it returns null.
    T *part = factory ? factory(args...) : nullptr;
    if (!part)
        part = new T(std::forward<Args>(args)...);
    // The parent owns the part from here on and deletes it with its other children, whether it
    // came from a factory or not.
    part->setParent(parent);
    return part;
}

} // namespace

// The order matters: the store and the clocks come first because the later steps read them, and
// the parts must exist before the hooks are installed on them. Fields are set directly here, not
// through the setters, so construction sends no change signals for them.
EngineSession::EngineSession(CoreRuntime &core, SessionParts parts, QObject *parent)
    : QObject(parent)
    , m_trailAt(-std::numeric_limits<double>::infinity())
    , m_core(core)
{
    m_store = parts.store ? parts.store : &SettingsStore::instance();
    m_appSettings = parts.appSettings ? parts.appSettings : &AppSettings::shared();
    m_schedules = parts.schedules ? parts.schedules : &ScheduleLibrary::shared();
    // Needed before the first snapshot time is taken and before the charts and the tower are given
    // their clock, so that all of them count from the same start.
    m_wallNow = parts.wallNow ? std::move(parts.wallNow) : &monotonicSeconds;
    m_calendarNow = parts.calendarNow ? std::move(parts.calendarNow) : [] { return QDateTime::currentDateTime(); };
    m_schedule = parts.schedule ? std::move(parts.schedule)
                                : [](std::chrono::milliseconds delay, QObject *context, std::function<void()> work) {
                                      // The context ties the timer to its receiver: when that
                                      // object is destroyed first, Qt drops the work instead of
                                      // running it.
                                      QTimer::singleShot(delay, Qt::PreciseTimer, context, std::move(work));
                                  };

    // 1. Fields in declaration order (the rest have their initial values above).
    m_snapshotAt = m_wallNow();
    m_vfrTraffic = m_store->boolValue(QStringLiteral("vfrTraffic"), true);
    m_ptt = make<PushToTalk>(parts.pushToTalk, this);
    m_charts = make<ChartsModel>(parts.charts, this);
    m_tower = make<TowerModel>(parts.tower, this);
    m_charts->setClock(m_wallNow);
    m_tower->setClock(m_wallNow);
    m_missions = make<MissionController>(parts.missions, this, core);
    m_trafficLevels = TrafficLevels::builtIn();
    const QUrl server = EngineEndpoint::serverURL(m_store->stringValue(QStringLiteral("engineURL")));
    // Built without the make helper, because the default account also needs a purpose that the
    // factory isn't given.
    m_account = parts.account ? parts.account(server) : nullptr;
    if (!m_account)
        m_account = new Account(server, Account::Purpose::online);
    m_account->setParent(this);
    m_premium = make<PremiumAI>(parts.premium, this);

    // 3. The core and the radio voice over it.
    m_radioVoice = make<RadioVoice>(parts.radioVoice, this, core);
    m_radioVoice->useStore(*m_store);

    // 4.–6. Hooks, the radio settings, progress.
    setUpLifecycle(parts);
    installHooks();
}

// The owned parts are children and still exist while this body runs; the QObject destructor
// deletes them afterwards.
EngineSession::~EngineSession()
{
    // The core outlives the session; leave nothing behind that points here.
    tearDownLifecycle();
    m_core.onProgress = {};
}

void EngineSession::installHooks()
{
    // The hooks below are plain functions that Qt doesn't disconnect when the session goes, so
    // each checks this guarded pointer before using it. The signal connection further down needs
    // no such check, since it has the session as its context.
    const QPointer<EngineSession> self(this);
    m_missions->send = [self](const QString &action, const QString &missionId) {
        if (self)
            self->missionSend(action, missionId);
    };
    m_missions->canPlay = [self] { return self ? self->canPlay() : false; };
    m_missions->leaveToFreePlay = [self] {
        if (self)
            self->leaveToFreePlay();
    };
    // A mission goes with its seat, however the seat was lost; a start drops the old seat
    // before the mission's own arrives, so a mission setting up keeps going.
    connect(this, &EngineSession::mySectorIdsChanged, this, [this] {
        if (m_mySectorIds.isEmpty() && !m_missions->starting())
            m_missions->leaveWithSeat(false);
    });

    m_appSettings->applyRadio();

    m_core.onProgress = [self](qint64 done, qint64 total) {
        if (self)
            self->coreProgress(done, total);
    };
}

void EngineSession::coreProgress(qint64 done, qint64 total)
{
    // Progress counts just for the in-process core, and a late report must not take a live session
    // back to warming.
    if (m_endpoint != EngineEndpoint::onDevice || m_phase.is(Phase::Kind::live))
        return;
    // A repeated report sends no signal: 3 of 10 minutes twice in a row compares equal, while 4 of
    // 10 notifies again.
    setPhase(Phase::warming(done, total));
}

// ---- Field setters ----------------------------------------------------------------------

void EngineSession::setEndpoint(EngineEndpoint endpoint)
{
    if (m_endpoint == endpoint)
        return;
    m_endpoint = endpoint;
    emit endpointChanged();
}

void EngineSession::setMacRetries(qint64 retries) { assignSkip(m_macRetries, retries, &EngineSession::macRetriesChanged); }
void EngineSession::setPhase(const Phase &phase) { assignSkip(m_phase, phase, &EngineSession::phaseChanged); }
void EngineSession::setHello(const std::optional<ServerHello> &hello) { assignAlways(m_hello, hello, &EngineSession::helloChanged); }
void EngineSession::setMap(std::shared_ptr<const MapGeometry> map) { assignAlways(m_map, map, &EngineSession::mapChanged); }
void EngineSession::setAircraft(const QList<AircraftState> &aircraft)
{
    // Once the flag is set, the first test fails and later lists are no longer scanned. The flag
    // stays set even when a later list holds no VFR flight.
    if (!m_worldFliesVFR
        && std::any_of(aircraft.cbegin(), aircraft.cend(), [](const AircraftState &a) { return a.flightRules == u"VFR"; })) {
        m_worldFliesVFR = true;
        // Sent before the new list is stored, so a slot on this signal still reads the previous
        // aircraft.
        emit worldFliesVFRChanged();
    }
    assignAlways(m_aircraft, aircraft, &EngineSession::aircraftChanged);
}
void EngineSession::setSnapshotAt(double at) { assignSkip(m_snapshotAt, at, &EngineSession::snapshotAtChanged); }
void EngineSession::setGlideFrom(const Glide::Starts &starts) { assignAlways(m_glideFrom, starts, &EngineSession::glideFromChanged); }
void EngineSession::setSnapshotGap(double gap) { assignSkip(m_snapshotGap, gap, &EngineSession::snapshotGapChanged); }
void EngineSession::setWorldTimeSec(double sec) { assignSkip(m_worldTimeSec, sec, &EngineSession::worldTimeSecChanged); }
void EngineSession::setSectors(const QList<SectorInfo> &sectors) { assignAlways(m_sectors, sectors, &EngineSession::sectorsChanged); }
void EngineSession::setPositions(const QList<OpenPosition> &positions) { assignAlways(m_positions, positions, &EngineSession::positionsChanged); }
void EngineSession::setAirportWx(const QMap<QString, AirportWeather> &wx) { assignAlways(m_airportWx, wx, &EngineSession::airportWxChanged); }
void EngineSession::setMySectorIds(const QStringList &ids)
{
    // What was heard at one seat is no business of the next.
    if (ids != m_mySectorIds) {
        // Done before the new ids are stored, so the spoken line still waiting for an answer is
        // forgotten by the time the seat change is announced. The comparison above is by order
        // too: the same ids in another order count as a new seat.
        m_spokenSent.reset();
        // setLastHeard notifies on each call, so the test avoids a signal when there is nothing to
        // clear.
        if (m_lastHeard)
            setLastHeard(std::nullopt);
    }
    // An empty list announced here reaches the connection made in installHooks, which ends a
    // mission unless one is starting.
    assignSkip(m_mySectorIds, ids, &EngineSession::mySectorIdsChanged);
}
void EngineSession::setRadio(const QList<Transmission> &radio) { assignAlways(m_radio, radio, &EngineSession::radioChanged); }
void EngineSession::setMyRadio(const QList<Transmission> &radio) { assignAlways(m_myRadio, radio, &EngineSession::myRadioChanged); }
void EngineSession::setSimSpeedField(double speed)
{
    // Zero, negative and non-finite speeds leave the run speed alone. After 4 and then a pause at
    // 0, simSpeed is 0 and runSpeed is still 4, ready for resuming.
    if (std::isfinite(speed) && speed > 0)
        m_runSpeed = speed;
    assignSkip(m_simSpeed, speed, &EngineSession::simSpeedChanged);
}
void EngineSession::setCatalog(const std::optional<Catalog> &catalog) { assignAlways(m_catalog, catalog, &EngineSession::catalogChanged); }
void EngineSession::setReliefUntilSec(double sec) { assignSkip(m_reliefUntilSec, sec, &EngineSession::reliefUntilSecChanged); }
// No value and 0 are different here, so going from one to the other notifies.
void EngineSession::setMineSinceSec(std::optional<double> sec) { assignSkip(m_mineSinceSec, sec, &EngineSession::mineSinceSecChanged); }
void EngineSession::setVfrTrafficField(bool on) { assignSkip(m_vfrTraffic, on, &EngineSession::vfrTrafficChanged); }
void EngineSession::setCheckedIn(const QSet<QString> &callsigns) { assignSkip(m_checkedIn, callsigns, &EngineSession::checkedInChanged); }
void EngineSession::setTrails(const Glide::Trails &trails) { assignSkip(m_trails, trails, &EngineSession::trailsChanged); }
void EngineSession::setTrailAt(double at) { assignSkip(m_trailAt, at, &EngineSession::trailAtChanged); }
void EngineSession::setSurfacePreview(const QList<double> &path) { assignSkip(m_surfacePreview, path, &EngineSession::surfacePreviewChanged); }
void EngineSession::setRatings(const QList<Rating> &ratings) { assignSkip(m_ratings, ratings, &EngineSession::ratingsChanged); }
void EngineSession::setTrafficLevels(const TrafficLevels &levels) { assignAlways(m_trafficLevels, levels, &EngineSession::trafficLevelsChanged); }
void EngineSession::setShiftSec(double sec) { assignSkip(m_shiftSec, sec, &EngineSession::shiftSecChanged); }
void EngineSession::setLastShiftSec(double sec) { assignSkip(m_lastShiftSec, sec, &EngineSession::lastShiftSecChanged); }
void EngineSession::setCoach(const QMap<QString, QString> &coach) { assignSkip(m_coach, coach, &EngineSession::coachChanged); }
// Heard has no equality operator, so the comparing helper can't be used for it.
void EngineSession::setLastHeard(const std::optional<Heard> &heard) { assignAlways(m_lastHeard, heard, &EngineSession::lastHeardChanged); }
void EngineSession::setHeardCount(qint64 count) { assignSkip(m_heardCount, count, &EngineSession::heardCountChanged); }
void EngineSession::setSocketURL(const std::optional<QUrl> &url) { assignSkip(m_socketURL, url, &EngineSession::socketURLChanged); }
void EngineSession::setHelloSent(bool sent) { assignSkip(m_helloSent, sent, &EngineSession::helloSentChanged); }
void EngineSession::setBeforeHello(const QStringList &queue) { assignSkip(m_beforeHello, queue, &EngineSession::beforeHelloChanged); }
void EngineSession::setLastClaim(const std::optional<QString> &id) { assignSkip(m_lastClaim, id, &EngineSession::lastClaimChanged); }
void EngineSession::setClaimAfterSignIn(const std::optional<QString> &id) { assignSkip(m_claimAfterSignIn, id, &EngineSession::claimAfterSignInChanged); }
void EngineSession::setReclaiming(const std::optional<QString> &id) { assignSkip(m_reclaiming, id, &EngineSession::reclaimingChanged); }
void EngineSession::setEngineDown(const std::optional<QString> &text) { assignSkip(m_engineDown, text, &EngineSession::engineDownChanged); }
void EngineSession::setLastFailure(const std::optional<QString> &text) { assignSkip(m_lastFailure, text, &EngineSession::lastFailureChanged); }
void EngineSession::setServerWarming(bool warming) { assignSkip(m_serverWarming, warming, &EngineSession::serverWarmingChanged); }

void EngineSession::setSocket(EngineSocket *socket)
{
    // The member is a guarded pointer, so a socket already destroyed elsewhere reads as null and
    // isn't deleted twice.
    EngineSocket *old = m_socket;
    if (socket)
        socket->setParent(this);
    // Replaced before the old socket is let go, so code that still runs in its callbacks finds the
    // new one as current. Null just drops the current socket, and passing the same socket again
    // keeps it but still signals.
    m_socket = socket;
    // Deleted later: this often runs inside one of the old socket's own callbacks.
    if (old && old != socket)
        old->deleteLater();
    emit socketChanged();
}

void EngineSession::setLastMessage(const std::optional<QString> &message)
{
    // The line is shown as it is; engine texts of any length arrive here.
    const std::optional<QString> shown = message ? std::optional(ShownText::cut(*message)) : std::nullopt;
    assignSkip(m_lastMessage, shown, &EngineSession::lastMessageChanged);
    // Clearing starts no timer, so the expiry's own call back into this setter ends here.
    if (!shown)
        return;
    // Each text gets its own expiry; it clears only the text it was started for.
    const QString text = *shown;
    // The text compared later is the cut one, as stored, or a long message would never match and
    // would stay. With text A at 0 s and B at 4 s, the timer at 6 s finds B and leaves it, and B's
    // own timer clears it at 10 s.
    m_schedule(lastMessageLifetime, this, [this, text] {
        if (m_lastMessage == text)
            setLastMessage(std::nullopt);
    });
}

qint64 EngineSession::takeSeq()
{
    // Kept in a local because a slot on the signal below may itself take a number. The first call
    // returns 1 and leaves 2 as the next.
    const qint64 seq = m_nextSeq++;
    emit nextSeqChanged();
    return seq;
}
