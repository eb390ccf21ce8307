/*
 * Holds the state of the dock for one aircraft: the moves staged for it, the open tab, the typed
 * line, the error text and the engine's latest offers. Session signals lead to refresh(), which
 * compares a key of everything the engine's answer depends on and loads again when it differs.
 * Choices, suggested moves and surface items go through the staging methods, and transmit() or
 * submitLine() sends the result. Answers come back asynchronously, so loads carry a generation
 * number and typed lines a reading number. After takeDown() the object may live on until its
 * pending lines are settled, without touching the screen.
 */
#include "instructions/DockModel.h"

#include "engine/EngineSession.h"
#include "engine/LandlineNeighbours.h"
#include "instructions/CommandLine.h"
#include "instructions/DockHandOff.h"
#include "protocol/JsonText.h"
#include "protocol/TolerantJson.h"
#include "radar/ScopeInput.h"
#include "theme/ScopeTheme.h"

#include <QJsonArray>
#include <QLocale>
#include <QTimer>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcDock, "quillfield.dock")

using namespace Qt::StringLiterals;

namespace {

// Stands wherever a number is missing or unusable.
const QString kDash = u"—"_s;
// What a dropped answer hands back to the session instead of sending; never shown.
const QString kStaleValue = u"stale"_s;
// Engine numbers beyond this are no numbers to the dock (and never reach an integer cast).
constexpr double kAbsurdValue = 1e12;

// The shortest decimal text of the double, always with a fractional part (5000 → "5000.0").
QString keyNumber(double v)
{
    // The letters looked for below are those of an exponent, "nan" and "inf"; such texts are left
    // as they are, since a fraction added to them would make no number.
    QString s = QString::number(v, 'g', QLocale::FloatingPointShortest);
    if (!s.contains(u'.') && !s.contains(u'e') && !s.contains(u'n') && !s.contains(u'i'))
        s += ".0"_L1;
    return s;
}

qint64 nearestThousand(qint64 feet)
{
    // Halves go away from zero: 4,500 becomes 5,000 and 4,499 becomes 4,000.
    return qint64(std::round(double(feet) / 1000.0)) * 1000;
}

QString threeDigits(qint64 v)
{
    return QString::asprintf("%03lld", static_cast<long long>(v));
}

} // namespace

QString DockModel::rawValue(Tab tab)
{
    switch (tab) {
    case Tab::alt: return u"alt"_s;
    case Tab::spd: return u"spd"_s;
    case Tab::route: return u"route"_s;
    case Tab::app: return u"app"_s;
    }
    return {};
}

std::optional<DockModel::Tab> DockModel::tabFromRaw(const QString &raw)
{
    // Goes through rawValue(), so the two directions cannot disagree. A tab added to the enum must
    // also be added to this list, or its text is not recognised.
    for (Tab t : {Tab::alt, Tab::spd, Tab::route, Tab::app}) {
        if (rawValue(t) == raw)
            return t;
    }
    return std::nullopt;
}

const QList<qint64> &DockModel::speedChoices()
{
    static const QList<qint64> speeds{160, 180, 190, 210, 230, 250, 280};
    return speeds;
}

// Cuts toward zero, so 249.9 gives 249. The range check has to come before the cast, because
// casting a NaN or a double too large for the integer is undefined behaviour.
std::optional<qint64> DockModel::whole(double v)
{
    if (!std::isfinite(v) || std::fabs(v) >= kAbsurdValue)
        return std::nullopt;
    return qint64(std::trunc(v));
}

std::optional<qint64> DockModel::rounded(double v)
{
    if (!std::isfinite(v) || std::fabs(v) >= kAbsurdValue)
        return std::nullopt;
    return qint64(std::round(v)); // halves away from zero
}

DockModel::DockModel(EngineSession *session, ScopeInput *input, const AircraftState &aircraft, QObject *parent)
    : QObject(parent), m_session(session), m_input(input), m_aircraft(aircraft)
{
    // Set directly rather than through checkBody(), so the starting body raises no change signal.
    // The first load is not started here: m_key stays empty until refresh() runs.
    m_body = body();
    connect(session, &EngineSession::aircraftChanged, this, &DockModel::refresh);
    // Whether the aircraft can be instructed, and what the load depends on, change with these.
    for (auto changed : {&EngineSession::worldTimeSecChanged, &EngineSession::reliefUntilSecChanged,
                         &EngineSession::mySectorIdsChanged, &EngineSession::vfrTrafficChanged,
                         &EngineSession::catalogChanged, &EngineSession::coachChanged,
                         &EngineSession::checkedInChanged, &EngineSession::positionsChanged}) {
        // These signals may come without any change for this aircraft, the clock above all. The
        // key comparison keeps them from asking the core again each time; the body is checked
        // first because it must follow even when nothing is reloaded.
        connect(session, changed, this, [this] {
            checkBody();
            if (reloadKey() != m_key)
                refresh();
        });
    }
    // Without an input the model keeps the typed text itself, and the clear and command line
    // signals have no source.
    if (input) {
        connect(input, &ScopeInput::typedChanged, this, &DockModel::lineTextChanged);
        connect(input, &ScopeInput::clearTickChanged, this, [this] {
            setStaged({});
            setTab(std::nullopt);
            setError(std::nullopt);
        });
        // While the dock carries the typed line, a failure of the command line (a line it read
        // before the dock opened) shows here: its own error line is hidden.
        connect(CommandLine::of(session, input), &CommandLine::errorShown, this,
                [this](const std::optional<QString> &error) {
                    if (!m_takenDown && canInstruct())
                        setError(error);
                });
    }
}

// Nothing of the screen is cleared here: a dock taken down has done that in takeDown(), and a
// later destruction must not wipe what the next dock has shown meanwhile.
DockModel::~DockModel() = default;

// Takes over the aircraft's newest state by id and reloads if the key changed. Returns whether the
// aircraft is still in the session's list.
bool DockModel::refresh()
{
    if (!m_session || m_takenDown)
        return false;
    bool found = false;
    for (const AircraftState &a : m_session->aircraft()) {
        if (a.id == m_aircraft.id) {
            m_aircraft = a;
            found = true;
            break;
        }
    }
    // An aircraft that has left the list keeps its last state on show. On the first call, with the
    // key still empty, the state given to the constructor is good enough to load with.
    if (!found && !m_key.isEmpty())
        return false;
    if (found)
        emit aircraftChanged();
    checkBody();
    const QString key = reloadKey();
    if (key != m_key) {
        // Stored before the load starts, so a further signal with unchanged state does not start a
        // second one.
        m_key = key;
        loadInfo();
    }
    return found;
}

