/*
 * Decodes mission catalogs and mission status records and checks which JSON is accepted and how it
 * is read, along with the helpers for labels, clock text and lookup by id. stepJson(),
 * missionJson() and statusJson() build valid records. In the catalog and status tables a row names
 * a dotted path and a value; edited() returns a copy with that one place changed, text()
 * serialises it, and decode() must accept or refuse the result. As the rest of the record stays
 * valid, a refusal points at the changed place.
 */
#include "common/ExpectedCheck.h"
#include "protocol/MissionCatalog.h"
#include "protocol/MissionStatus.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <limits>

namespace {

// Carries the optional keys example, hint and until.command as well, so that optionalStepKeys()
// has something to remove.
QJsonObject stepJson()
{
    return QJsonObject{{"id", "turn"}, {"title", "Turn"}, {"text", "Turn it."}, {"example", "AAL1 l270"},
                       {"hint", "Left 270."}, {"until", QJsonObject{{"kind", "command"}, {"command", "heading"}}}};
}

QJsonObject missionJson(const QString &id = "m1")
{
    return QJsonObject{
        {"id", id}, {"number", 1}, {"title", "Turn, descend, clear"}, {"summary", "Two arrivals."},
        {"tier", "basics"}, {"position", "SCT_LAXF"}, {"positionLabel", "LAX Final"}, {"timeLimitMin", 12},
        {"goals", QJsonArray{QJsonObject{{"kind", "landed"}, {"count", 2}, {"label", "Land both"}}}},
        {"rubric", QJsonArray{"Both land"}},
        {"steps", QJsonArray{stepJson()}},
        {"nextStar", QJsonArray{"No mistakes."}},
    };
}

// statusReadsEveryField() repeats many of these values, so the two must change together.
QJsonObject statusJson()
{
    return QJsonObject{
        {"missionId", "m1"}, {"state", "running"}, {"stepIndex", 1}, {"elapsedSec", 12.5},
        {"timeLimitSec", 720}, {"goals", QJsonArray{QJsonObject{{"kind", "landed"}, {"count", 2}, {"label", "Land"}, {"done", 1}}}},
        {"mistakes", QJsonObject{{"late_handoff", 1}}}, {"hintsUsed", 0}, {"stars", 0}, {"reason", ""},
        {"log", QJsonArray{QJsonObject{{"atSec", 3.25}, {"kind", "begin"}, {"text", "Started"}, {"callsigns", QJsonArray{}}}}},
    };
}

// The object with `key` set to `v` along a path of object keys and array indexes ("steps.0.until.kind").
QJsonValue edited(const QJsonValue &at, QStringList path, const QJsonValue &v)
{
    // Each call uses up one part of the path and rebuilds its container on the way back, because
    // toArray() and toObject() return copies. For steps.0.hint the first call takes the key steps,
    // the second the index 0, and the third sets hint.
    const QString head = path.takeFirst();
    bool isIndex = false;
    const int index = head.toInt(&isIndex);
    // A part that reads as a whole number is taken as an array index, so an object key made of
    // digits cannot be reached. The index must already exist, since replace() does not grow the
    // array.
    if (isIndex) {
        QJsonArray a = at.toArray();
        a.replace(index, path.isEmpty() ? v : edited(a.at(index), path, v));
        return a;
    }
    QJsonObject o = at.toObject();
    if (path.isEmpty()) {
        // Undefined stands for taking the key out.
        if (v.isUndefined())
            o.remove(head);
        else
            o.insert(head, v);
    } else {
        o.insert(head, edited(o.value(head), path, v));
    }
    return o;
}

QByteArray text(const QJsonValue &v) { return QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact); }

// Differs from JSON null, which leaves the key in place with the value null.
const QJsonValue absent = QJsonValue(QJsonValue::Undefined);

} // namespace

class TestMissionRecords : public QObject
{
    Q_OBJECT

private slots:
    void catalog_data();
    void catalog();
    void optionalStepKeys_data();
    void optionalStepKeys();
    void status_data();
    void status();
    void statusReadsEveryField();
    void labels();
    void minutesSeconds_data();
    void minutesSeconds();
    void missionWithIdTakesTheFirst();
};

