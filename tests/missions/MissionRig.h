/*
 * Supplies fixed mission data and a scripted session, so that a test can drive a real mission
 * controller into a chosen state. The builders make a mission, a catalogue and a status that agree
 * on the id "m2" and on the goals. A status enters the controller as text, through statusJson and
 * applyStatus. What comes back out lands in the rig's own fields: actions in sent, exits in leaves
 * and saved reports in filed.
 */
#pragma once

// A small catalogue and a session whose mission controller writes down what it sends, for the
// mission screens' tests.

#include "engine/MissionController.h"
#include "engine/Profile.h"
#include "engine/SessionTestKit.h"
#include "missions/MissionReports.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPalette>

#include <cmath>

// Mission 2 of three steps: an acknowledgement, a step with an example and a hint, a step with
// only an example.
inline Mission sampleMission(const QString &id = QStringLiteral("m2"))
{
    Mission m;
    m.id = id;
    m.number = 2;
    m.title = QStringLiteral("Release and take-off");
    m.summary = QStringLiteral("A departure is ready at runway 24L.");
    m.tier = QStringLiteral("basics");
    m.position = QStringLiteral("LAX_TWR");
    m.positionLabel = QStringLiteral("Los Angeles Tower");
    m.timeLimitMin = 8;
    m.goals = {{QStringLiteral("released"), 1, QStringLiteral("Get a release")},
               {QStringLiteral("takeoff"), 1, QStringLiteral("Clear one departure for take-off")}};
    m.rubric = {QStringLiteral("One star: the departure takes off in time"), QStringLiteral("Two stars: no mistake")};
    // The two values before the last braces are the example and the hint, both absent here. The
    // braces hold what completes the step: a kind, and a detail that is set only for the "command"
    // step below.
    Mission::Step welcome{QStringLiteral("welcome"), QStringLiteral("The runway is yours"),
                          QStringLiteral("UAL512 is holding short of 24L."), std::nullopt, std::nullopt,
                          {QStringLiteral("ack"), std::nullopt}};
    Mission::Step release{QStringLiteral("release"), QStringLiteral("Ask for a release"),
                          QStringLiteral("Departure must release UAL512 before it can go."), QStringLiteral("UAL512 rel"),
                          QStringLiteral("Type \"UAL512 rel\"."), {QStringLiteral("release"), std::nullopt}};
    Mission::Step lineUp{QStringLiteral("lineup"), QStringLiteral("Line up"), QStringLiteral("Line UAL512 up."),
                         QStringLiteral("UAL512 luaw"), std::nullopt, {QStringLiteral("command"), QStringLiteral("lineUp")}};
    // The order fixes the indexes that tests pass as stepIndex: 0 for the acknowledgement, 1 for
    // the release, 2 for the line-up. Reordering would break the tests that expect a hint at index
    // 1.
    m.steps = {welcome, release, lineUp};
    m.nextStar = {QStringLiteral("Get it airborne in time."), QStringLiteral("Pass without a mistake."),
                  QStringLiteral("Pass without a hint.")};
    return m;
}

inline MissionCatalog sampleCatalog()
{
    MissionCatalog c;
    c.missions = {sampleMission()};
    // Only one mistake key gets a label, which leaves other keys free for testing what is shown
    // without one.
    c.mistakeLabels = {{QStringLiteral("separation_loss"), QStringLiteral("Separation lost")}};
    return c;
}

// The step isn't checked against the mission's three, so a test can ask for -1 or 3 on purpose.
inline MissionStatus sampleStatus(MissionStatus::State state, qint64 step = 0)
{
    MissionStatus s;
    s.missionId = QStringLiteral("m2");
    s.state = state;
    s.stepIndex = step;
    s.elapsedSec = 30;
    // The mission's 8 minutes in seconds; with 30 elapsed, 450 are left. Change both places
    // together.
    s.timeLimitSec = 480;
    s.goals = {{QStringLiteral("released"), 1, QStringLiteral("Get a release"), 0},
               {QStringLiteral("takeoff"), 1, QStringLiteral("Clear one departure for take-off"), 0}};
    return s;
}

