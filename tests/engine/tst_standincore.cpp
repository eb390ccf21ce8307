// The real atc-core.js from the build, run in the program's JavaScriptCore host: every static
// answer must pass the program's strict decoders, and the in-process simulation must speak the
// session protocol the session expects.
#include "common/CoreAsk.h"
#include "common/TestPaths.h"
#include "common/SteadyDay.h"
#include "engine/JSCoreHost.h"
#include "protocol/Briefing.h"
#include "protocol/Catalog.h"
#include "protocol/FocusRingInfo.h"
#include "protocol/MapData.h"
#include "protocol/Rating.h"
#include "protocol/ScheduleAirport.h"
#include "protocol/ScheduleBaseline.h"
#include "protocol/ScopeAlerts.h"
#include "protocol/SeatKind.h"
#include "protocol/SeatMarks.h"
#include "protocol/ServerMessage.h"
#include "protocol/SurfaceFrameInfo.h"
#include "protocol/SurfaceMapData.h"
#include "protocol/TrafficLevels.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QtTest>

#include <memory>

class TestStandInCore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void staticAnswersDecodeStrictly_data();
    void staticAnswersDecodeStrictly();
    void catalogAndMapAgree();
    void briefingForEveryPosition();
    void scheduleBaselines();
    void surfaceMapForEveryTowerAndGroundField();
    void framesRoundTrip_data();
    void framesRoundTrip();
    void inProcessSessionAndScopeAnswers();

private:
    CoreAnswer ask(const QString &method, const CoreArgs &args = {});
    std::unique_ptr<JSCoreHost> m_host;
    QStringList m_posts;
    qint64 m_progressDone = -1;
    qint64 m_progressTotal = -1;
};

CoreAnswer TestStandInCore::ask(const QString &method, const CoreArgs &args)
{
    return askCore(*m_host, method, args, 10000);
}

void TestStandInCore::initTestCase()
{
    const QString path = (qfBinDir() + QStringLiteral("/atc-core.js"));
    QVERIFY2(QFileInfo::exists(path), "atc-core.js is built beside the binaries");
    m_host = std::make_unique<JSCoreHost>(path);
    QVERIFY2(m_host->problem().isEmpty(), qPrintable(m_host->problem()));
    m_host->onServerJSON = [this](const QString &json) { m_posts << json; };
    m_host->onProgress = [this](qint64 d, qint64 n) {
        m_progressDone = d;
        m_progressTotal = n;
    };
    m_host->onLog = [](const QString &line) { qInfo("[core] %s", qPrintable(line)); };
}

void TestStandInCore::cleanupTestCase()
{
    m_host.reset();
}

using Decoder = std::function<QString(const QByteArray &)>;
Q_DECLARE_METATYPE(Decoder)

template <typename Result>
static QString errorOf(const std::expected<Result, QString> &r)
{
    return r ? QString() : r.error();
}

void TestStandInCore::staticAnswersDecodeStrictly_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<Decoder>("decode");
    QTest::newRow("mapData") << QStringLiteral("mapData") << Decoder([](const QByteArray &j) { return errorOf(MapData::fromJson(j)); });
    QTest::newRow("catalog") << QStringLiteral("catalog") << Decoder([](const QByteArray &j) { return errorOf(Catalog::decode(j)); });
    QTest::newRow("ratings") << QStringLiteral("ratings") << Decoder([](const QByteArray &j) {
        const auto r = Rating::decodeList(j);
        if (!r)
            return r.error();
        return r->isEmpty() ? QStringLiteral("no ratings") : QString();
    });
    QTest::newRow("trafficLevels") << QStringLiteral("trafficLevels") << Decoder([](const QByteArray &j) {
        const auto r = TrafficLevels::decode(j);
        if (!r)
            return r.error();
        QStringList ids;
        for (const auto &l : r->levels)
            ids << l.id;
        // The session's built-in ids, so a saved choice keeps meaning the same level.
        if (ids != QStringList { QStringLiteral("light"), QStringLiteral("normal"), QStringLiteral("real") })
            return QStringLiteral("level ids ") + ids.join(u',');
        return r->defaultLevel == QLatin1String("real") ? QString() : QStringLiteral("default ") + r->defaultLevel;
    });
    QTest::newRow("scheduleAirports") << QStringLiteral("scheduleAirports") << Decoder([](const QByteArray &j) {
        const auto r = ScheduleAirport::decodeList(j);
        if (!r)
            return r.error();
        return r->size() >= 4 ? QString() : QStringLiteral("too few airports");
    });
    QTest::newRow("briefing of no sectors") << QStringLiteral("briefing") << Decoder([](const QByteArray &j) { return errorOf(Briefing::decode(j)); });
}

