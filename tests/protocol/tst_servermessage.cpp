/*
 * Decodes engine messages with ServerMessage::decode() and checks field defaults, the envelope,
 * the contents of records and the limits put on snapshots. A snapshot can be read by
 * SnapshotReader::tryDecode() or by the general ServerMessage::fromJson(), so several tests send
 * the same data twice, the second time with a non-ASCII character that the fast reader declines.
 * The log pace in SnapshotBounds is shared state: init() sets it before every test row and
 * cleanupTestCase() puts the default back. Expected warnings must be announced before the decode
 * that logs them.
 */
#include "common/ExpectedCheck.h"
#include "common/ProtocolFixtures.h"
#include "protocol/ServerMessage.h"
#include "protocol/SnapshotBounds.h"
#include "protocol/SnapshotReader.h"

#include <QJsonDocument>
#include <QSet>
#include <QtTest>

#include <functional>
#include <limits>

namespace {

using Probe = std::function<QVariant(const ServerMessage &)>;

// What each table row reads out of the decoded message.
const QHash<QString, Probe> &probes()
{
    // Built on the first call and kept, so a reference can be returned. The probes use optional
    // members and at(0) without checking, so a row's JSON must contain the member it probes and,
    // for lists, at least one readable element. A row with a new probe name needs an entry here.
    static const QHash<QString, Probe> table{
        {"hello.protocolVersion", [](const ServerMessage &m) { return QVariant(m.hello->protocolVersion); }},
        {"hello.snapshotHz", [](const ServerMessage &m) { return QVariant(m.hello->snapshotHz); }},
        {"hello.worldTimeSec", [](const ServerMessage &m) { return QVariant(m.hello->worldTimeSec); }},
        {"hello.airspaceId", [](const ServerMessage &m) { return QVariant(m.hello->airspaceId); }},
        {"seat.vfrTraffic", [](const ServerMessage &m) { return QVariant(m.seat->vfrTraffic); }},
        {"seat.sectorIds", [](const ServerMessage &m) { return QVariant(m.seat->sectorIds.join(',')); }},
        {"snapshot.aircraftCount", [](const ServerMessage &m) { return QVariant(m.snapshot->aircraft.size()); }},
        {"snapshot.wind", [](const ServerMessage &m) {
             const auto &w = m.snapshot->airports.at(0).wind;
             // Keeps a missing record apart from one that is present but empty: no wind gives
             // none, while {} gives 0/0.
             return QVariant(w ? QStringLiteral("%1/%2").arg(w->fromDeg).arg(w->kts) : QStringLiteral("none"));
         }},
        {"position.workedBy", [](const ServerMessage &m) { return QVariant(m.sectorState->positions.at(0).workedBy); }},
        {"sector.workedBy", [](const ServerMessage &m) { return QVariant(m.sectorState->sectors.at(0).workedBy); }},
        {"aircraft.squawk", [](const ServerMessage &m) { return QVariant(m.snapshot->aircraft.at(0).squawk); }},
        {"aircraft.handoffDue", [](const ServerMessage &m) { return QVariant(m.snapshot->aircraft.at(0).handoffDue); }},
        {"aircraft.altFt", [](const ServerMessage &m) { return QVariant(m.snapshot->aircraft.at(0).altFt); }},
        {"commandResult.seq", [](const ServerMessage &m) { return QVariant(m.commandResult->seq); }},
        {"prewarm.doneMin", [](const ServerMessage &m) { return QVariant(m.prewarm->doneMin); }},
    };
    return table;
}

// Lists the members in a fixed order, not the order in which they were sent: a transmission
// followed by a hello gives "hello,transmission".
QString presentMembers(const ServerMessage &m)
{
    QStringList out;
    if (m.hello) out << "hello";
    if (m.snapshot) out << "snapshot";
    if (m.sectorState) out << "sectorState";
    if (m.seat) out << "seat";
    if (m.transmission) out << "transmission";
    if (m.commandResult) out << "commandResult";
    if (m.notice) out << "notice";
    if (m.landline) out << "landline";
    if (m.advice) out << "advice";
    if (m.prewarm) out << "prewarm";
    return out.join(',');
}

// Writes a decoded aircraft back as JSON, one key per field, to compare with the fixture.
QJsonObject aircraftJson(const AircraftState &a)
{
    // The keys must match those of fixtures::fullAircraft(), 41 in all. A field added to
    // AircraftState goes unchecked by the tests that compare aircraft through this function until
    // it gets a key here, and the round trip then also needs it in the fixture and in the expected
    // count.
    return QJsonObject{
        {"id", a.id}, {"callsign", a.callsign}, {"type", a.type}, {"lat", a.lat}, {"lon", a.lon},
        {"altFt", a.altFt}, {"hdgDeg", a.hdgDeg}, {"iasKts", a.iasKts}, {"vsFpm", a.vsFpm},
        {"origin", a.origin}, {"destination", a.destination}, {"squawk", a.squawk},
        {"ownerSectorId", a.ownerSectorId}, {"assignedAltFt", a.assignedAltFt},
        {"procedureLabel", a.procedureLabel}, {"phase", a.phase}, {"phaseLabel", a.phaseLabel},
        {"nextSectorId", a.nextSectorId}, {"handoffDue", a.handoffDue}, {"overdueSec", a.overdueSec},
        {"sopNote", a.sopNote}, {"pointOutTo", a.pointOutTo}, {"handoffState", a.handoffState},
        {"handoffTo", a.handoffTo}, {"flightRules", a.flightRules}, {"ident", a.ident},
        {"nextInNm", a.nextInNm}, {"inheritedBy", a.inheritedBy}, {"stand", a.stand},
        {"assignedHdgDeg", a.assignedHdgDeg}, {"assignedKts", a.assignedKts},
        {"approachRunway", a.approachRunway}, {"staSec", a.staSec}, {"staRunway", a.staRunway},
        {"coordination", a.coordination}, {"coordinationWith", a.coordinationWith},
        {"runway", a.runway}, {"releaseState", a.releaseState}, {"releaseTo", a.releaseTo},
        {"stopReason", a.stopReason}, {"crossRunway", a.crossRunway},
    };
}

} // namespace