// Joins the facts that decide what the engine would answer, so that equal keys mean no new
// question is needed. Position, actual altitude and actual speed are left out: they change all the
// time in flight and would cause a load on every update. A new fact the answer depends on has to
// be added here, or the dock keeps showing the old answer.
QString DockModel::reloadKey() const
{
    if (!m_session)
        return {};
    const EngineSession &s = *m_session;
    const AircraftState &a = m_aircraft;
    const auto tf = [](bool b) { return b ? u"true"_s : u"false"_s; };
    // Steps of five seconds: 10 and 14 seconds overdue both give 2, and 15 gives 3. A growing
    // delay so causes a new load every five seconds rather than with every update. A value that is
    // no usable number leaves the part empty.
    const auto overdue = whole(a.overdueSec / 5.0);
    QString staged;
    for (const InstructionRules::Staged &st : m_staged)
        staged += st.json;
    const QStringList parts{a.id,
                            tf(InstructionRules::canInstruct(s, a)),
                            a.handoffState,
                            a.handoffTo,
                            tf(a.handoffDue),
                            overdue ? QString::number(*overdue) : QString(),
                            keyNumber(a.assignedAltFt),
                            keyNumber(a.assignedKts),
                            a.approachRunway,
                            s.coach().value(a.callsign),
                            InstructionRules::waitingFlow(s, a).value_or(QString()),
                            staged,
                            a.phase,
                            a.phaseLabel,
                            a.runway,
                            a.stand,
                            a.releaseState,
                            a.procedureLabel};
    return parts.join(u'|');
}

// Starts a new load and makes the answers to earlier ones stale by raising the generation. At a
// field seat the surface line is asked for first and the dock question follows from its answer; at
// other seats the dock question goes out at once.
void DockModel::loadInfo()
{
    if (!m_session)
        return;
    const quint64 generation = ++m_generation;
    ++m_loads;
    if (m_session->seatField()) {
        QPointer<DockModel> self(this);
        const QString id = m_aircraft.id;
        // Checked again when the surface step ends, since the dock may by then be destroyed, taken
        // down or busy with a newer load. The raw `self` access is valid only behind the pointer
        // test that comes first.
        auto next = [self, generation, id] {
            if (self && self->live(id) && generation == self->m_generation)
                self->fetch(generation);
        };
        // A step set from outside replaces the core call. It must run the function it is given, or
        // the dock question is not asked.
        if (m_surfaceStep)
            m_surfaceStep(*this, std::move(next));
        else
            loadSurfaceLine(std::move(next));
        return;
    }
    fetch(generation);
}

QString DockModel::surfaceArgument() const
{
    QList<QJsonObject> staged;
    for (const InstructionRules::Staged &st : m_staged)
        staged.append(InstructionRules::parseJSONObject(st.json));
    return DockInfo::surfaceArguments(*m_session, m_aircraft, staged);
}

void DockModel::loadSurfaceLine(std::function<void()> next)
{
    const auto seat = m_session->seatField();
    // Without a seat there is no surface question, but the load still has to go on.
    if (!seat) {
        next();
        return;
    }
    const quint64 generation = m_generation;
    const QString id = m_aircraft.id;
    m_session->core().callAsync(
        CoreCall::surfaceDock, {m_aircraft.callsign, seat->first, surfaceArgument()}, this,
        [this, generation, id, next = std::move(next)](CoreAnswer answer) {
            // Returns without calling next(): the newer load that raised the generation brings its
            // own dock question.
            if (!live(id) || generation != m_generation) {
                qCDebug(lcDock) << "dropping a stale surface line for" << id;
                return;
            }
            // No answer keeps the line; one that does not read removes it.
            if (answer) {
                auto line = SurfaceDockLine::fromJson(answer->toUtf8());
                if (!line)
                    qCDebug(lcDock) << "surface line unreadable:" << line.error();
                std::optional<SurfaceDockLine> now = line ? std::optional(*line) : std::nullopt;
                // Signals a real change only, so views are not rebuilt for an identical line. The
                // previews are synced either way, because the taxi path may come from an item of
                // this line.
                if (now != m_surfaceLine) {
                    m_surfaceLine = std::move(now);
                    emit surfaceLineChanged();
                }
                syncPreviews();
            }
            // Runs after a failed or unreadable answer too, so trouble with the surface line does
            // not hold up the dock information.
            next();
        });
}

void DockModel::fetch(quint64 generation)
{
    QList<QJsonObject> staged;
    for (const InstructionRules::Staged &s : m_staged)
        staged.append(InstructionRules::parseJSONObject(s.json));
    const QString id = m_aircraft.id;
    // The staged list as it was when asked. It is stored with the answer, and chipLabels() and
    // readback() compare it with the current list before they use texts that belong to it.
    const QStringList askedFor = stagedJson();
    DockInfo::fetch(*m_session, m_aircraft, staged, InstructionRules::waitingFlow(*m_session, m_aircraft),
                    InstructionRules::sectorLabel(*m_session, m_aircraft), this,
                    [this, generation, id, askedFor](std::optional<DockInfo> info) {
                        // An answer for another aircraft, a dock taken down, or a load replaced
                        // since: a newer answer is on its way (the core answers in order).
                        if (!live(id) || generation != m_generation) {
                            qCDebug(lcDock) << "dropping a stale dock answer for" << id;
                            return;
                        }
                        if (!info)
                            return; // the last info stays
                        // The information and the list it answers change together. Replacing one
                        // without the other would pair chip texts with the wrong moves.
                        m_info = std::move(info);
                        m_infoFor = askedFor;
                        checkBody();
                        emit infoChanged();
                    });
}

// Ends the dock's hold on the screen; a second call does nothing. The previews go first and the
// flag is set after them, so that later calls of syncPreviews() cannot draw them again. The raised
// generation makes the answers to running loads stale. The staged moves stay in the model, because
// a line still being read goes out together with them.
void DockModel::takeDown()
{
    if (m_takenDown)
        return;
    clearPreviews();
    if (m_input)
        m_input->dockStaged = false;
    m_takenDown = true;
    ++m_generation;
    // Return was pressed for this aircraft: a line still being read goes on without the dock,
    // so the model outlives it (held by the session) until the reading ends or is given up.
    if (m_readings.count() > 0 && m_session && parent()) {
        // Moves ownership to the session, as the old parent would otherwise destroy the model
        // along with the dock. A model without a parent is left to whoever owns it.
        setParent(m_session);
        m_outlivesDock = true;
        // The latest end of this afterlife. finishReading() may delete the model sooner, and since
        // the model is the timer's context, the timer then does not fire.
        QTimer::singleShot(std::chrono::milliseconds(qint64(LineReadings::limitSec * 1000)), this, [this] {
            // Lines the core never answered did not go: the player is told where they look.
            for (const QString &line : m_readings.lines())
                lineFailed(line, LineReadings::tookTooLong());
            deleteLater();
        });
    }
}