void TestStandInCore::staticAnswersDecodeStrictly()
{
    QFETCH(QString, method);
    QFETCH(Decoder, decode);
    const CoreArgs args = method == QLatin1String("briefing") ? CoreArgs { QStringLiteral("[]"), false } : CoreArgs {};
    const CoreAnswer answer = ask(method, args);
    QVERIFY2(answer.has_value(), "the core answers");
    const QString error = decode(answer->toUtf8());
    QVERIFY2(error.isEmpty(), qPrintable(method + QStringLiteral(": ") + error));
}

void TestStandInCore::catalogAndMapAgree()
{
    const auto catalog = Catalog::decode(ask(QStringLiteral("catalog"))->toUtf8());
    QVERIFY(catalog);
    const auto map = MapData::fromJson(ask(QStringLiteral("mapData"))->toUtf8());
    QVERIFY(map);
    QSet<QString> mapSectors;
    for (const auto &s : map->sectors) {
        mapSectors.insert(s.id);
        QVERIFY2(catalog->sectors.contains(s.id), qPrintable(s.id));
        QVERIFY(!s.shapes.isEmpty());
        for (const auto &shape : s.shapes)
            QVERIFY2(shape.pts.size() >= 3, qPrintable(s.id));
    }
    QSet<QString> airports;
    for (const auto &a : map->airports)
        airports.insert(a.icao);
    for (const QString icao : { "KLAX", "KBUR", "KSAN", "KLAS" })
        QVERIFY2(airports.contains(icao), qPrintable(icao));
    QSet<QString> facilities;
    for (const auto &f : catalog->facilities)
        facilities.insert(f.id);
    for (auto it = catalog->sectors.cbegin(); it != catalog->sectors.cend(); ++it) {
        QVERIFY2(mapSectors.contains(it.key()), qPrintable(it.key()));
        QVERIFY2(seatKindFromRawValue(it->cat).has_value(), qPrintable(it->cat));
        QVERIFY2(it->facility && facilities.contains(*it->facility), qPrintable(it.key()));
        for (const QString &field : it->fields)
            QVERIFY2(airports.contains(field), qPrintable(field));
    }
    QVERIFY(catalog->sectors.contains(catalog->featured));
    for (const QString &id : catalog->priority.ground + catalog->priority.tower)
        QVERIFY2(catalog->sectors.contains(id), qPrintable(id));
    // Named 5-character fixes exist for drag-to-fix.
    int labelled = 0;
    for (const auto &f : map->fixes)
        labelled += f.name.size() == 5 ? 1 : 0;
    QVERIFY(labelled > 20);
}

void TestStandInCore::briefingForEveryPosition()
{
    const auto catalog = Catalog::decode(ask(QStringLiteral("catalog"))->toUtf8());
    QVERIFY(catalog);
    for (auto it = catalog->sectors.cbegin(); it != catalog->sectors.cend(); ++it) {
        const QString ids = QStringLiteral("[\"%1\"]").arg(it.key());
        const CoreAnswer answer = ask(QStringLiteral("briefing"), { ids, false });
        QVERIFY2(answer, qPrintable(it.key()));
        const auto briefing = Briefing::decode(answer->toUtf8());
        QVERIFY2(briefing, qPrintable(it.key() + QStringLiteral(": ") + errorOf(briefing)));
        QVERIFY(!briefing->summary.isEmpty());
        QVERIFY(!briefing->pieces.isEmpty());
    }
}