class TestServerMessage : public QObject
{
    Q_OBJECT

private slots:
    // Every row that looks for the bounds line sees its own.
    void init() { SnapshotBounds::setLogPace(std::chrono::milliseconds(0)); }
    // Runs once after the last test, so the zero pace set by init() does not stay behind in the
    // shared state.
    void cleanupTestCase() { SnapshotBounds::setLogPace(SnapshotBounds::defaultLogPace); }
    void tolerantFields_data();
    void tolerantFields();
    void envelope_data();
    void envelope();
    void emptyHelloTakesDefaults();
    void aircraftRoundTripsEveryField();
    void emptyAircraftIsAllDefaults();
    void otherRecordsReadTheirKeys();
    void transmissionIdIsFreshPerDecode();
    void fastSnapshotMatchesGeneralDecoder_data();
    void fastSnapshotMatchesGeneralDecoder();
    void offEarthAircraftAreDropped_data();
    void offEarthAircraftAreDropped();
    void snapshotKeepsOneAircraftPerId_data();
    void snapshotKeepsOneAircraftPerId();
    void snapshotIsBoundedWithALoggedLine_data();
    void snapshotIsBoundedWithALoggedLine();
    void boundIsTakenOnTheRecordsAsSent_data();
    void boundIsTakenOnTheRecordsAsSent();
    void boundsLinesArePaced();
    void bareSnapshotIsToldWithoutDecoding_data();
    void bareSnapshotIsToldWithoutDecoding();
};