// Decides whether an answer for a typed line may still act. A current reading may; an overdue one
// is reported and closed here; one already closed is ignored without a word, so a line is not
// reported twice. Callers must return at once on false, because the model may already be marked
// for deletion.
bool DockModel::answerCounts(quint64 reading, const QString &line)
{
    if (!m_session)
        return false;
    switch (m_readings.answer(reading, m_session->wallNow())) {
    case LineReadings::Standing::current:
        return true;
    case LineReadings::Standing::overdue:
        // Return may have sent the line again by now, so the late answer sends nothing; the line
        // stays for that.
        lineFailed(line, LineReadings::tookTooLong());
        finishReading(reading);
        return false;
    case LineReadings::Standing::gone:
        break;
    }
    return false;
}

bool DockModel::readsLine(const QString &line)
{
    return m_session && m_readings.isReading(line, m_session->wallNow());
}

// Closes a reading. For a model that outlived its dock the last one closed also ends the model.
// The deletion is deferred to the event loop, so the callback that called this can still finish,
// but it should be the last step there.
void DockModel::finishReading(quint64 reading)
{
    m_readings.finish(reading);
    if (m_outlivesDock && m_readings.count() == 0)
        deleteLater();
}

void DockModel::lineFailed(const QString &line, const QString &message)
{
    if (!m_takenDown) {
        // Shown only while the line box still holds that line. Someone who has typed something
        // else since would take the message to be about the new text.
        if (LineReadings::stillHolds(lineText(), line))
            setError(message);
        return;
    }
    // The dock is gone: the player hears of it where they look now, the command bar or the
    // dock that took this one's place.
    if (m_session && m_input)
        CommandLine::of(m_session, m_input)->tellFailure(line, message);
}

// Sends a typed line's moves together with what was staged. A dock on screen goes through the
// normal staging and transmit() path, which also resets the tab, the error and the previews.
void DockModel::sendWithLine(const QList<QJsonObject> &moves)
{
    if (!m_takenDown) {
        stageMove(moves);
        transmit();
        return;
    }
    // The screen belongs to another dock now: nothing shown is touched.
    m_staged = withMoves(m_staged, moves);
    // Writes m_staged directly instead of through setStaged(): that would change the shared staged
    // flag of the input, which may now describe the next dock.
    if (m_session)
        m_session->sendInstruction(instructionsOf(m_staged), m_aircraft);
    m_staged.clear();
}

// ---- What it shows ----------------------------------------------------------------------

bool DockModel::canInstruct() const
{
    return m_session && InstructionRules::canInstruct(*m_session, m_aircraft);
}

bool DockModel::isMine() const
{
    return m_session && m_session->isMine(m_aircraft);
}

// An aircraft that cannot be instructed shows its status at any seat. Past that test m_session is
// known to be set, because canInstruct() is false without one.
DockModel::Body DockModel::body() const
{
    if (!canInstruct())
        return Body::status;
    return m_session->seatField() ? Body::surface : Body::radar;
}

void DockModel::checkBody()
{
    const Body now = body();
    if (now == m_body)
        return;
    m_body = now;
    emit bodyChanged();
}

// Arrival means bound for one of the player's own fields, or called inbound by the engine. Until
// the first answer arrives, the destination alone decides.
bool DockModel::isArrival() const
{
    if (!m_session)
        return false;
    if (m_session->myFields().contains(m_aircraft.destination))
        return true;
    return m_info && m_info->inbound;
}

// One enroute sector among the player's is enough. The inner break ends the search for one id and
// lets the outer loop go on with the next, and an id without a matching sector is passed over.
bool DockModel::centerSeat() const
{
    if (!m_session)
        return false;
    for (const QString &id : m_session->mySectorIds()) {
        for (const SectorInfo &s : m_session->sectors()) {
            if (s.id == id) {
                if (s.kind == "enroute"_L1)
                    return true;
                break;
            }
        }
    }
    return false;
}

QString DockModel::routeLine() const
{
    const AircraftState &a = m_aircraft;
    QString line;
    // The spoken form is put in front only when it adds something. decode() fills in the plain
    // callsign when the engine sends none, so that case gives no doubled text.
    if (m_info && m_info->spokenCallsign != a.callsign)
        line = m_info->spokenCallsign + u" · "_s;
    line += a.type + u" · "_s + (a.origin.isEmpty() ? u"?"_s : a.origin) + u" → "_s
        + (a.destination.isEmpty() ? u"?"_s : a.destination);
    return line;
}

// Converts a true heading to the magnetic one by the map's variation near the aircraft, in the
// range 1 to 360. Without a map there is no variation to apply, and the true heading is returned
// with its fraction cut and its range unchanged.
std::optional<qint64> DockModel::shownHeading(double trueHeading) const
{
    const auto map = m_session ? m_session->map() : nullptr;
    if (!map)
        return whole(trueHeading);
    const double variation = map->magvarNear(map->projection.point(m_aircraft.lat, m_aircraft.lon));
    const auto h = rounded(trueHeading - variation);
    if (!h)
        return std::nullopt;
    // The remainder keeps the sign in C++. True 5 with a variation of 12 gives -7, which becomes
    // 353; an exact 0 becomes 360.
    qint64 m = *h % 360;
    if (m <= 0)
        m += 360;
    return m;
}

DockModel::NowLine DockModel::nowLine() const
{
    NowLine n{kDash, kDash, kDash};
    // Rounds to full hundreds of feet before labelling: 12,349 ft gives 123 and so 12,300.
    // Readings that are no usable numbers keep the dash set above.
    if (const auto hundreds = rounded(m_aircraft.altFt / 100.0))
        n.altitude = InstructionRules::altitudeLabel(*hundreds * 100);
    if (const auto kts = rounded(m_aircraft.iasKts))
        n.speed = QString::asprintf("%lld", static_cast<long long>(*kts)) + u" kt"_s;
    if (const auto h = shownHeading())
        n.heading = threeDigits(*h) + u"°"_s;
    return n;
}