void TestStandInCore::scheduleBaselines()
{
    const auto airports = ScheduleAirport::decodeList(ask(QStringLiteral("scheduleAirports"))->toUtf8());
    QVERIFY(airports);
    for (const auto &a : *airports) {
        const CoreAnswer answer = ask(QStringLiteral("scheduleBaseline"), { a.icao });
        QVERIFY2(answer, qPrintable(a.icao));
        const auto baseline = ScheduleBaseline::decode(answer->toUtf8());
        QVERIFY2(baseline, qPrintable(a.icao + QStringLiteral(": ") + errorOf(baseline)));
        QCOMPARE(baseline->airport, a.icao);
        QCOMPARE(baseline->arrivals.size(), 24);
        QCOMPARE(baseline->departures.size(), 24);
    }
    QVERIFY2(!ask(QStringLiteral("scheduleBaseline"), { QStringLiteral("KXYZ") }), "an unknown airport answers nothing");
}

void TestStandInCore::surfaceMapForEveryTowerAndGroundField()
{
    const auto catalog = Catalog::decode(ask(QStringLiteral("catalog"))->toUtf8());
    QVERIFY(catalog);
    QSet<QString> fields;
    for (const auto &s : catalog->sectors)
        if (s.cat == QLatin1String("tower") || s.cat == QLatin1String("ground"))
            for (const QString &f : s.fields)
                fields.insert(f);
    QVERIFY(!fields.isEmpty());
    for (const QString &icao : fields) {
        const CoreAnswer answer = ask(QStringLiteral("surfaceMap"), { icao });
        QVERIFY2(answer, qPrintable(icao));
        const auto surface = SurfaceMapData::fromJson(answer->toUtf8());
        QVERIFY2(surface, qPrintable(icao + QStringLiteral(": ") + errorOf(surface)));
        QCOMPARE(surface->icao, icao);
        QVERIFY(!surface->runways.isEmpty());
        QVERIFY(!surface->stands.isEmpty());
    }
}

void TestStandInCore::framesRoundTrip_data()
{
    QTest::addColumn<QString>("json");
    QTest::newRow("ascii") << QStringLiteral(R"({"claim":{"sectorId":"SCT_LAXF"}})");
    QTest::newRow("non-ascii") << QStringLiteral(R"({"text":"Zürich ✈ 東京 🛬"})");
}