void TestServerMessage::tolerantFields_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("probe");
    QTest::addColumn<QVariant>("expected");

    // The value is pasted in as raw JSON, so text needs its own quotes: passing "\"5\"" gives
    // {"hello":{"protocolVersion":"5"}}, whereas "5" gives the number.
    const auto hello = [](const char *field, const char *value) {
        return QByteArray(R"({"hello":{")") + field + "\":" + value + "}}";
    };
    // Integers only from whole numbers that fit 64 bits.
    QTest::newRow("int 5") << hello("protocolVersion", "5") << QString("hello.protocolVersion") << QVariant(qint64(5));
    QTest::newRow("int 5.0") << hello("protocolVersion", "5.0") << QString("hello.protocolVersion") << QVariant(qint64(5));
    // A fraction is not rounded to 5 or 6. The field falls back to its default of 0, and the
    // message as a whole still decodes.
    QTest::newRow("int 5.5") << hello("protocolVersion", "5.5") << QString("hello.protocolVersion") << QVariant(qint64(0));
    QTest::newRow("int 1e30") << hello("protocolVersion", "1e30") << QString("hello.protocolVersion") << QVariant(qint64(0));
    QTest::newRow("int -1e30") << hello("protocolVersion", "-1e30") << QString("hello.protocolVersion") << QVariant(qint64(0));
    // 2^63 is one more than the largest qint64. The next row, 2^63 - 1, must arrive exactly; a
    // detour through a double would round it up to 2^63 and push it out of range.
    QTest::newRow("int 2^63") << hello("protocolVersion", "9223372036854775808") << QString("hello.protocolVersion") << QVariant(qint64(0));
    QTest::newRow("int max") << hello("protocolVersion", "9223372036854775807") << "hello.protocolVersion"
                             << QVariant(std::numeric_limits<qint64>::max());
    QTest::newRow("int min") << hello("protocolVersion", "-9223372036854775808") << "hello.protocolVersion"
                             << QVariant(std::numeric_limits<qint64>::min());
    QTest::newRow("int \"5\"") << hello("protocolVersion", "\"5\"") << QString("hello.protocolVersion") << QVariant(qint64(0));
    QTest::newRow("int true") << hello("protocolVersion", "true") << QString("hello.protocolVersion") << QVariant(qint64(0));
    // snapshotHz is the integer here whose default is not 0. Missing, null, text and a fraction
    // such as 2.5 all leave it at 5.
    QTest::newRow("snapshotHz missing") << QByteArray(R"({"hello":{}})") << QString("hello.snapshotHz") << QVariant(qint64(5));
    QTest::newRow("snapshotHz null") << hello("snapshotHz", "null") << QString("hello.snapshotHz") << QVariant(qint64(5));
    QTest::newRow("snapshotHz \"10\"") << hello("snapshotHz", "\"10\"") << QString("hello.snapshotHz") << QVariant(qint64(5));
    QTest::newRow("snapshotHz 10.0") << hello("snapshotHz", "10.0") << QString("hello.snapshotHz") << QVariant(qint64(10));
    QTest::newRow("snapshotHz 2.5") << hello("snapshotHz", "2.5") << QString("hello.snapshotHz") << QVariant(qint64(5));
    QTest::newRow("squawk \"1200\"") << QByteArray(R"({"snapshot":{"aircraft":[{"squawk":"1200"}]}})") << QString("aircraft.squawk") << QVariant(qint64(0));
    QTest::newRow("squawk 1200.0") << QByteArray(R"({"snapshot":{"aircraft":[{"squawk":1200.0}]}})") << QString("aircraft.squawk") << QVariant(qint64(1200));
    QTest::newRow("squawk 1200.5") << QByteArray(R"({"snapshot":{"aircraft":[{"squawk":1200.5}]}})") << QString("aircraft.squawk") << QVariant(qint64(0));
    QTest::newRow("seq -3") << QByteArray(R"({"commandResult":{"seq":-3}})") << QString("commandResult.seq") << QVariant(qint64(-3));
    QTest::newRow("prewarm 1e300") << QByteArray(R"({"prewarm":{"doneMin":1e300}})") << QString("prewarm.doneMin") << QVariant(qint64(0));
    // Reals from any number, never from text or flags.
    QTest::newRow("real 12.5") << hello("worldTimeSec", "12.5") << QString("hello.worldTimeSec") << QVariant(12.5);
    QTest::newRow("real integer") << hello("worldTimeSec", "12") << QString("hello.worldTimeSec") << QVariant(12.0);
    QTest::newRow("real \"12.5\"") << hello("worldTimeSec", "\"12.5\"") << QString("hello.worldTimeSec") << QVariant(0.0);
    QTest::newRow("real true") << hello("worldTimeSec", "true") << QString("hello.worldTimeSec") << QVariant(0.0);
    QTest::newRow("altFt integer") << QByteArray(R"({"snapshot":{"aircraft":[{"altFt":3000}]}})") << QString("aircraft.altFt") << QVariant(3000.0);
    QTest::newRow("altFt string") << QByteArray(R"({"snapshot":{"aircraft":[{"altFt":"3000"}]}})") << QString("aircraft.altFt") << QVariant(0.0);
    // Text only from strings.
    QTest::newRow("text") << hello("airspaceId", "\"SOCAL\"") << QString("hello.airspaceId") << QVariant(QString("SOCAL"));
    QTest::newRow("text number") << hello("airspaceId", "5") << QString("hello.airspaceId") << QVariant(QString());
    QTest::newRow("text null") << hello("airspaceId", "null") << QString("hello.airspaceId") << QVariant(QString());
    QTest::newRow("text object") << hello("airspaceId", "{}") << QString("hello.airspaceId") << QVariant(QString());
    // Flags only from true/false.
    QTest::newRow("flag true") << QByteArray(R"({"seat":{"vfrTraffic":true}})") << QString("seat.vfrTraffic") << QVariant(true);
    QTest::newRow("flag 1") << QByteArray(R"({"seat":{"vfrTraffic":1}})") << QString("seat.vfrTraffic") << QVariant(false);
    QTest::newRow("flag \"true\"") << QByteArray(R"({"seat":{"vfrTraffic":"true"}})") << QString("seat.vfrTraffic") << QVariant(false);
    QTest::newRow("handoffDue 1") << QByteArray(R"({"snapshot":{"aircraft":[{"handoffDue":1}]}})") << QString("aircraft.handoffDue") << QVariant(false);
    QTest::newRow("handoffDue string") << QByteArray(R"({"snapshot":{"aircraft":[{"handoffDue":"yes"}]}})") << QString("aircraft.handoffDue") << QVariant(false);
    // Lists read whole or not at all.
    QTest::newRow("strings") << QByteArray(R"({"seat":{"sectorIds":["A","B"]}})") << QString("seat.sectorIds") << QVariant(QString("A,B"));
    // One element of the wrong type discards the entire list: A, 5, B gives nothing, not A and B,
    // so a partial list is never taken for a full one.
    QTest::newRow("strings with null") << QByteArray(R"({"seat":{"sectorIds":["A",null]}})") << QString("seat.sectorIds") << QVariant(QString());
    QTest::newRow("strings with number") << QByteArray(R"({"seat":{"sectorIds":["A",5,"B"]}})") << QString("seat.sectorIds") << QVariant(QString());
    QTest::newRow("strings not a list") << QByteArray(R"({"seat":{"sectorIds":"A"}})") << QString("seat.sectorIds") << QVariant(QString());
    QTest::newRow("aircraft two") << QByteArray(R"({"snapshot":{"aircraft":[{},{}]}})") << QString("snapshot.aircraftCount") << QVariant(qsizetype(2));
    // The same rule holds for records: two good aircraft around a number give zero aircraft.
    QTest::newRow("aircraft with number") << QByteArray(R"({"snapshot":{"aircraft":[{"id":"a"},5,{"id":"b"}]}})") << QString("snapshot.aircraftCount") << QVariant(qsizetype(0));
    QTest::newRow("aircraft with null") << QByteArray(R"({"snapshot":{"aircraft":[{},null]}})") << QString("snapshot.aircraftCount") << QVariant(qsizetype(0));
    QTest::newRow("aircraft object") << QByteArray(R"({"snapshot":{"aircraft":{"id":"a"}}})") << QString("snapshot.aircraftCount") << QVariant(qsizetype(0));
    // The optional wind record.
    QTest::newRow("wind string") << QByteArray(R"({"snapshot":{"airports":[{"wind":"250@12"}]}})") << QString("snapshot.wind") << QVariant(QString("none"));
    QTest::newRow("wind null") << QByteArray(R"({"snapshot":{"airports":[{"wind":null}]}})") << QString("snapshot.wind") << QVariant(QString("none"));
    QTest::newRow("wind missing") << QByteArray(R"({"snapshot":{"airports":[{}]}})") << QString("snapshot.wind") << QVariant(QString("none"));
    // An empty object still counts as a wind record, with both numbers at 0. The next row shows
    // that the two fields are read independently: the text "7" costs only kts, and fromDeg keeps
    // its 250.
    QTest::newRow("wind {}") << QByteArray(R"({"snapshot":{"airports":[{"wind":{}}]}})") << QString("snapshot.wind") << QVariant(QString("0/0"));
    QTest::newRow("wind mixed") << QByteArray(R"({"snapshot":{"airports":[{"wind":{"fromDeg":250,"kts":"7"}}]}})") << QString("snapshot.wind") << QVariant(QString("250/0"));
    // workedBy reads "computer" unless a string is given.
    QTest::newRow("workedBy missing") << QByteArray(R"({"sectorState":{"positions":[{}]}})") << QString("position.workedBy") << QVariant(QString("computer"));
    QTest::newRow("workedBy null") << QByteArray(R"({"sectorState":{"positions":[{"workedBy":null}]}})") << QString("position.workedBy") << QVariant(QString("computer"));
    QTest::newRow("workedBy number") << QByteArray(R"({"sectorState":{"positions":[{"workedBy":3}]}})") << QString("position.workedBy") << QVariant(QString("computer"));
    QTest::newRow("workedBy empty") << QByteArray(R"({"sectorState":{"positions":[{"workedBy":""}]}})") << QString("position.workedBy") << QVariant(QString());
    QTest::newRow("sector workedBy") << QByteArray(R"({"sectorState":{"sectors":[{"workedBy":"stand-in"}]}})") << QString("sector.workedBy") << QVariant(QString("stand-in"));
}

void TestServerMessage::tolerantFields()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, probe);
    QFETCH(QVariant, expected);

    const auto message = ServerMessage::decode(json);
    QF_VERIFY_EXPECTED(message);
    // value() on an unknown key returns an empty std::function, and calling that would throw. This
    // check turns a misspelt probe name into a plain failure.
    QVERIFY(probes().contains(probe));
    QCOMPARE(probes().value(probe)(*message), expected);
}