void TestMissionRecords::catalog_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<bool>("ok");
    QTest::newRow("two missions") << "missions.0.id" << QJsonValue("a") << true;
    QTest::newRow("unknown keys ignored") << "extra" << QJsonValue(QJsonObject{{"x", 1}}) << true;
    QTest::newRow("unknown key in a step") << "missions.0.steps.0.colour" << QJsonValue("red") << true;
    QTest::newRow("empty missions") << "missions" << QJsonValue(QJsonArray{}) << true;
    QTest::newRow("number 12.0") << "missions.1.number" << QJsonValue(12.0) << true;
    // Neither rounding nor conversion happens: 12.0 passes because its value is whole, while 12.5
    // and the text "12" refuse the catalog.
    QTest::newRow("number 12.5") << "missions.1.number" << QJsonValue(12.5) << false;
    QTest::newRow("number \"12\"") << "missions.1.number" << QJsonValue("12") << false;
    // 1e30 is whole but too large for a 64-bit integer, and is refused, not clamped.
    QTest::newRow("time limit 1e30") << "missions.1.timeLimitMin" << QJsonValue(1e30) << false;
    // The first mission is still valid here, yet one bad mission refuses the whole catalog.
    QTest::newRow("second without nextStar") << "missions.1.nextStar" << absent << false;
    QTest::newRow("nextStar null") << "missions.1.nextStar" << QJsonValue(QJsonValue::Null) << false;
    QTest::newRow("until without kind") << "missions.0.steps.0.until.kind" << absent << false;
    QTest::newRow("until a string") << "missions.0.steps.0.until" << QJsonValue("ack") << false;
    QTest::newRow("goal count 2.5") << "missions.0.goals.0.count" << QJsonValue(2.5) << false;
    QTest::newRow("rubric holds a number") << "missions.0.rubric" << QJsonValue(QJsonArray{"a", 1}) << false;
    QTest::newRow("label a number") << "mistakeLabels.msaw" << QJsonValue(3) << false;
    QTest::newRow("no mistakeLabels") << "mistakeLabels" << absent << false;
    QTest::newRow("a mission not an object") << "missions.1" << QJsonValue("m2") << false;
}

void TestMissionRecords::catalog()
{
    QFETCH(QString, path);
    QFETCH(QJsonValue, value);
    QFETCH(bool, ok);
    const QJsonObject base{{"missions", QJsonArray{missionJson("a"), missionJson("b")}},
                           {"mistakeLabels", QJsonObject{{"msaw", "Low"}}}};
    const auto c = MissionCatalog::decode(text(edited(base, path.split('.'), value)));
    QCOMPARE(c.has_value(), ok);
    // The row with an empty list decodes well but has no elements, and at() needs a valid index.
    if (ok && !c->missions.isEmpty()) {
        QCOMPARE(c->missions.at(1).number, 12.0 == value.toDouble() ? 12 : 1);
        // The outer parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(c->missions.at(0).steps.at(0).until, (Mission::Step::Until{"command", QString("heading")}));
    }
}

void TestMissionRecords::optionalStepKeys_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::newRow("absent") << absent;
    QTest::newRow("null") << QJsonValue(QJsonValue::Null);
}

void TestMissionRecords::optionalStepKeys()
{
    QFETCH(QJsonValue, value);
    QJsonValue m = missionJson();
    // The edits build on each other, so one decode sees all three optional keys absent, or all
    // three null.
    for (const char *path : {"steps.0.example", "steps.0.hint", "steps.0.until.command"})
        m = edited(m, QString(path).split('.'), value);
    const auto c = MissionCatalog::decode(text(QJsonObject{{"missions", QJsonArray{m}}, {"mistakeLabels", QJsonObject{}}}));
    QF_VERIFY_EXPECTED(c);
    const Mission::Step &s = c->missions.at(0).steps.at(0);
    QVERIFY(!s.example && !s.hint && !s.until.command);
    QCOMPARE(s.until.kind, QString("command"));

    // A wrong type in an optional key still fails.
    const auto bad = MissionCatalog::decode(text(QJsonObject{
        {"missions", QJsonArray{edited(missionJson(), {"steps", "0", "hint"}, 5)}}, {"mistakeLabels", QJsonObject{}}}));
    QVERIFY(!bad);
}

void TestMissionRecords::status_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<bool>("ok");
    QTest::newRow("as sent") << "reason" << QJsonValue("") << true;
    QTest::newRow("empty mistakes and log") << "log" << QJsonValue(QJsonArray{}) << true;
    QTest::newRow("unknown key") << "attempt" << QJsonValue(4) << true;
    QTest::newRow("state passed") << "state" << QJsonValue("passed") << true;
    // The state must match a known name exactly: running is accepted, Running and paused are not.
    QTest::newRow("state paused") << "state" << QJsonValue("paused") << false;
    QTest::newRow("state Running") << "state" << QJsonValue("Running") << false;
    QTest::newRow("stepIndex a string") << "stepIndex" << QJsonValue("1") << false;
    QTest::newRow("stepIndex 1.0") << "stepIndex" << QJsonValue(1.0) << true;
    QTest::newRow("stepIndex -1") << "stepIndex" << QJsonValue(-1) << true;
    QTest::newRow("stars 2.5") << "stars" << QJsonValue(2.5) << false;
    QTest::newRow("hints 1e30") << "hintsUsed" << QJsonValue(1e30) << false;
    // elapsedSec is a real number and takes 1e30, the value that hintsUsed, a whole count, refuses
    // one row earlier.
    QTest::newRow("elapsed 1e30") << "elapsedSec" << QJsonValue(1e30) << true;
    QTest::newRow("elapsed a string") << "elapsedSec" << QJsonValue("12") << false;
    QTest::newRow("mistake count 0.5") << "mistakes.late_handoff" << QJsonValue(0.5) << false;
    // callsigns must be a list, and one bad log line refuses the whole status.
    QTest::newRow("one bad log line") << "log.0.callsigns" << QJsonValue("AAL1") << false;
    QTest::newRow("log line without atSec") << "log.0.atSec" << absent << false;
    QTest::newRow("goal without done") << "goals.0.done" << absent << false;
    QTest::newRow("no reason") << "reason" << absent << false;
}