// Builds the rows from the aircraft's own state, not from what is staged. A set phase means the
// aircraft is on the ground, and that branch returns early with its own rows.
QList<DockModel::StripRow> DockModel::stripRows() const
{
    const AircraftState &a = m_aircraft;
    QList<StripRow> rows;

    // On the ground no altitude or speed is assigned: what applies there is where it stands and
    // where it goes.
    if (!a.phase.isEmpty()) {
        rows.append({u"NOW"_s, a.phaseLabel.isEmpty() ? a.phase : a.phaseLabel, ScopeTheme::text});
        if (!a.crossRunway.isEmpty())
            rows.append({u"HOLD SHORT"_s, a.crossRunway, ScopeTheme::caution});
        if (!a.runway.isEmpty())
            rows.append({u"RWY"_s, a.runway, ScopeTheme::text});
        if (!a.stand.isEmpty())
            rows.append({u"STAND"_s, a.stand, ScopeTheme::text});
        return rows;
    }

    StripRow alt{u"ALT"_s, kDash, ScopeTheme::textMuted};
    if (a.assignedAltFt > 0) {
        if (const auto hundreds = rounded(a.assignedAltFt / 100.0)) {
            alt.value = InstructionRules::altitudeLabel(*hundreds * 100);
            alt.colour = ScopeTheme::text;
            if (std::isfinite(a.altFt)) {
                // The arrow appears only beyond 200 ft of difference, so small deviations around
                // the assigned level do not make it flicker. Assigned 12,000 at 11,700 shows the
                // up arrow; at 11,800 there is none.
                if (a.assignedAltFt - a.altFt > 200)
                    alt.value += u" ↑"_s;
                else if (a.assignedAltFt - a.altFt < -200)
                    alt.value += u" ↓"_s;
            }
        }
    }
    rows.append(alt);

    // The assigned heading is shown as magnetic, which needs the map. Without one the row falls
    // back to the route text instead of showing a true heading as if it were magnetic.
    if (a.assignedHdgDeg > 0 && m_session && m_session->map()) {
        const auto h = shownHeading(a.assignedHdgDeg);
        rows.append({u"HDG"_s, h ? threeDigits(*h) : kDash, ScopeTheme::text});
    } else {
        rows.append({u"ROUTE"_s, a.procedureLabel.isEmpty() ? u"own nav"_s : a.procedureLabel, ScopeTheme::text});
    }

    if (a.assignedKts > 0)
        rows.append({u"SPD"_s, [&] {
                         const auto k = whole(a.assignedKts);
                         return k ? QString::number(*k) + u" kt"_s : kDash;
                     }(),
                     ScopeTheme::text});
    else
        rows.append({u"SPD"_s, u"own"_s, ScopeTheme::textDim});

    if (!a.approachRunway.isEmpty())
        rows.append({u"APP"_s, u"Cleared "_s + a.approachRunway, ScopeTheme::good});
    if (a.staSec > 0 && m_session)
        rows.append({u"LANDS"_s, a.staRunway + u' ' + (std::isfinite(a.staSec) ? m_session->zuluText(false, a.staSec) : kDash),
                     ScopeTheme::text});
    if (!a.coordination.isEmpty() && m_session)
        rows.append({u"☎"_s,
                     a.coordination + u" · "_s + abbreviateFacilityName(m_session->labelForSector(a.coordinationWith)),
                     ScopeTheme::caution});
    return rows;
}

// Each face shows the staged value if there is one, else the assigned one. Altitude falls back
// further to the present altitude, speed to "own" and route to an empty text.
QList<DockModel::TabFace> DockModel::tabFaces() const
{
    const AircraftState &a = m_aircraft;
    QList<TabFace> faces;

    const auto stagedFeet = stagedWhole(u"altitude"_s, u"feet"_s);
    const auto feet = stagedFeet ? stagedFeet : (a.assignedAltFt > 0 ? whole(a.assignedAltFt) : whole(a.altFt));
    // Altitude in hundreds of feet with three digits: 12,000 becomes 120 and 4,500 becomes 045.
    faces.append({Tab::alt, u"Alt"_s, feet ? threeDigits(*feet / 100) : kDash, stagedFeet.has_value()});

    const auto stagedKnots = stagedWhole(u"speed"_s, u"knots"_s);
    QString speed = u"own"_s;
    if (stagedKnots)
        speed = QString::number(*stagedKnots);
    else if (a.assignedKts > 0)
        speed = whole(a.assignedKts) ? QString::number(*whole(a.assignedKts)) : kDash;
    const auto inGroup = [this](const char *group) {
        return std::any_of(m_staged.cbegin(), m_staged.cend(), [group](const InstructionRules::Staged &s) {
            return InstructionRules::moveGroup(s.kind) == QLatin1StringView(group);
        });
    };
    faces.append({Tab::spd, u"Spd"_s, speed, inGroup("spd")});

    QString route;
    const auto fix = stagedValue(u"direct"_s, u"fix"_s);
    if (fix && fix->isString()) {
        route = fix->toString();
    } else if (a.assignedHdgDeg > 0) {
        // Reads the heading from the strip's own row, so the tab and the strip show the same
        // figure. Where the strip has no such row, as without a map, the face stays empty.
        for (const StripRow &row : stripRows()) {
            if (row.label == "HDG"_L1)
                route = row.value;
        }
    }
    faces.append({Tab::route, u"Route"_s, route, inGroup("nav")});

    const bool arrival = isArrival();
    const bool appLit = hasStaged(u"approach"_s) || hasStaged(u"descendVia"_s) || hasStaged(u"climbVia"_s);
    faces.append({Tab::app, arrival ? u"Approach"_s : u"Departure"_s,
                  arrival && !a.approachRunway.isEmpty() ? u"✓"_s + a.approachRunway : QString(), appLit});
    return faces;
}

// Gives nine levels 1,000 ft apart, starting 4,000 ft below the centre where the limits allow. No
// centre, or for a seat that is not a center no usable altitude, gives an empty list.
QList<qint64> DockModel::altitudeChoices(std::optional<qint64> centre, std::optional<double> altFt, bool center)
{
    if (!centre)
        return {};
    qint64 cap = 33000;
    if (!center) {
        if (!altFt || !whole(*altFt))
            return {};
        const qint64 up = qint64(std::ceil(*altFt / 1000.0)) * 1000;
        // The cap limits the first level; the last is 8,000 ft above it. At 5,200 ft the cap is
        // 17,000 - 8,000 = 9,000 and the list can reach 17,000. At 20,500 ft it is 21,000 - 8,000
        // = 13,000, so the list can still reach an aircraft above 17,000 ft. For a center the
        // fixed cap lets it end at 41,000.
        cap = std::max<qint64>(up, 17000) - 8000;
    }
    qint64 start = nearestThousand(*centre) - 4000;
    if (start > cap)
        start = cap;
    // Applied after the cap. A centre of 5,000 would start at 1,000; it starts at 2,000 instead,
    // and the list runs to 10,000.
    if (start < 2000)
        start = 2000;
    QList<qint64> out;
    for (int i = 0; i <= 8; ++i)
        out.append(start + 1000 * i);
    return out;
}

// Adds the turn and rounds to the nearest 5 degrees, in the range 5 to 360.
qint64 DockModel::turnHeading(qint64 base, qint64 delta)
{
    // The second remainder brings negative sums back into range: 10 - 20 gives -10 and then 350.
    const qint64 m = (((base + delta) % 360) + 360) % 360;
    // Adding 2 before cutting to a multiple of 5 rounds to the nearest. 357 + 20 gives 17, and 19
    // - 4 is 15; a sum of 18 gives 20 - 0, so 20. North comes out as 0 or 360 and is written 360.
    qint64 d = (m + 2) - ((m + 2) % 5);
    if (d == 0 || d == 360)
        d = 360;
    return d;
}