void TestServerMessage::envelope_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("members");

    QTest::newRow("empty object") << QByteArray("{}") << true << QString("");
    // Keys the decoder does not know are skipped, so the message is valid and simply carries no
    // members.
    QTest::newRow("unknown keys only") << QByteArray(R"({"weather":{},"x":5})") << true << QString("");
    // A null member counts as absent, not as an error.
    QTest::newRow("null member") << QByteArray(R"({"hello":null})") << true << QString("");
    QTest::newRow("two members") << QByteArray(R"({"transmission":{},"hello":{}})") << true << QString("hello,transmission");
    QTest::newRow("all ten") << QByteArray(R"({"hello":{},"snapshot":{},"sectorState":{},"seat":{},"transmission":{},)"
                                           R"("commandResult":{},"notice":{},"landline":{},"advice":{},"prewarm":{}})")
                             << true << QString("hello,snapshot,sectorState,seat,transmission,commandResult,notice,landline,advice,prewarm");
    // Types are strict at this level: a member that is neither an object nor null refuses the
    // message, whereas a field of the wrong type inside a member only takes its default.
    QTest::newRow("member is a number") << QByteArray(R"({"hello":5})") << false << QString("");
    QTest::newRow("member is a list") << QByteArray(R"({"hello":[]})") << false << QString("");
    QTest::newRow("member is text") << QByteArray(R"({"seat":"x"})") << false << QString("");
    // A valid snapshot does not rescue the message; nothing is delivered from it in part.
    QTest::newRow("bad member beside good") << QByteArray(R"({"snapshot":{},"hello":"x"})") << false << QString("");
    QTest::newRow("bad later member") << QByteArray(R"({"hello":{},"prewarm":true})") << false << QString("");
    QTest::newRow("top level list") << QByteArray("[]") << false << QString("");
    QTest::newRow("top level number") << QByteArray("5") << false << QString("");
    QTest::newRow("not JSON") << QByteArray("{\"hello\":") << false << QString("");
    QTest::newRow("empty text") << QByteArray("") << false << QString("");
    QTest::newRow("trailing junk") << QByteArray("{} x") << false << QString("");
}

void TestServerMessage::envelope()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, ok);
    QFETCH(QString, members);

    const auto message = ServerMessage::decode(json);
    QCOMPARE(message.has_value(), ok);
    if (ok)
        QCOMPARE(presentMembers(*message), members);
    else
        QVERIFY(!message.error().isEmpty());
}

void TestServerMessage::emptyHelloTakesDefaults()
{
    const auto m = ServerMessage::decode(R"({"hello":{}})");
    QVERIFY(m && m->hello);
    const ServerHello &h = *m->hello;
    // The one default here that is not zero or empty, so it must survive a hello that has no keys.
    QCOMPARE(h.snapshotHz, 5);
    QCOMPARE(h.protocolVersion, 0);
    QCOMPARE(h.startMinuteOfDay, 0);
    QCOMPARE(h.worldTimeSec, 0.0);
    QCOMPARE(h.simSpeed, 0.0);
    QVERIFY(h.airspaceId.isEmpty() && h.serverMode.isEmpty() && h.trafficLevel.isEmpty()
            && h.customScheduleId.isEmpty());
}

void TestServerMessage::aircraftRoundTripsEveryField()
{
    const QJsonObject fixture = fixtures::fullAircraft(7);
    // Guards the comparison itself: a fixture that lost a key would otherwise leave that field
    // untested without any sign.
    QCOMPARE(fixture.size(), 41);
    const auto message = ServerMessage::decode(
        QJsonDocument(QJsonObject{{"snapshot", QJsonObject{{"aircraft", QJsonArray{fixture}}}}}).toJson());
    QVERIFY(message && message->snapshot);
    QCOMPARE(message->snapshot->aircraft.size(), 1);
    const QJsonObject back = aircraftJson(message->snapshot->aircraft.first());
    // Goes key by key first so that a failure names the field. The comparison after the loop also
    // catches a key that aircraftJson() writes and the fixture lacks.
    for (auto it = fixture.constBegin(); it != fixture.constEnd(); ++it)
        QVERIFY2(back.value(it.key()) == it.value(), qPrintable(it.key()));
    QCOMPARE(back, fixture);
}

void TestServerMessage::emptyAircraftIsAllDefaults()
{
    const auto message = ServerMessage::decode(R"({"snapshot":{"aircraft":[{}]}})");
    QVERIFY(message && message->snapshot);
    const QJsonObject back = aircraftJson(message->snapshot->aircraft.first());
    for (auto it = back.constBegin(); it != back.constEnd(); ++it) {
        const QJsonValue v = it.value();
        // Accepts an empty string, a zero or false. A field written back as anything else, null
        // included, fails with its key as the message.
        const bool isDefault = (v.isString() && v.toString().isEmpty()) || (v.isDouble() && v.toDouble() == 0)
            || (v.isBool() && !v.toBool());
        QVERIFY2(isDefault, qPrintable(it.key()));
    }
}

void TestServerMessage::otherRecordsReadTheirKeys()
{
    const auto m = ServerMessage::decode(R"({
        "sectorState":{"sectors":[{"id":"S1","label":"Lax Final","freq":"124.300","kind":"arrival","aircraftCount":4,"workedBy":"human","positionId":"P1"}],
                       "positions":[{"id":"P1","label":"Final","freq":"124.300","sectorIds":["S1","S2"],"aircraftCount":6,"workedBy":"kestrel"}]},
        "seat":{"sectorIds":["S1"],"error":"Sign In Required","reliefUntilSec":95.5,"vfrTraffic":true},
        "commandResult":{"seq":12,"ok":true,"reason":"unable"},
        "notice":{"kind":"tower_cab","callsign":"SWA1","text":"{}"},
        "landline":{"seq":3,"worldTimeSec":10,"fromSectorId":"A","toSectorId":"B","callsign":"C","text":"T","outcome":"request","tag":"release"},
        "advice":{"callsign":"UAL2","json":"{\"k\":1}","text":"Descend"},
        "prewarm":{"doneMin":4,"totalMin":15}})");
    QF_VERIFY_EXPECTED(m);
    const SectorInfo &s = m->sectorState->sectors.at(0);
    // One comparison covers six text fields: S1, Lax Final, 124.300, arrival, human and P1 are
    // joined in this order, so a value read into the wrong field changes the result.
    QCOMPARE(s.id + s.label + s.freq + s.kind + s.workedBy + s.positionId, QString("S1Lax Final124.300arrivalhumanP1"));
    QCOMPARE(s.aircraftCount, 4);
    const OpenPosition &p = m->sectorState->positions.at(0);
    QCOMPARE(p.sectorIds, QStringList({"S1", "S2"}));
    QCOMPARE(p.aircraftCount, 6);
    QCOMPARE(p.workedBy, QString("kestrel"));
    QCOMPARE(m->seat->error, QString("Sign In Required"));
    QCOMPARE(m->seat->reliefUntilSec, 95.5);
    QVERIFY(m->seat->vfrTraffic);
    QCOMPARE(m->commandResult->seq, 12);
    QVERIFY(m->commandResult->ok);
    QCOMPARE(m->notice->kind + m->notice->callsign + m->notice->text, QString("tower_cabSWA1{}"));
    QCOMPARE(m->landline->outcome + m->landline->tag, QString("requestrelease"));
    QCOMPARE(m->landline->seq, 3);
    QCOMPARE(m->advice->callsign + m->advice->json + m->advice->text, QString("UAL2{\"k\":1}Descend"));
    QCOMPARE(m->prewarm->doneMin, 4);
    QCOMPARE(m->prewarm->totalMin, 15);
}