// The engine's text of a status (finite numbers only).
inline QString statusJson(const MissionStatus &s)
{
    // JSON has no NaN or infinity, so such a time would not survive the trip. Tests of those
    // values must hand the status to the screen directly.
    QJsonArray goals;
    for (const MissionStatus::GoalProgress &g : s.goals)
        goals.append(QJsonObject{{"kind", g.kind}, {"count", g.count}, {"label", g.label}, {"done", g.done}});
    QJsonObject mistakes;
    for (auto it = s.mistakes.cbegin(); it != s.mistakes.cend(); ++it)
        mistakes.insert(it.key(), it.value());
    QJsonArray log;
    for (const MissionStatus::LogEntry &e : s.log)
        log.append(QJsonObject{{"atSec", e.atSec}, {"kind", e.kind}, {"text", e.text},
                               {"callsigns", QJsonArray::fromStringList(e.callsigns)}});
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"missionId", s.missionId},
                                                       {"state", MissionStatus::stateName(s.state)},
                                                       {"stepIndex", s.stepIndex},
                                                       {"elapsedSec", s.elapsedSec},
                                                       {"timeLimitSec", s.timeLimitSec},
                                                       {"goals", goals},
                                                       {"mistakes", mistakes},
                                                       {"hintsUsed", s.hintsUsed},
                                                       {"stars", s.stars},
                                                       {"reason", s.reason},
                                                       {"log", log}})
                                 .toJson(QJsonDocument::Compact));
}

// One report a screen filed.
struct FiledReport
{
    MissionReports::Kind kind;
    std::optional<int> rating;
    QString message;
    QStringList reasons;
    // Copied from the controller at the moment of saving, so a later start doesn't change which
    // attempt the report belongs to.
    qint64 attemptWhenFiled = 0;
};

// A session over a scripted core; its controller keeps what it sends and the career in memory.
struct MissionRig
{
    // Must stay above session: members are initialised in the order they are declared, and the
    // session is made from this environment.
    SessionEnv env;
    std::unique_ptr<EngineSession> session = env.makeSession();
    Profile profile;
    QStringList sent; // "start:m2", "begin", "quit", ...
    int leaves = 0;
    QList<FiledReport> filed;
    // Set to false to make saving fail. The callbacks from reports() read it when they run, so it
    // can be flipped between two tries on the same object.
    bool saveWorks = true;

    // The controller keeps the profile's address, and the callbacks capture this, so the rig has
    // to stay at one address while they are in use.
    MissionRig()
    {
        MissionController &m = missions();
        m.useProfile(&profile);
        m.setCatalog(sampleCatalog());
        m.send = [this](const QString &action, const QString &id) { sent << (id.isEmpty() ? action : action + ':' + id); };
        m.leaveToFreePlay = [this] { ++leaves; };
        m.canPlay = [] { return true; };
    }
    MissionController &missions() const { return session->missions(); }

    MissionReports reports()
    {
        MissionReports r;
        r.save = [this](MissionReports::Kind kind, std::optional<int> rating, const QString &message,
                        const QStringList &reasons) {
            // A refused save returns before the append, so filed holds successful reports only.
            if (!saveWorks)
                return false;
            filed.append({kind, rating, message, reasons, missions().attempt()});
            return true;
        };
        r.problem = [this] {
            return saveWorks ? std::nullopt : std::optional<QString>(QStringLiteral("The report couldn't be saved: disk full"));
        };
        return r;
    }

    // Starts mission m2 and lets the engine answer with the status; a verdict comes after the
    // attempt's first word, as the engine gives it.
    void startIn(const MissionStatus &status)
    {
        // The id is fixed, so the status passed in should carry "m2" too, as sampleStatus does.
        missions().start(QStringLiteral("m2"));
        // A finished status at step 2 is thus sent as two messages: running at step 2, then the
        // verdict. A status that isn't finished is sent once.
        if (status.isFinished())
            push(sampleStatus(MissionStatus::State::running, status.stepIndex));
        push(status);
    }
    // Sends a further status without starting again, for changes within the same attempt.
    void push(const MissionStatus &status) { missions().applyStatus(statusJson(status)); }
};

inline QColor textColour(const QLabel *label)
{
    return label->palette().color(QPalette::WindowText);
}