// Lists the buttons of one tab, each with its label, whether it is staged, whether it is already
// assigned, and the instruction a press stages. An unset value compares unequal to every number,
// so missing values mark no button.
QList<DockModel::Choice> DockModel::choices(Tab tab) const
{
    const AircraftState &a = m_aircraft;
    QList<Choice> out;
    switch (tab) {
    case Tab::alt: {
        const auto stagedFeet = stagedWhole(u"altitude"_s, u"feet"_s);
        // The list is centred on the staged altitude, else the assigned one, else the present one
        // to the nearest 1,000 ft. After a press it therefore centres on the chosen level.
        std::optional<qint64> centre = stagedFeet;
        if (!centre)
            centre = a.assignedAltFt > 0 ? whole(a.assignedAltFt) : [&]() -> std::optional<qint64> {
                const auto f = rounded(a.altFt);
                return f ? std::optional(nearestThousand(*f)) : std::nullopt;
            }();
        const auto assigned = a.assignedAltFt > 0 ? whole(a.assignedAltFt) : std::nullopt;
        QList<qint64> levels = altitudeChoices(centre, a.altFt, centerSeat());
        // Only what this seat can give and the aircraft can fly.
        if (m_info && m_info->levels)
            levels = m_info->levels->fit(levels);
        for (qint64 n : levels)
            out.append({InstructionRules::altitudeLabel(n), stagedFeet == n, assigned == n,
                        QJsonObject{{"kind"_L1, u"altitude"_s}, {"feet"_L1, n}}, std::nullopt});
        break;
    }
    case Tab::spd: {
        const auto stagedKnots = stagedWhole(u"speed"_s, u"knots"_s);
        // An unassigned speed of 0 matches none of the choices, so no button is marked for it.
        const auto assigned = whole(a.assignedKts);
        for (qint64 n : speedChoices())
            out.append({QString::number(n), stagedKnots == n, assigned == n,
                        QJsonObject{{"kind"_L1, u"speed"_s}, {"knots"_L1, n}}, std::nullopt});
        out.append({u"Own speed"_s, hasStaged(u"cancel"_s), false,
                    QJsonObject{{"kind"_L1, u"cancel"_s}, {"what"_L1, u"speed"_s}}, std::nullopt});
        break;
    }
    case Tab::route: {
        // Turns build on the staged heading, so presses add up: from a staged 090, two presses to
        // the right give 110 and then 130. Without a staged heading they start from the present
        // one.
        auto base = stagedWhole(u"heading"_s, u"degrees"_s);
        if (!base)
            base = shownHeading();
        const auto turn = [&base](qint64 delta) {
            // No heading to turn from gives an empty move. The button is still listed, and
            // pressChoice() ignores it.
            if (!base)
                return QJsonObject();
            return QJsonObject{{"kind"_L1, u"heading"_s},
                               {"degrees"_L1, turnHeading(*base, delta)},
                               {"turn"_L1, delta < 0 ? u"left"_s : u"right"_s}};
        };
        out.append({u"◀ 20°"_s, false, false, turn(-20), std::nullopt});
        out.append({u"20° ▶"_s, false, false, turn(20), std::nullopt});
        out.append({u"Resume route"_s, hasStaged(u"resumeOwnNav"_s), false, QJsonObject{{"kind"_L1, u"resumeOwnNav"_s}},
                    std::nullopt});
        break;
    }
    case Tab::app: {
        // A departure has the climb as its single choice here; the approaches are for arrivals.
        if (!isArrival()) {
            out.append({u"Climb via SID"_s, hasStaged(u"climbVia"_s), false, QJsonObject{{"kind"_L1, u"climbVia"_s}},
                        std::nullopt});
            break;
        }
        const auto runway = stagedValue(u"approach"_s, u"runway"_s);
        const auto type = stagedValue(u"approach"_s, u"type"_s);
        if (m_info) {
            for (const DockInfo::Approach &ap : m_info->approaches) {
                // The staged mark needs both runway and type to match, as one runway can have
                // several approaches. The assigned mark goes by runway alone, so approaches to the
                // same runway share it.
                const bool filled = runway && type && runway->isString() && type->isString()
                    && runway->toString() == ap.runway && type->toString() == ap.type;
                out.append({ap.label, filled, a.approachRunway == ap.runway,
                            QJsonObject{{"kind"_L1, u"approach"_s}, {"runway"_L1, ap.runway}, {"type"_L1, ap.type}}, ap});
            }
        }
        out.append({u"Descend via"_s, hasStaged(u"descendVia"_s), false, QJsonObject{{"kind"_L1, u"descendVia"_s}},
                    std::nullopt});
        break;
    }
    }
    return out;
}

QStringList DockModel::stagedJson() const
{
    QStringList out;
    out.reserve(m_staged.size());
    for (const InstructionRules::Staged &s : m_staged)
        out.append(s.json);
    return out;
}

QStringList DockModel::chipLabels() const
{
    // Chip texts are by position: they name the right moves only for the list they answer.
    const bool answers = m_info && m_infoFor == stagedJson();
    QStringList out;
    // Falls back to the move's kind while the answer for this list is still on its way, or when
    // the engine sent fewer texts than there are moves.
    for (qsizetype i = 0; i < m_staged.size(); ++i)
        out.append(answers && i < m_info->chips.size() ? m_info->chips.at(i) : m_staged.at(i).kind);
    return out;
}

// Empty until the answer for exactly the present staged list is in, so an old read-back is not
// shown beside newly staged moves.
QString DockModel::readback() const
{
    return m_info && m_infoFor == stagedJson() ? m_info->spoken : QString();
}

// ---- Tabs --------------------------------------------------------------------------------

void DockModel::toggleTab(Tab tab)
{
    setTab(m_tab == tab ? std::nullopt : std::optional(tab));
}

void DockModel::setTab(const std::optional<Tab> &tab)
{
    if (m_tab == tab)
        return;
    m_tab = tab;
    emit tabChanged();
}

// ---- Staging -----------------------------------------------------------------------------

void DockModel::setStaged(const QList<InstructionRules::Staged> &staged)
{
    // Equal lists end here, which spares the previews, the signal and another question to the
    // core.
    if (m_staged == staged)
        return;
    m_staged = staged;
    // Tells the shared input whether this dock has something staged, before listeners hear of the
    // change.
    if (m_input)
        m_input->dockStaged = !m_staged.isEmpty();
    syncPreviews();
    emit stagedChanged();
    // The staged moves are part of what the engine is asked about.
    const QString key = reloadKey();
    if (key != m_key && !m_takenDown) {
        m_key = key;
        loadInfo();
    }
}