void TestServerMessage::transmissionIdIsFreshPerDecode()
{
    const QByteArray text = R"({"transmission":{"id":"11111111-1111-1111-1111-111111111111","worldTimeSec":5,)"
                            R"("freq":"124.3","sectorId":"S","callsign":"AAL1","speaker":"pilot","text":"Hi","durationSec":2}})";
    const auto a = ServerMessage::decode(text);
    const auto b = ServerMessage::decode(text);
    QVERIFY(a && a->transmission && b && b->transmission);
    QVERIFY(!a->transmission->id.isNull());
    // Both decodes read the same bytes, yet the ids differ, and the next check shows that the id
    // in the JSON is not used either. An id therefore identifies one decoded object and cannot be
    // used to recognise a transmission that was sent twice.
    QVERIFY(a->transmission->id != b->transmission->id);
    QVERIFY(a->transmission->id != QUuid(QStringLiteral("11111111-1111-1111-1111-111111111111")));
    QCOMPARE(a->transmission->text, b->transmission->text);
    QCOMPARE(a->transmission->speaker, QString("pilot"));
    QCOMPARE(a->transmission->durationSec, 2.0);
}

// The snapshot fast path must give exactly what the general decoder gives, or step aside.
void TestServerMessage::fastSnapshotMatchesGeneralDecoder_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("fast"); // whether the fast path is expected to answer

    QTest::newRow("full fixture") << fixtures::snapshotMessage(3) << true;
    QTest::newRow("empty snapshot") << QByteArray(R"({"snapshot":{}})") << true;
    QTest::newRow("whitespace") << QByteArray(" {\n\t\"snapshot\" : { \"aircraft\" : [ { } ] } }\r\n") << true;
    // The last squawk is text, so the fast reader must not hold on to the 1200 it met first: the
    // general decoder sees only "x" and reads 0. For the id, b replaces a.
    QTest::newRow("duplicate key, last wins") << QByteArray(R"({"snapshot":{"aircraft":[{"squawk":1200,"squawk":"x","id":"a","id":"b"}]}})") << true;
    QTest::newRow("numbers at the edges")
        << QByteArray(R"({"snapshot":{"worldTimeSec":-0,"aircraft":[{"squawk":9223372036854775807,"lat":1e-300,"lon":-0.0,"altFt":123456789012345678901234,"vsFpm":1E+2}]}})") << true;
    // Whether a number is whole depends on its value, not on how it is spelled: 1.5e1 is 15 and
    // 12.0 is 12. 2^63 does not fit 64 bits while -2^63 just does, so the first gives 0 and the
    // second is kept.
    QTest::newRow("2^63 and fractions") << QByteArray(R"({"snapshot":{"aircraft":[{"squawk":9223372036854775808},{"squawk":-9223372036854775808},{"squawk":12.0},{"squawk":1.5e1}]}})") << true;
    QTest::newRow("wrong types") << QByteArray(R"({"snapshot":{"worldTimeSec":"1","aircraft":[{"id":5,"lat":"1","handoffDue":1,"ident":"true","squawk":true,"type":null,"stand":[1,{"a":[]}]}]}})") << true;
    // The 7 empties the aircraft list but leaves the airports alone. Of the two airports the first
    // has no wind, since "x" is no object, and the second has one with kts 3 and fromDeg 0.
    QTest::newRow("bad aircraft element") << QByteArray(R"({"snapshot":{"aircraft":[{"id":"a"},7],"airports":[{"icao":"KLAX","wind":"x"},{"wind":{"kts":3,"fromDeg":"n"}}]}})") << true;
    QTest::newRow("aircraft not a list") << QByteArray(R"({"snapshot":{"aircraft":{"id":"a"},"airports":null}})") << true;
    QTest::newRow("unknown members skipped") << QByteArray(R"({"snapshot":{"extra":{"a":[1,2,{"b":null}]},"aircraft":[{"x":[true,false]}]}})") << true;
    // From here on the fast reader steps aside. That is no verdict on the text: this row is valid
    // JSON and decodes by the general path, while 01 or trailing junk further down is not JSON at
    // all.
    QTest::newRow("escape takes the general path") << QByteArray(R"({"snapshot":{"aircraft":[{"callsign":"A\u00e9"}]}})") << false;
    QTest::newRow("non-ASCII takes the general path") << QByteArray("{\"snapshot\":{\"aircraft\":[{\"callsign\":\"\xc3\xa9\"}]}}") << false;
    QTest::newRow("two members take the general path") << QByteArray(R"({"snapshot":{},"hello":{}})") << false;
    QTest::newRow("overflowing number") << QByteArray(R"({"snapshot":{"worldTimeSec":1e400}})") << false;
    QTest::newRow("leading zero") << QByteArray(R"({"snapshot":{"worldTimeSec":01}})") << false;
    QTest::newRow("trailing junk") << QByteArray(R"({"snapshot":{}} x)") << false;
    QTest::newRow("unterminated") << QByteArray(R"({"snapshot":{"aircraft":[{})") << false;
}