void TestMissionRecords::status()
{
    QFETCH(QString, path);
    QFETCH(QJsonValue, value);
    QFETCH(bool, ok);
    QCOMPARE(MissionStatus::decode(text(edited(statusJson(), path.split('.'), value))).has_value(), ok);
}

void TestMissionRecords::statusReadsEveryField()
{
    const auto s = MissionStatus::decode(text(statusJson()));
    QF_VERIFY_EXPECTED(s);
    QCOMPARE(s->state, MissionStatus::State::running);
    QCOMPARE(s->stepIndex, 1);
    QCOMPARE(s->elapsedSec, 12.5);
    QCOMPARE(s->timeLimitSec, 720.0);
    QCOMPARE(s->goals, (QList<MissionStatus::GoalProgress>{{"landed", 2, "Land", 1}}));
    QCOMPARE(s->mistakes.value("late_handoff"), 1);
    QCOMPARE(s->log, (QList<MissionStatus::LogEntry>{{3.25, "begin", "Started", {}}}));
    QVERIFY(!s->isFinished());

    // Equality is over every field, so one changed log line tells.
    auto other = MissionStatus::decode(text(edited(statusJson(), {"log", "0", "text"}, "Begun")));
    QF_VERIFY_EXPECTED(other);
    QVERIFY(*s != *other);
    QVERIFY(*s == *MissionStatus::decode(text(statusJson())));

    for (auto [state, finished] : {std::pair{"passed", true}, {"failed", true}, {"briefing", false}})
        QCOMPARE(MissionStatus::decode(text(edited(statusJson(), {"state"}, state)))->isFinished(), finished);
}

void TestMissionRecords::labels()
{
    MissionCatalog c;
    c.mistakeLabels.insert("late_handoff", "Late hand-off");
    QCOMPARE(c.labelFor("late_handoff"), QString("Late hand-off"));
    // A key without a label falls back to the key itself with its underscores turned into spaces;
    // nothing is capitalised.
    QCOMPARE(c.labelFor("wrong_runway_used"), QString("wrong runway used"));
}

void TestMissionRecords::minutesSeconds_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0.0 << "0:00";
    // Fractions are cut off, not rounded: 59.99 stays at 0:59 and does not become 1:00.
    QTest::newRow("59.99") << 59.99 << "0:59";
    QTest::newRow("61.9") << 61.9 << "1:01";
    QTest::newRow("125") << 125.0 << "2:05";
    // There is no hours part; the minutes simply go on past 59.
    QTest::newRow("3600") << 3600.0 << "60:00";
    QTest::newRow("-3") << -3.0 << "0:00";
    QTest::newRow("-0.5") << -0.5 << "0:00";
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << "0:00";
    QTest::newRow("-inf") << -std::numeric_limits<double>::infinity() << "0:00";
    // Beyond what a whole second can hold exactly: clamped, never undefined.
    QTest::newRow("+inf") << std::numeric_limits<double>::infinity() << "150119987579016:32";
    // 150119987579016 minutes and 32 seconds make 9007199254740992 seconds, which is 2^53, the
    // clamp's upper end.
    QTest::newRow("1e300") << 1e300 << "150119987579016:32";
}

void TestMissionRecords::minutesSeconds()
{
    QFETCH(double, seconds);
    // Within this method the fetched column hides the helper function text().
    QFETCH(QString, text);
    QCOMPARE(minutesSecondsText(seconds), text);
}

void TestMissionRecords::missionWithIdTakesTheFirst()
{
    Mission first;
    first.id = "m";
    first.title = "First";
    Mission second = first;
    second.title = "Second";
    Mission other;
    other.id = "x";
    const QList<Mission> list{other, first, second};
    // The matching missions stand second and third, so the result depends on the id and then on
    // list order. The result can be empty, as the next checks show, so callers must test it before
    // they use it.
    QCOMPARE(missionWithId("m", list)->title, QString("First"));
    QVERIFY(!missionWithId("nope", list));
    QVERIFY(!missionWithId("m", {}));
}

QTEST_GUILESS_MAIN(TestMissionRecords)
#include "tst_missionrecords.moc"