void DockModel::stageMove(const QList<QJsonObject> &moves)
{
    stageOnto(m_staged, moves);
}

// Returns the list with the moves added, where a new move replaces those of its own group and goes
// to the end. Altitude 5,000 and speed 210 with a new altitude 7,000 give speed 210, altitude
// 7,000. The rule also holds within `moves`: of two from one group the later stays. It works on a
// copy, so m_staged changes only when the caller stores the result.
QList<InstructionRules::Staged> DockModel::withMoves(QList<InstructionRules::Staged> list, const QList<QJsonObject> &moves)
{
    for (const QJsonObject &m : moves) {
        const InstructionRules::Staged s = InstructionRules::makeStaged(m);
        const QString group = InstructionRules::moveGroup(s.kind);
        list.removeIf([&group](const InstructionRules::Staged &e) { return InstructionRules::moveGroup(e.kind) == group; });
        list.append(s);
    }
    return list;
}

// Takes the base list as an argument so that a caller can first remove moves from it and still
// cause a single change signal. Staging something also clears the error, which belonged to an
// earlier attempt.
void DockModel::stageOnto(QList<InstructionRules::Staged> list, const QList<QJsonObject> &moves)
{
    setStaged(withMoves(std::move(list), moves));
    setError(std::nullopt);
}

void DockModel::pressChoice(const Choice &choice)
{
    if (choice.move.isEmpty())
        return;
    if (choice.approach) {
        // Holds share the approach's nav group with headings, which stay: only holds go.
        QList<InstructionRules::Staged> list = m_staged;
        list.removeIf([](const InstructionRules::Staged &s) { return s.kind == "hold"_L1; });
        stageOnto(list, {choice.move});
        return;
    }
    stageMove({choice.move});
}

void DockModel::unstage(qsizetype index)
{
    // A press may come for a chip that is already gone, so the index is checked and such a press
    // does nothing.
    if (index < 0 || index >= m_staged.size())
        return;
    QList<InstructionRules::Staged> list = m_staged;
    list.removeAt(index);
    setStaged(list);
}

void DockModel::clearStaged()
{
    setStaged({});
}

// Looks at the first staged move of the kind. No such move and a move without the key both give no
// value.
std::optional<QJsonValue> DockModel::stagedValue(const QString &kind, const QString &key) const
{
    for (const InstructionRules::Staged &s : m_staged) {
        if (s.kind != kind)
            continue;
        const QJsonObject o = InstructionRules::parseJSONObject(s.json);
        if (!o.contains(key))
            return std::nullopt;
        return o.value(key);
    }
    return std::nullopt;
}

std::optional<qint64> DockModel::stagedWhole(const QString &kind, const QString &key) const
{
    const auto v = stagedValue(kind, key);
    return v ? TolerantJson::wholeNumber(*v) : std::nullopt;
}

bool DockModel::hasStaged(const QString &kind) const
{
    return std::any_of(m_staged.cbegin(), m_staged.cend(), [&kind](const InstructionRules::Staged &s) { return s.kind == kind; });
}

QList<QJsonObject> DockModel::stagedInstructions() const
{
    return instructionsOf(m_staged);
}

QList<QJsonObject> DockModel::instructionsOf(const QList<InstructionRules::Staged> &staged)
{
    QList<QJsonObject> out;
    for (const InstructionRules::Staged &s : staged) {
        const QJsonObject o = InstructionRules::parseJSONObject(s.json);
        // An instruction must name its kind as a string. A move without one is logged and left
        // out, and the others still go.
        if (!o.value("kind"_L1).isString()) {
            qCWarning(lcDock) << "not sending a staged move that is no instruction:" << s.json;
            continue;
        }
        out.append(o);
    }
    return out;
}

// ---- Sending -----------------------------------------------------------------------------

void DockModel::transmit()
{
    if (!m_session || m_takenDown)
        return;
    // Sent before the list is cleared, since the instructions are built from it. An empty list is
    // not caught here; submitLine() checks for that before calling.
    m_session->sendInstruction(stagedInstructions(), m_aircraft);
    setStaged({});
    setTab(std::nullopt);
    setError(std::nullopt);
}

// Acts on a suggested move by its kind: radar contact is sent at once, a hand-off goes its own
// way, and the rest toggle their instruction in the staged list.
void DockModel::pressMove(qsizetype index)
{
    if (!m_session || !m_info || index < 0 || index >= m_info->moves.size())
        return;
    const DockInfo::Move move = m_info->moves.at(index);
    if (move.kind == "radarContact"_L1) {
        // Radar contact goes first and takes along everything staged. The climb is added only if
        // it is not staged already, as it would otherwise go out twice.
        QList<QJsonObject> list{QJsonObject{{"kind"_L1, u"radarContact"_s}}};
        if (move.climbVia && !hasStaged(u"climbVia"_s))
            list.append(QJsonObject{{"kind"_L1, u"climbVia"_s}});
        list += stagedInstructions();
        m_session->sendInstruction(list, m_aircraft);
        setStaged({});
        setTab(std::nullopt);
        setError(std::nullopt);
        return;
    }
    if (move.kind == "handoff"_L1) {
        handOffMove();
        return;
    }
    if (!move.item)
        return;
    const InstructionRules::Staged s = InstructionRules::makeStaged(*move.item);
    // A second press takes the move back. Only an equal staged move counts; one of the same group
    // with another value is replaced by stageMove() instead.
    const qsizetype at = m_staged.indexOf(s);
    if (at >= 0)
        unstage(at);
    else
        stageMove({*move.item});
}

void DockModel::handOffMove()
{
    if (!m_session || m_takenDown)
        return;
    // Nobody named to take it: "contact next frequency" would go to nobody.
    if (!InstructionRules::sectorLabel(*m_session, m_aircraft))
        return;
    // A hand-off to the next sector is carried out directly. In the other case the core reads the
    // command "ho", and the moves it returns are staged for the player to send.
    if (InstructionRules::handsOffToNext(m_aircraft)) {
        m_session->handOff(m_aircraft);
        return;
    }
    QPointer<DockModel> self(this);
    const QString id = m_aircraft.id;
    m_session->previewCommand(u"ho"_s, m_aircraft, [self, id](EngineSession::Preview preview) {
        // The dock may have closed or moved on during the reading, and its staged list would then
        // be the wrong place for this answer. A failed reading stages nothing either.
        if (!self || !self->live(id) || !preview)
            return;
        self->stageMove(*preview);
    });
}

// ---- Typed line --------------------------------------------------------------------------

QString DockModel::lineText() const
{
    return m_input ? m_input->typed() : m_ownTyped;
}