void TestServerMessage::fastSnapshotMatchesGeneralDecoder()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, fast);

    const auto quick = SnapshotReader::tryDecode(json);
    QCOMPARE(quick.has_value(), fast);
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    // fromJson() takes an object, so text that does not parse to one gets an error built here.
    // Both branches need the same std::expected type for the conditional to compile.
    const auto general = doc.isObject() ? ServerMessage::fromJson(doc.object())
                                        : std::expected<ServerMessage, QString>(std::unexpected(QString("not JSON")));
    const auto decoded = ServerMessage::decode(json);
    // Checked even where the fast reader declined, so that decode() and the general decoder agree
    // on what is accepted.
    QCOMPARE(decoded.has_value(), general.has_value());
    // A declined row has no fast result to compare, and some of these rows have no general result
    // either.
    if (!quick)
        return;
    QVERIFY(general && general->snapshot && quick->snapshot);
    const WorldSnapshot &a = *quick->snapshot, &b = *general->snapshot;
    QCOMPARE(a.worldTimeSec, b.worldTimeSec);
    // -0.0 and 0.0 compare equal, so the sign needs a check of its own; the row with a
    // worldTimeSec of -0 depends on it.
    QCOMPARE(std::signbit(a.worldTimeSec), std::signbit(b.worldTimeSec));
    // The sizes are compared first because the loop indexes both lists with the same i.
    QCOMPARE(a.aircraft.size(), b.aircraft.size());
    for (qsizetype i = 0; i < a.aircraft.size(); ++i)
        QCOMPARE(aircraftJson(a.aircraft.at(i)), aircraftJson(b.aircraft.at(i)));
    QCOMPARE(a.airports.size(), b.airports.size());
    for (qsizetype i = 0; i < a.airports.size(); ++i) {
        const AirportWeather &x = a.airports.at(i), &y = b.airports.at(i);
        QCOMPARE(x.icao + x.runwaysInUse, y.icao + y.runwaysInUse);
        QCOMPARE(x.gustKts, y.gustKts);
        QCOMPARE(x.altimeterInhg, y.altimeterInhg);
        QCOMPARE(x.wind.has_value(), y.wind.has_value());
        // The presence of wind was found equal just above, so testing one side is enough before
        // both are dereferenced.
        if (x.wind)
            QVERIFY(x.wind->fromDeg == y.wind->fromDeg && x.wind->kts == y.wind->kts);
    }
}

// A position off the earth or an altitude no aircraft flies is dropped as the snapshot is read:
// nothing after the decode ever turns it into screen coordinates. Both decoders agree (the é
// takes the general path), and a line says how many went.
void TestServerMessage::offEarthAircraftAreDropped_data()
{
    QTest::addColumn<QByteArray>("aircraft");
    QTest::addColumn<QString>("kept"); // ids, in order

    QTest::newRow("latitude 1e300") << QByteArray(R"([{"id":"a","lat":1e300,"lon":-118},{"id":"b","lat":34,"lon":-118}])") << "b";
    // The limits belong to the earth: 90 and -180 are kept, while 90.0001 and -91 go. The
    // longitude row does the same with 180 and 180.5.
    QTest::newRow("latitudes just past the poles")
        << QByteArray(R"([{"id":"n","lat":90.0001},{"id":"s","lat":-91},{"id":"p","lat":90,"lon":-180}])") << "p";
    QTest::newRow("longitudes past the date line")
        << QByteArray(R"([{"id":"e","lon":180.5},{"id":"w","lon":-1e308},{"id":"x","lon":180}])") << "x";
    // 60000 and -1400 ft are kept, 1e12 and -5000 ft are not. The rows place the limits between
    // these values without fixing them exactly.
    QTest::newRow("absurd altitudes") << QByteArray(R"([{"id":"hi","altFt":1e12},{"id":"lo","altFt":-5000},)"
                                                    R"({"id":"ok","altFt":60000},{"id":"dead-sea","altFt":-1400}])")
                                      << "ok dead-sea";
    // Dropping comes before repeats are resolved. The second record for a is off the earth and
    // goes first, so it cannot replace the good one. In the opposite order it would win as the
    // last record sent and then be dropped, leaving only b.
    QTest::newRow("a later record off the earth leaves the earlier one")
        << QByteArray(R"([{"id":"a","lat":33.9},{"id":"b"},{"id":"a","lat":-400}])") << "a b";
    QTest::newRow("all of them") << QByteArray(R"([{"id":"a","lat":1e300},{"id":"b","lon":1e300}])") << "";
}

void TestServerMessage::offEarthAircraftAreDropped()
{
    QFETCH(QByteArray, aircraft);
    QFETCH(QString, kept);
    // The first pass adds nothing and lets the fast reader answer. The second appends an unknown
    // key with a non-ASCII value after the list, which sends the same aircraft through the general
    // decoder.
    for (const QByteArray &extra : {QByteArray(), QByteArray(R"(,"x":"é")")}) {
        // Qt Test fails the row if an announced message does not arrive, so this also proves that
        // a line is logged. The pattern demands a count that does not start with 0, and must be
        // announced again for each pass.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("dropped [1-9][0-9]* off the earth"));
        const auto m = ServerMessage::decode(R"({"snapshot":{"aircraft":)" + aircraft + extra + "}}");
        QVERIFY(m && m->snapshot);
        QStringList got;
        for (const AircraftState &a : m->snapshot->aircraft) {
            got << a.id;
            QVERIFY(a.onEarth());
        }
        QCOMPARE(got.join(u' '), kept);
    }
}

// Per-aircraft state is keyed by id, so a snapshot never holds two aircraft under one id; the
// last one sent wins and keeps its place. Both decoders agree (the é takes the general path).
void TestServerMessage::snapshotKeepsOneAircraftPerId_data()
{
    QTest::addColumn<QByteArray>("aircraft");
    QTest::addColumn<QString>("expected"); // id:callsign, in order

    QTest::newRow("distinct ids unchanged") << QByteArray(R"([{"id":"a","callsign":"A"},{"id":"b","callsign":"B"}])")
                                            << "a:A b:B";
    // The kept record stands where the last one was sent: a first appears before b, but the result
    // is b and then a with callsign A2.
    QTest::newRow("repeat keeps the last, in its place")
        << QByteArray(R"([{"id":"a","callsign":"A1"},{"id":"b","callsign":"B"},{"id":"a","callsign":"A2"}])") << "b:B a:A2";
    QTest::newRow("many repeats of one id") << QByteArray(R"([{"id":"a","callsign":"1"},{"id":"a","callsign":"2"},)"
                                                          R"({"id":"a","callsign":"3"},{"id":"c","callsign":"C"}])")
                                            << "a:3 c:C";
    // Without an id there is nothing to tell two records apart by, so X and Y both stay, while the
    // two records for a become one.
    QTest::newRow("records without an id are all kept") << QByteArray(R"([{"callsign":"X"},{"callsign":"Y"},{"id":"a"},{"id":"a"}])")
                                                        << ":X :Y a:";
}