void TestStandInCore::framesRoundTrip()
{
    QFETCH(QString, json);
    const CoreAnswer b64 = ask(QStringLiteral("encodeClient"), { json });
    QVERIFY(b64);
    const QByteArray bytes = QByteArray::fromBase64(b64->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    QCOMPARE(bytes.at(0), char(1));
    QCOMPARE(QString::fromUtf8(bytes.mid(1)), json);
    const CoreAnswer back = ask(QStringLiteral("decodeServer"), { *b64 });
    QCOMPARE(back.value_or(QString()), json);
    QVERIFY2(!ask(QStringLiteral("decodeServer"), { QStringLiteral("not base64!") }), "a bad frame answers nothing");
    QVERIFY2(m_posts.isEmpty(), "decodeServer never posts");
}

void TestStandInCore::inProcessSessionAndScopeAnswers()
{
    m_posts.clear();
    ask(QStringLiteral("startLocal"), { qint64(5), QStringLiteral("real"), steadyDay().json() });
    QVERIFY2(QTest::qWaitFor([&] { return m_progressTotal == 5 && m_progressDone >= 4; }, 10000), "warm-up progress");
    const CoreAnswer hello = ask(QStringLiteral("hello"), { QStringLiteral("Mac"), QString() });
    QVERIFY(hello);
    ask(QStringLiteral("sendLocal"), { *hello });
    ask(QStringLiteral("sendLocal"), { QStringLiteral(R"({"claim":{"sectorId":"SCT_LAXF"}})") });
    QVERIFY(QTest::qWaitFor([&] {
        return std::any_of(m_posts.cbegin(), m_posts.cend(), [](const QString &p) { return p.contains(QLatin1String("\"snapshot\"")); });
    }, 10000));

    std::optional<SectorState> sectorState;
    std::optional<SeatState> seat;
    std::optional<WorldSnapshot> snapshot;
    for (const QString &post : std::as_const(m_posts)) {
        const auto msg = ServerMessage::decode(post.toUtf8());
        QVERIFY2(msg, qPrintable(post.left(200)));
        if (msg->sectorState)
            sectorState = msg->sectorState;
        if (msg->seat)
            seat = msg->seat;
        if (msg->snapshot)
            snapshot = msg->snapshot;
    }
    QVERIFY(sectorState && seat && snapshot);
    QCOMPARE(seat->sectorIds, QStringList { QStringLiteral("SCT_LAXF") });
    QVERIFY(!snapshot->aircraft.isEmpty());

    // Every position's first sector is in the catalogue, so every one has a seat kind and a group.
    const auto catalog = Catalog::decode(ask(QStringLiteral("catalog"))->toUtf8());
    QVERIFY(catalog);
    for (const auto &p : sectorState->positions) {
        QVERIFY(!p.sectorIds.isEmpty());
        QVERIFY2(catalog->sectors.contains(p.sectorIds.first()), qPrintable(p.id));
    }

    const QString mine = QStringLiteral(R"(["SCT_LAXF"])");
    const auto alerts = ScopeAlerts::fromJson(ask(QStringLiteral("alerts"), { mine }).value_or(QString()).toUtf8());
    QVERIFY2(alerts, qPrintable(errorOf(alerts)));
    QJsonArray positions;
    for (const auto &p : sectorState->positions)
        positions.append(QJsonObject { { "id", p.id }, { "label", p.label }, { "freq", p.freq }, { "sectorIds", QJsonArray::fromStringList(p.sectorIds) } });
    const QString positionsJson = QString::fromUtf8(QJsonDocument(positions).toJson(QJsonDocument::Compact));
    const auto marks = SeatMarks::fromJson(ask(QStringLiteral("seatMarks"), { mine, positionsJson }).value_or(QString()).toUtf8());
    QVERIFY2(marks, qPrintable(errorOf(marks)));
    QCOMPARE(marks->labels.size(), sectorState->positions.size());
    const auto ring = FocusRingInfo::fromJson(ask(QStringLiteral("focusRing"), { mine }).value_or(QString()).toUtf8());
    QVERIFY2(ring, qPrintable(errorOf(ring)));
    QVERIFY(ring->radiusNm > 0);
    QCOMPARE(ask(QStringLiteral("focusRing"), { QStringLiteral("[]") }).value_or(QString()), QStringLiteral("null"));
    for (const qint64 towerSeat : { qint64(6), qint64(0) }) {
        const auto frame = SurfaceFrameInfo::fromJson(ask(QStringLiteral("surfaceFrame"), { QStringLiteral("KLAX"), towerSeat, QString() }).value_or(QString()).toUtf8());
        QVERIFY2(frame, qPrintable(errorOf(frame)));
    }

    // After stopLocal the core is silent.
    ask(QStringLiteral("stopLocal"));
    const qsizetype count = m_posts.size();
    QTest::qWait(200);
    QCOMPARE(m_posts.size(), count);
}

QTEST_GUILESS_MAIN(TestStandInCore)
#include "tst_standincore.moc"