void DockModel::setLineText(const QString &text)
{
    // The change signal is not emitted here when there is an input: the constructor has connected
    // the input's own signal to it.
    if (m_input) {
        m_input->setTyped(text);
        return;
    }
    if (m_ownTyped == text)
        return;
    m_ownTyped = text;
    emit lineTextChanged();
}

void DockModel::lineDone(const QString &line)
{
    // Clears the box only while it still holds the line that was sent, so text typed during the
    // reading is kept.
    if (LineReadings::stillHolds(lineText(), line))
        setLineText(QString());
}

// Runs the typed line through its readers in turn. An empty line sends what is staged, and a short
// hand-off answer is dealt with on the spot. Otherwise the session classifies the line, then the
// parser previews it, and what the parser cannot read goes to the speech reader. Each later step
// starts from the callback of the one before and first asks whether the reading still counts.
void DockModel::submitLine()
{
    if (!m_session || m_takenDown)
        return;
    const QString line = LineReadings::trim(lineText());
    if (line.isEmpty()) {
        if (!m_staged.isEmpty())
            transmit();
        return;
    }
    // A short answer to a hand-off ("a", "SWA2132 a", "take") does what it does on the command
    // line and leaves the line empty, so the next line typed is read alone.
    if (m_input) {
        if (CommandLine::of(m_session, m_input)->answer(line, m_aircraft, {})) {
            setError(std::nullopt);
            return;
        }
    } else if (const auto found = CommandLine::shortAnswer(*m_session, line, m_aircraft)) {
        m_session->sendCoordinate(found->payload);
        setLineText(QString());
        setError(std::nullopt);
        return;
    }
    // The same line once: a second Return while it is read sends nothing more.
    const auto started = m_readings.start(line, m_session->wallNow());
    if (!started)
        return;
    const quint64 reading = *started;
    // A copy of the aircraft as it stood when Return was pressed. The callbacks use it, because
    // m_aircraft may be replaced by a refresh while the core reads.
    const AircraftState aircraft = m_aircraft;
    QPointer<DockModel> self(this);
    // Also once the dock was taken down: the line was sent for this aircraft.
    const auto current = [self, reading, line] { return self && self->answerCounts(reading, line); };

    m_session->classifyTypedLine(line, aircraft, [self, current, reading, line, aircraft](EngineSession::TypedLineResult result) {
        if (!current())
            return;
        // The line was dealt with during classification, so nothing is left to parse. A message
        // then means it failed, and the line stays in the box.
        if (result.handled) {
            self->finishReading(reading);
            if (!result.message) {
                self->setError(std::nullopt);
                self->lineDone(line);
            } else {
                self->lineFailed(line, *result.message);
            }
            return;
        }
        self->m_session->previewLine(line, aircraft, [self, current, reading, line, aircraft](EngineSession::LinePreview preview) {
            if (!current())
                return;
            if (!preview) {
                self->readSpoken(reading, line, preview.error());
                return;
            }
            // "NKS385 a30": the line starts with another aircraft's callsign and is meant for it.
            if (preview->callsign.compare(aircraft.callsign, Qt::CaseInsensitive) != 0) {
                self->sendToNamed(reading, line, preview->callsign);
                return;
            }
            // A typed line is never left staged: it goes out with everything staged.
            self->sendWithLine(preview->instructions);
            // The sending comes first, then the box is cleared, and the reading is closed last,
            // since closing it may mark the model for deletion.
            self->lineDone(line);
            self->finishReading(reading);
        });
    });
}

// Finds the aircraft by callsign, whatever its letter case, and returns it only if the player can
// instruct it. Otherwise the error says why, from the more specific reason to the general one:
// offered but not accepted, not yet taken by the one who inherits it, and last not on the
// frequency.
std::expected<AircraftState, QString> DockModel::namedAircraft(const QString &callsign) const
{
    if (!m_session)
        return std::unexpected(LineReadings::noSuchAircraft(callsign));
    for (const AircraftState &a : m_session->aircraft()) {
        if (a.callsign.compare(callsign, Qt::CaseInsensitive) != 0)
            continue;
        if (InstructionRules::canInstruct(*m_session, a))
            return a;
        if (InstructionRules::offeredToMe(*m_session, a))
            return std::unexpected(LineReadings::notAcceptedYet(a.callsign));
        if (m_session->isMine(a) && !a.inheritedBy.isEmpty())
            return std::unexpected(LineReadings::notTakenYet(a.callsign));
        return std::unexpected(LineReadings::notOnFrequency(a.callsign));
    }
    return std::unexpected(LineReadings::noSuchAircraft(callsign));
}

// Sends a line that names another aircraft to that one. The moves staged in this dock stay where
// they are, because they are meant for the dock's own aircraft.
void DockModel::sendToNamed(quint64 reading, const QString &line, const QString &callsign)
{
    const auto named = namedAircraft(callsign);
    if (!named) {
        lineFailed(line, named.error());
        finishReading(reading);
        return;
    }
    // Read again for that aircraft, as the command line reads a line that names one: its own
    // destination decides which runways the line may name.
    QPointer<DockModel> self(this);
    const auto current = [self, reading, line] { return self && self->answerCounts(reading, line); };
    const QString otherCallsign = named->callsign;
    m_session->previewCommand(line, *named, [self, current, reading, line, otherCallsign](EngineSession::Preview preview) {
        if (!current())
            return;
        if (!preview) {
            self->lineFailed(line, preview.error());
            self->finishReading(reading);
            return;
        }
        // As the aircraft stands now: it may have left the player while the core read.
        const auto target = self->namedAircraft(otherCallsign);
        if (!target) {
            self->lineFailed(line, target.error());
            self->finishReading(reading);
            return;
        }
        self->m_session->sendInstruction(*preview, *target);
        self->lineDone(line);
        if (!self->m_takenDown)
            self->setError(std::nullopt);
        self->finishReading(reading);
    });
}

// Last reader of a typed line, tried once the parser has failed. The parser's message is carried
// along, because for a single word it is the one to show.
void DockModel::readSpoken(quint64 reading, const QString &line, const QString &parserFailure)
{
    QPointer<DockModel> self(this);
    const auto current = [self, reading, line] { return self && self->answerCounts(reading, line); };
    // The speech reader reads the line for the dock's aircraft unless the line names another;
    // that one must be the player's to instruct, as for a typed callsign.
    const QString own = m_aircraft.callsign;
    auto check = [self, current, own](const QString &commandsJson) -> std::optional<QString> {
        // A reading that no longer counts must not be sent, so the check hands back a refusal in
        // place of approval.
        if (!current())
            return kStaleValue;
        // Every other callsign goes through namedAircraft(), whose error becomes the refusal.
        // Using `self` without a test is fine here, as current() has just checked it.
        return LineReadings::refusal(commandsJson, own, [self](const QString &callsign) -> std::optional<QString> {
            const auto named = self->namedAircraft(callsign);
            return named ? std::nullopt : std::optional(named.error());
        });
    };
    m_session->parseSpoken(
        line, m_aircraft,
        [self, current, reading, line, parserFailure](std::optional<QString> message) {
            if (!current())
                return;
            if (!message) {
                self->lineDone(line);
                self->setError(std::nullopt);
            } else {
                // One word is the parser's business (a mistyped instruction); several words
                // were more likely meant as speech.
                self->lineFailed(line, line.contains(u' ') ? *message : parserFailure);
            }
            self->finishReading(reading);
        },
        check);
}