void TestServerMessage::snapshotKeepsOneAircraftPerId()
{
    QFETCH(QByteArray, aircraft);
    QFETCH(QString, expected);
    for (const QByteArray &extra : {QByteArray(), QByteArray(R"(,"x":"é")")}) {
        // The expected text has one colon per kept aircraft and the JSON one opening brace per
        // record sent. With three sent and two kept, 2 < 3 and a warning is due; with two and two
        // none is announced. This works as long as the records hold no nested objects and no
        // braces or colons in their texts.
        if (expected.count(u':') < aircraft.count("{"))
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("dropped [1-9][0-9]* aircraft with a repeated id"));
        const auto m = ServerMessage::decode(R"({"snapshot":{"aircraft":)" + aircraft + extra + "}}");
        QVERIFY(m && m->snapshot);
        QStringList got;
        for (const AircraftState &a : m->snapshot->aircraft)
            got << a.id + u':' + a.callsign;
        QCOMPARE(got.join(u' '), expected);
    }
}

// However much an engine sends, a snapshot holds a bounded number of aircraft with bounded
// texts, and a line in the log says what was left out.
void TestServerMessage::snapshotIsBoundedWithALoggedLine_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("callsignLength");
    QTest::addColumn<bool>("generalPath");
    QTest::addColumn<int>("keptCount");
    QTest::addColumn<int>("keptLength");
    QTest::addColumn<QString>("logged"); // empty: nothing logged

    const int cap = int(WorldSnapshot::kMaxAircraft);
    const int limit = int(WorldSnapshot::kMaxTextLength);
    QTest::newRow("within bounds") << 300 << 7 << false << 300 << 7 << QString();
    // 15000 is 20,000 less a bound of 5000, so these patterns must change along with kMaxAircraft.
    // Records beyond the bound are counted apart from dropped ones, which is why the line still
    // says "dropped 0".
    QTest::newRow("20,000 aircraft") << 20'000 << 7 << false << cap << 7 << QString("dropped 0 .* and 15000 beyond");
    QTest::newRow("20,000 aircraft, general decoder") << 20'000 << 7 << true << cap << 7 << QString("15000 beyond");
    // The count is of shortened texts, one callsign in each of the two aircraft. A long text is
    // cut to the limit, and its aircraft is kept.
    QTest::newRow("100,000-character callsign") << 2 << 100'000 << false << 2 << limit << QString("cut 2 texts");
    QTest::newRow("long callsign, general decoder") << 1 << 100'000 << true << 1 << limit << QString("cut 1 texts");
}

void TestServerMessage::snapshotIsBoundedWithALoggedLine()
{
    QFETCH(int, count);
    QFETCH(int, callsignLength);
    QFETCH(bool, generalPath);
    QFETCH(int, keptCount);
    QFETCH(int, keptLength);
    QFETCH(QString, logged);

    QByteArray json = R"({"snapshot":{"worldTimeSec":12,"aircraft":[)";
    const QByteArray callsign(callsignLength, 'Q');
    // Each record gets its own id, so the rule against repeated ids removes nothing and the bound
    // alone decides the count.
    for (int i = 0; i < count; ++i)
        json += (i ? "," : "") + QByteArray(R"({"id":"a)") + QByteArray::number(i) + R"(","callsign":")" + callsign
            + R"(","altFt":12000})";
    json += generalPath ? QByteArray(R"(],"note":"é"}})") : QByteArray("]}}");
    if (!logged.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(logged));

    const auto m = ServerMessage::decode(json);
    QVERIFY(m && m->snapshot);
    QCOMPARE(m->snapshot->aircraft.size(), keptCount);
    QCOMPARE(m->snapshot->aircraft.first().callsign.size(), keptLength);
    // Together with the size, this shows that the records kept are those at the front of the list.
    // The altitude of the last one shows that it was read in full up to the bound.
    QCOMPARE(m->snapshot->aircraft.first().id, QString("a0"));
    QCOMPARE(m->snapshot->aircraft.last().altFt, 12000.0);
}

// Reading stops at the bound, on the records as sent: what follows is only counted, so a
// repeated id past it changes nothing, while an element past it that is not an object still
// empties the list. Both decoders agree (the é takes the general path).
void TestServerMessage::boundIsTakenOnTheRecordsAsSent_data()
{
    QTest::addColumn<QByteArray>("after"); // elements after a full list of distinct aircraft
    QTest::addColumn<int>("keptCount");
    QTest::addColumn<QString>("logged");

    const int cap = int(WorldSnapshot::kMaxAircraft);
    // The last record sent normally wins for a repeated id, but this one lies past the bound and
    // is only counted. The test later checks that a0 still has the callsign C0 and not LATE.
    QTest::newRow("repeat past the bound unread") << QByteArray(R"({"id":"a0","callsign":"LATE"})") << cap
                                                  << QString("dropped 0 .* and 1 beyond");
    // Counting must step over whole elements: the inner array and the bracket inside the string
    // "]" must not be taken for the end of the list.
    QTest::newRow("two past the bound counted") << QByteArray(R"({"id":"x"},{"id":"y","n":[1,{"z":"]"}]})") << cap
                                                << QString("dropped 0 .* and 2 beyond");
    // Being past the bound does not excuse a wrong type. As elsewhere, one element that is no
    // object empties the list, here after thousands of good ones, and no line is announced for it.
    QTest::newRow("number past the bound empties the list") << QByteArray("7") << 0 << QString();
}

