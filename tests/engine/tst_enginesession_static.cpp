/*
 * Checks how an EngineSession loads its reference data from the core: the map, the catalogue with
 * the ratings and traffic levels that follow it, the schedules and the briefings. Each test sets
 * the fake core's answers first, starts a load, runs settle() and then looks at the session or at
 * what the callback received. Silence and an unreadable answer are tested apart, because the
 * session often treats them differently.
 */
#include "SessionTestKit.h"

#include <QTest>

namespace {

// Small answers with just enough members to be accepted. The tests set them against cut-down ones,
// such as "{}" for the catalogue.
const QString kCatalog = QStringLiteral(
    R"({"center":{"id":"ZLA","name":"Los Angeles Center","covers":"SoCal"},"facilities":[],)"
    R"("sectors":{"LAX_T":{"cat":"tower","fields":["KLAX"]}},"priority":{"ground":[],"tower":[]},"featured":"LAX_TWR"})");
// All five lists are empty yet the map loads, while an answer with "airports" alone is refused:
// the lists must be present but needn't hold anything.
const QString kMap = QStringLiteral(R"({"airports":[],"runways":[],"rings":[],"fixes":[],"sectors":[]})");
const QString kRatings =
    QStringLiteral(R"([{"code":"S1","title":"Student","minPoints":0,"badgeColor":"#112233","endorsements":[]}])");
const QString kLevels = QStringLiteral(R"({"levels":[{"id":"rush","label":"Rush","detail":"d"}],"defaultLevel":"rush"})");

} // namespace

class TestEngineSessionStatic : public QObject
{
    Q_OBJECT
private slots:
    void mapLoadsOnce()
    {
        SessionEnv env;
        auto session = env.makeSession();

        session->loadMap(); // no answer: nothing, no message
        settle();
        QVERIFY(!session->map() && !session->lastMessage());

        env.core.answer(CoreCall::mapData, QStringLiteral(R"({"airports":[]})"));
        // A failed load isn't remembered as done, so the same session can ask again, here and once
        // more below with a good map.
        session->loadMap();
        settle();
        QVERIFY(!session->map());
        QVERIFY(session->lastMessage().value_or(QString()).startsWith(QStringLiteral("Map didn't load: ")));

        env.core.answer(CoreCall::mapData, kMap);
        bool done = false;
        session->loadMap([&] { done = true; });
        settle();
        QVERIFY(done && session->map());

        // Forgets the earlier requests, so that a single recorded call would show the map being
        // fetched again.
        env.core.clearCalls();
        session->loadMap();
        QVERIFY(env.core.calls.isEmpty());
    }

    void catalogChain_data()
    {
        QTest::addColumn<QVariant>("catalog");
        QTest::addColumn<QVariant>("ratings");
        QTest::addColumn<QVariant>("levels");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<bool>("hasCatalog");
        QTest::addColumn<int>("ratingCount"); // -1: left as it was
        QTest::addColumn<QString>("defaultLevel");

        // The order matters, as the recorded calls are compared as a list. No row gives "missions"
        // an answer, so the chain must also carry on past that silence.
        const QStringList all{"catalog", "missions", "ratings", "trafficLevels"};
        QTest::newRow("all answered") << QVariant(kCatalog) << QVariant(kRatings) << QVariant(kLevels) << all << true
                                      << 1 << "rush";
        // Silence on the first call ends the chain: the ratings and traffic levels aren't
        // requested and keep their earlier values, although answers for them are ready.
        QTest::newRow("catalog silent") << QVariant() << QVariant(kRatings) << QVariant(kLevels)
                                        << QStringList{"catalog"} << false << -1 << "real";
        QTest::newRow("catalog unreadable, the rest still loads")
            << QVariant("{}") << QVariant(kRatings) << QVariant(kLevels) << all << false << 1 << "rush";
        // Malformed ratings empty the list, whereas silence in the next row leaves the old ones in
        // place.
        QTest::newRow("malformed ratings") << QVariant(kCatalog) << QVariant("[{") << QVariant(kLevels) << all << true
                                           << 0 << "rush";
        QTest::newRow("ratings silent") << QVariant(kCatalog) << QVariant() << QVariant(kLevels) << all << true << -1
                                        << "rush";
        // Unlike the level in kLevels, this one has no "detail". The whole answer is refused, its
        // defaultLevel included, and "real" stays.
        QTest::newRow("bad traffic levels keep the built-in list")
            << QVariant(kCatalog) << QVariant(kRatings)
            << QVariant(R"({"levels":[{"id":"a","label":"A"}],"defaultLevel":"a"})") << all << true << 1 << "real";
    }