// ---- Hand-offs, take-over and release ------------------------------------------------------

void DockModel::setAccepting(const std::optional<QString> &id)
{
    if (m_accepting == id)
        return;
    m_accepting = id;
    emit acceptingChanged();
}

// Sends the acceptance and marks the aircraft as being accepted. If it is still offered to the
// player after the delay, the mark goes and an error is shown.
void DockModel::acceptHandoff()
{
    if (!m_session || m_takenDown)
        return;
    const QString id = m_aircraft.id;
    const QString callsign = m_aircraft.callsign;
    setAccepting(id);
    m_session->sendCoordinate(QJsonObject{{u"acceptHandoff"_s, callsign}});
    // The model is the timer's context: a dock that closes ends its watchdogs with it.
    QTimer::singleShot(m_acceptDelay, this, [this, id, callsign] {
        // The mark may have been cleared or set for another aircraft in the meantime; this timer
        // then has nothing to watch.
        if (m_takenDown || !m_session || m_accepting != id)
            return;
        // The offer is judged by the session's present list, not by the state at the press. An
        // aircraft that has left the list, or is no longer offered, gives no error.
        for (const AircraftState &a : m_session->aircraft()) {
            if (a.id != id)
                continue;
            if (InstructionRules::offeredToMe(*m_session, a)) {
                setError(DockHandOff::noAnswerText(callsign));
                setAccepting(std::nullopt);
            }
            return;
        }
    });
}

void DockModel::coordinateAircraft(const QString &key)
{
    if (!m_session || m_takenDown)
        return;
    m_session->sendCoordinate(QJsonObject{{key, m_aircraft.callsign}});
}

void DockModel::requestRelease()
{
    if (!m_session || m_takenDown)
        return;
    // Refused here with a message during a relief briefing, so the player gets an answer and no
    // request goes out.
    if (m_session->inReliefBriefing()) {
        setError(DockHandOff::briefingRefusal);
        return;
    }
    coordinateAircraft(u"requestRelease"_s);
}

bool DockModel::releaseNeeded() const
{
    return m_session && DockHandOff::releaseNeeded(*m_session, m_aircraft);
}

// ---- Surface line ------------------------------------------------------------------------

void DockModel::pressSurfaceItem(const SurfaceDockLine::Item &item)
{
    if (!m_session || m_takenDown || !item.cmd)
        return;
    // The path is picked before the parse: a failed parse keeps it.
    if (item.preview) {
        // taxiPreview() shows this path only while a taxi move is staged, so a path kept after a
        // failed reading does not appear by itself.
        m_pickedPath = item.preview->pathLatlon;
        syncPreviews();
    }
    QPointer<DockModel> self(this);
    const QString id = m_aircraft.id;
    m_session->previewCommand(*item.cmd, m_aircraft, [self, id](EngineSession::Preview preview) {
        // An answer for a dock that moved on to another aircraft, or closed, is dropped.
        if (!self || !self->live(id))
            return;
        if (!preview) {
            self->setError(preview.error());
            return;
        }
        self->stageMove(*preview);
    });
}

// No item, or an item without a path, ends the hover, and the preview falls back to what is
// staged.
void DockModel::hoverSurfaceItem(const std::optional<SurfaceDockLine::Item> &item)
{
    if (item && item->preview)
        m_hoverPath = item->preview->pathLatlon;
    else
        m_hoverPath.reset();
    syncPreviews();
}

// Picks the path to draw by rank: the one under the pointer, then that of an item the engine
// reports as staged, then the last one pressed as long as a taxi move is staged. The empty list at
// the end takes the drawing off the map.
QList<double> DockModel::taxiPreview() const
{
    if (m_hoverPath)
        return *m_hoverPath;
    if (m_surfaceLine) {
        for (const SurfaceDockLine::Item &item : m_surfaceLine->items) {
            if (item.staged.value_or(false) && item.preview)
                return item.preview->pathLatlon;
        }
    }
    if (m_pickedPath && hasStaged(u"taxi"_s))
        return *m_pickedPath;
    return {};
}

// ---- Error line --------------------------------------------------------------------------

void DockModel::setError(const std::optional<QString> &error)
{
    // Repeating the same text gives no signal, so views see changes only.
    if (m_error == error)
        return;
    m_error = error;
    emit errorChanged();
}

// ---- Previews ----------------------------------------------------------------------------

void DockModel::setHoverApproach(const std::optional<DockInfo::Approach> &approach)
{
    if (m_hoverApproach == approach)
        return;
    m_hoverApproach = approach;
    syncPreviews();
}

// Writes the taxi path and the approach to look at into the session, both worked out afresh from
// the present state. That is why callers need no arguments and may call it after any change. A
// dock taken down writes nothing, as the session's previews may belong to the next one.
void DockModel::syncPreviews()
{
    if (!m_session || m_takenDown)
        return;
    const QList<double> path = taxiPreview();
    if (m_session->surfacePreview() != path)
        m_session->setSurfacePreview(path);

    std::optional<ChartsModel::Approach> approach;
    // The approach under the pointer wins over the staged one. With neither, the value stays unset
    // and the chart's approach is cleared.
    if (m_hoverApproach) {
        approach = ChartsModel::Approach{m_hoverApproach->runway, m_hoverApproach->type};
    } else {
        for (const InstructionRules::Staged &s : m_staged) {
            if (s.kind != "approach"_L1)
                continue;
            const QJsonObject o = InstructionRules::parseJSONObject(s.json);
            approach = ChartsModel::Approach{TolerantJson::text(o, "runway"_L1), TolerantJson::text(o, "type"_L1)};
            break;
        }
    }
    // Every write asks the core for overlays again: write changes only.
    if (m_session->charts().lookingAt() != approach)
        m_session->charts().setLookingAt(approach);
}

// Has no test for a dock taken down, unlike syncPreviews(), so takeDown() has to call it before
// the screen passes to another dock.
void DockModel::clearPreviews()
{
    if (!m_session)
        return;
    m_session->setSurfacePreview({});
    if (m_session->charts().lookingAt())
        m_session->charts().setLookingAt(std::nullopt);
}