void TestServerMessage::boundIsTakenOnTheRecordsAsSent()
{
    QFETCH(QByteArray, after);
    QFETCH(int, keptCount);
    QFETCH(QString, logged);

    QByteArray records;
    // Fills the list exactly to the bound. Every record ends in a comma, so the row's text must
    // follow to make the list valid JSON.
    for (qsizetype i = 0; i < WorldSnapshot::kMaxAircraft; ++i)
        records += R"({"id":"a)" + QByteArray::number(i) + R"(","callsign":"C)" + QByteArray::number(i) + R"("},)";
    for (const QByteArray &extra : {QByteArray(), QByteArray(R"(,"x":"é")")}) {
        if (!logged.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(logged));
        const auto m = ServerMessage::decode(R"({"snapshot":{"aircraft":[)" + records + after + "]" + extra + "}}");
        QVERIFY(m && m->snapshot);
        const QList<AircraftState> &aircraft = m->snapshot->aircraft;
        QCOMPARE(aircraft.size(), keptCount);
        if (keptCount > 0) {
            QCOMPARE(aircraft.first().id + aircraft.first().callsign, QString("a0C0"));
            // The ids count from 0, so with a bound of 5000 the last one kept is a4999.
            QCOMPARE(aircraft.last().id, QString("a%1").arg(WorldSnapshot::kMaxAircraft - 1));
        }
    }
}

// An engine repeating an oversized picture writes one line per pace; the next line says how
// many were held back meanwhile, and a picture within bounds is not counted.
void TestServerMessage::boundsLinesArePaced()
{
    // Time stands still unless the test moves it, so the pace can be checked without waiting.
    qint64 nowMs = 0;
    // The clock holds a reference to a local variable and must not be called once this method has
    // returned. init() sets the pace anew, without this clock, before the next row.
    SnapshotBounds::setLogPace(std::chrono::seconds(10), [&nowMs] { return nowMs; });
    const auto oversized = [](int worldTime) {
        QByteArray json = R"({"snapshot":{"worldTimeSec":)" + QByteArray::number(worldTime) + R"(,"aircraft":[)";
        // The <= makes one record more than the bound, hence the "1 beyond" in the expected line.
        for (qsizetype i = 0; i <= WorldSnapshot::kMaxAircraft; ++i)
            json += (i ? "," : "") + QByteArray(R"({"id":"a)") + QByteArray::number(i) + R"("})";
        return json + "]}}";
    };
    const QByteArray within = R"({"snapshot":{"worldTimeSec":9,"aircraft":[{"id":"a"}]}})";

    // The first line has nothing held back to report, so the pattern requires the text to end at
    // "characters", with no remark after it.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^snapshot at 1 s: .* and 1 beyond .*characters$"));
    QVERIFY(ServerMessage::decode(oversized(1)));
    // From here to the end of the test a line with "beyond" is a failure unless ignoreMessage()
    // has announced it. Set before the first decode, it would leave less room to see which line
    // was wrong; set here, it guards the silent stretch.
    QTest::failOnWarning(QRegularExpression("beyond"));
    // The clock reads 3000, 6000 and 9000 ms, all less than 10 s after the first line, so three
    // oversized snapshots are held back. The three within bounds must not add to that number.
    for (int t = 2; t <= 4; ++t) {
        nowMs += 3000;
        QVERIFY(ServerMessage::decode(oversized(t)));
        QVERIFY(ServerMessage::decode(within));
    }
    // Exactly 10 s after the first line is late enough for the next one. It reports the 3 held
    // back and not itself.
    nowMs = 10'000;
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(R"(^snapshot at 5 s: .* \(3 more snapshots like it since the last line\)$)"));
    QVERIFY(ServerMessage::decode(oversized(5)));
    // Only 5 s have passed since the line at 10,000 ms, so this one stays silent: the pace runs
    // from the last line written.
    nowMs = 15'000;
    QVERIFY(ServerMessage::decode(oversized(6)));
}

void TestServerMessage::bareSnapshotIsToldWithoutDecoding_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("bare");

    QTest::newRow("snapshot alone") << QByteArray(R"({"snapshot":{"aircraft":[{"id":"a"}]}})") << true;
    QTest::newRow("with white space") << QByteArray(" {\n \"snapshot\" :\t{ } }\r\n") << true;
    // Braces and brackets inside strings do not count towards nesting, and the escaped quote does
    // not end its string.
    QTest::newRow("braces inside strings") << QByteArray(R"({"snapshot":{"a":"}{\"}","b":["]"]}})") << true;
    // The two backslashes are one escaped backslash, so the quote after them closes the string.
    // Taking that quote as escaped would turn the following text inside out and misplace the
    // braces.
    QTest::newRow("escaped backslash ends a string") << QByteArray(R"({"snapshot":{"a":"x\\","b":"}"}})") << true;
    // The same trap with a second member behind it: the seat must still be noticed, or a message
    // that carries more than a snapshot would pass as a bare one.
    QTest::newRow("escaped backslash before a seat") << QByteArray(R"({"snapshot":{"a":"\\"},"seat":{}})") << false;
    QTest::newRow("snapshot then seat") << QByteArray(R"({"snapshot":{},"seat":{"sectorIds":[]}})") << false;
    QTest::newRow("seat then snapshot") << QByteArray(R"({"seat":{},"snapshot":{}})") << false;
    QTest::newRow("seat") << QByteArray(R"({"seat":{"sectorIds":["A"]}})") << false;
    QTest::newRow("snapshot not an object") << QByteArray(R"({"snapshot":5})") << false;
    // The check has to follow the text to its end: an object left open, or anything but white
    // space after the last brace, gives false.
    QTest::newRow("unterminated") << QByteArray(R"({"snapshot":{"aircraft":[)") << false;
    QTest::newRow("trailing junk") << QByteArray(R"({"snapshot":{}} x)") << false;
    // The word snapshot counts only as the top-level key, not as part of another member's text.
    QTest::newRow("key in a string value") << QByteArray(R"({"notice":{"text":"\"snapshot\":{}"}})") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestServerMessage::bareSnapshotIsToldWithoutDecoding()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, bare);
    QCOMPARE(ServerMessage::isBareSnapshot(json), bare);
}

// Starts the tests with a QCoreApplication, so no display is needed. The include after it brings
// in the moc output, which a Q_OBJECT class declared in a .cpp file requires.
QTEST_GUILESS_MAIN(TestServerMessage)
#include "tst_servermessage.moc"