    void catalogChain()
    {
        QFETCH(QVariant, catalog);
        QFETCH(QVariant, ratings);
        QFETCH(QVariant, levels);
        QFETCH(QStringList, calls);
        QFETCH(bool, hasCatalog);
        QFETCH(int, ratingCount);
        QFETCH(QString, defaultLevel);

        SessionEnv env;
        EngineSession session(env.core, env.parts());
        Rating earlier;
        earlier.code = QStringLiteral("OLD");
        // Two old ratings, so that a count of 2 means untouched, 1 means loaded from kRatings and
        // 0 means emptied.
        session.setRatings({earlier, earlier});

        if (catalog.isValid())
            env.core.answer(CoreCall::catalog, catalog.toString());
        if (ratings.isValid())
            env.core.answer(CoreCall::ratings, ratings.toString());
        if (levels.isValid())
            env.core.answer(CoreCall::trafficLevels, levels.toString());

        bool done = false;
        session.loadCatalog([&] { done = true; });
        settle();

        // The callback runs in every row, even when the chain stops at the catalogue, so a caller
        // waiting on it isn't left hanging.
        QVERIFY(done);
        QCOMPARE(env.core.methods(), calls);
        QCOMPARE(session.catalog().has_value(), hasCatalog);
        QCOMPARE(session.ratings().size(), ratingCount < 0 ? 2 : ratingCount);
        QCOMPARE(session.trafficLevels().defaultLevel, defaultLevel);

        // Loaded once; a missing catalogue is asked for again.
        env.core.clearCalls();
        session.loadCatalog();
        // Read without settle(), as loadCatalog() puts its first request to the core before it
        // returns.
        QCOMPARE(env.core.calls.isEmpty(), hasCatalog);
    }

    void scheduleData()
    {
        SessionEnv env;
        auto session = env.makeSession();
        std::optional<QList<ScheduleAirport>> airports;
        session->loadScheduleAirports([&](QList<ScheduleAirport> list) { airports = list; });
        // The outer optional tells whether the callback ran, the inner one whether there was a
        // baseline. With a single level, a callback that never came would look like an empty
        // result.
        std::optional<std::optional<ScheduleBaseline>> baseline;
        session->loadScheduleBaseline(QStringLiteral("KLAX"), [&](std::optional<ScheduleBaseline> b) { baseline = b; });
        settle();
        // With no answer from the core both callbacks still run, one with an empty list and the
        // other with no baseline.
        QVERIFY(airports && airports->isEmpty());
        QVERIFY(baseline && !baseline->has_value());
        QCOMPARE(env.core.argsOf(CoreCall::scheduleBaseline).first(), CoreArgs{QStringLiteral("KLAX")});

        env.core.answer(CoreCall::scheduleAirports,
                                QStringLiteral(R"([{"icao":"KLAX","name":"Los Angeles","airspaceClass":"B","flightsPerDay":1800}])"));
        session->loadScheduleAirports([&](QList<ScheduleAirport> list) { airports = list; });
        settle();
        QCOMPARE(airports->size(), 1);
        QCOMPARE(airports->first().flightsPerDay, 1800);
    }

    void briefingArguments_data()
    {
        QTest::addColumn<QStringList>("sectorIds");
        QTest::addColumn<QString>("sent");
        QTest::newRow("no sectors") << QStringList{} << "[]";
        // The ids are deliberately not in alphabetical order, so sorting them on the way to the
        // core would fail this row.
        QTest::newRow("two sectors in order") << QStringList{"SCT_B", "SCT_A"} << R"(["SCT_B","SCT_A"])";
    }

    void briefingArguments()
    {
        QFETCH(QStringList, sectorIds);
        QFETCH(QString, sent);
        SessionEnv env;
        auto session = env.makeSession();
        OpenPosition p;
        p.sectorIds = sectorIds;
        std::optional<std::optional<Briefing>> briefing;
        session->loadBriefing(p, [&](std::optional<Briefing> b) { briefing = b; });
        settle();
        // The sector ids travel as one string of compact JSON, so a position without sectors sends
        // "[]" and not an empty string.
        QCOMPARE(env.core.argsOf(CoreCall::briefing).first(), (CoreArgs{sent, false}));
        QVERIFY(briefing && !briefing->has_value()); // no answer
    }
};

QTEST_GUILESS_MAIN(TestEngineSessionStatic)
#include "tst_enginesession_static.moc"
