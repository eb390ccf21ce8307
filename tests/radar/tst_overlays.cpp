/*
 * Feeds JSON text to the alert, seat mark and focus ring decoders and checks both what they accept
 * and what they refuse, then checks which conflict is picked as soonest for a callsign. The tables
 * in the _data slots supply rows to the test of the same name, which fetches them by column name.
 * Ranking rows pass through a helper that stops the run if their JSON does not decode, so a
 * ranking failure is never a decoding failure in disguise.
 */
#include "protocol/FocusRingInfo.h"
#include "protocol/ScopeAlerts.h"
#include "protocol/SeatMarks.h"

#include <QTest>

using Pair = ScopeAlerts::Pair;

class TstOverlays : public QObject
{
    Q_OBJECT

    static ScopeAlerts alerts(const QByteArray &json)
    {
        auto a = ScopeAlerts::fromJson(json);
        // QVERIFY cannot be used here, as it returns without a value on failure, so a bad input
        // ends the whole run with the decoder's message.
        if (!a)
            qFatal("alerts do not decode: %s", qPrintable(a.error()));
        return *a;
    }

private slots:
    void soonestConflict_data()
    {
        QTest::addColumn<QByteArray>("conflicts");
        QTest::addColumn<QString>("callsign");
        QTest::addColumn<std::optional<Pair>>("expected");
        // A pair without inSec is a conflict now and is expected to rank as if its time were -1.
        // UAL2 is in both pairs, so -1 against 45 picks the second one.
        const QByteArray golden = R"([{"a":"AAL1","b":"UAL2","inSec":45},{"a":"UAL2","b":"SWA3"}])";
        QTest::newRow("a conflict now ranks first") << golden << "UAL2" << std::optional(Pair{"UAL2", "SWA3", {}});
        QTest::newRow("the only one") << golden << "AAL1" << std::optional(Pair{"AAL1", "UAL2", 45.0});
        QTest::newRow("not involved") << golden << "DAL4" << std::optional<Pair>();
        // AAL1 is a prefix of AAL10, so a match on the start of the name would wrongly find the
        // first pair.
        QTest::newRow("exact match only") << golden << "AAL10" << std::optional<Pair>();
        QTest::newRow("matched as b") << golden << "SWA3" << std::optional(Pair{"UAL2", "SWA3", {}});
        // Both times are 30, so a later pair may replace the best so far only when it is strictly
        // smaller.
        QTest::newRow("equal keys: the first")
            << QByteArray(R"([{"a":"X","b":"A","inSec":30},{"a":"X","b":"B","inSec":30}])") << "X"
            << std::optional(Pair{"X", "A", 30.0});
        QTest::newRow("-5 before now")
            << QByteArray(R"([{"a":"X","b":"NOW"},{"a":"X","b":"PAST","inSec":-5}])") << "X"
            << std::optional(Pair{"X", "PAST", -5.0});
        // This row and the next hold the same tie in both orders, so neither a missing time nor -1
        // may be favoured over the other. The next row also shows that an explicit null reads as
        // no time.
        QTest::newRow("-1 ties with now, earlier wins")
            << QByteArray(R"([{"a":"X","b":"M1","inSec":-1},{"a":"X","b":"NOW"}])") << "X"
            << std::optional(Pair{"X", "M1", -1.0});
        QTest::newRow("now ties with -1, earlier wins")
            << QByteArray(R"([{"a":"X","b":"NOW","inSec":null},{"a":"X","b":"M1","inSec":-1}])") << "X"
            << std::optional(Pair{"X", "NOW", {}});
        QTest::newRow("later and smaller") << QByteArray(R"([{"a":"X","b":"A","inSec":90},{"a":"B","b":"X","inSec":20}])")
                                           << "X" << std::optional(Pair{"B", "X", 20.0});
    }
    void soonestConflict()
    {
        QFETCH(QByteArray, conflicts);
        QFETCH(QString, callsign);
        QFETCH(std::optional<Pair>, expected);
        // The msaw list has to be there even when empty, since the decoder refuses alerts without
        // it and the helper would then abort.
        const ScopeAlerts a = alerts("{\"conflicts\":" + conflicts + ",\"msaw\":[]}");
        QCOMPARE(a.soonestConflict(callsign), expected);
    }

    void pairEquality()
    {
        QVERIFY((Pair{"A", "B", {}} == Pair{"A", "B", {}}));
        // A missing time and -1 rank alike in soonestConflict but are still different values.
        QVERIFY(!(Pair{"A", "B", {}} == Pair{"A", "B", -1.0}));
        QVERIFY(!(Pair{"A", "B", 3.0} == Pair{"B", "A", 3.0}));
    }

    void strictOverlayDecodes_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("decodes");
        QTest::newRow("alerts") << "alerts" << QByteArray(R"({"conflicts":[{"a":"A","b":"B"}],"msaw":["C"]})") << true;
        QTest::newRow("alerts without msaw") << "alerts" << QByteArray(R"({"conflicts":[]})") << false;
        QTest::newRow("pair without b") << "alerts" << QByteArray(R"({"conflicts":[{"a":"A"}],"msaw":[]})") << false;
        // Numbers written as text are refused, not converted.
        QTest::newRow("inSec as text") << "alerts" << QByteArray(R"({"conflicts":[{"a":"A","b":"B","inSec":"5"}],"msaw":[]})") << false;
        QTest::newRow("msaw holds a number") << "alerts" << QByteArray(R"({"conflicts":[],"msaw":[1]})") << false;
        QTest::newRow("marks") << "marks"
                               << QByteArray(R"({"labels":[{"pos":[34,-118],"text":"LAX","mine":true}],
                                                 "volumes":[{"pts":[[34,-118],[34.1,-118]],"band":"low","inner":[true,false]}]})")
                               << true;
        QTest::newRow("label without mine") << "marks" << QByteArray(R"({"labels":[{"pos":[],"text":"T"}],"volumes":[]})") << false;
        QTest::newRow("volume without inner") << "marks" << QByteArray(R"({"labels":[],"volumes":[{"pts":[],"band":"b"}]})") << false;
        QTest::newRow("marks without volumes") << "marks" << QByteArray(R"({"labels":[]})") << false;
        QTest::newRow("ring") << "ring" << QByteArray(R"({"lat":34,"lon":-118,"radiusNm":40})") << true;
        QTest::newRow("ring without radius") << "ring" << QByteArray(R"({"lat":34,"lon":-118})") << false;
        QTest::newRow("ring null") << "ring" << QByteArray("null") << false;
        // A null radius is refused just like an absent one, so no ring arrives with a made-up
        // size.
        QTest::newRow("ring radius null") << "ring" << QByteArray(R"({"lat":34,"lon":-118,"radiusNm":null})") << false;
        QTest::newRow("no answer") << "ring" << QByteArray() << false;
    }
    void strictOverlayDecodes()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, json);
        QFETCH(bool, decodes);
        bool ok = false;
        QString error;
        if (kind == "alerts") {
            auto v = ScopeAlerts::fromJson(json);
            ok = bool(v);
            error = ok ? QString() : v.error();
        } else if (kind == "marks") {
            auto v = SeatMarks::fromJson(json);
            ok = bool(v);
            error = ok ? QString() : v.error();
        } else {
            auto v = FocusRingInfo::fromJson(json);
            ok = bool(v);
            error = ok ? QString() : v.error();
        }
        // The error text is filled only when decoding failed, so this message explains a good
        // input that was refused and is blank for a bad one that was accepted.
        QVERIFY2(ok == decodes, qPrintable(error));
        if (!ok)
            QVERIFY(!error.isEmpty());
    }

    void decodedValues()
    {
        const auto marks = SeatMarks::fromJson(R"({"labels":[{"pos":[34,-118],"text":"LAX","mine":true},
            {"pos":[33],"text":"SCT","sub":"124.3","mine":false}],
            "volumes":[{"pts":[[34,-118],[34.1,-118]],"band":"low","inner":[true,false]}]})");
        QVERIFY(marks);
        // An absent sub has to stay distinct from an empty text.
        QCOMPARE(marks->labels[0].sub, std::nullopt); // no second line
        QCOMPARE(marks->labels[1].sub, std::optional<QString>("124.3"));
        QCOMPARE(marks->labels[0].mine, true);
        QCOMPARE(marks->volumes[0].inner, (QList<bool>{true, false}));
        QCOMPARE(marks->volumes[0].band, QStringLiteral("low"));

        const auto ring = FocusRingInfo::fromJson(R"({"lat":33.9,"lon":-118.2,"radiusNm":45.5})");
        QVERIFY(ring);
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(*ring, (FocusRingInfo{33.9, -118.2, 45.5}));
        QVERIFY(!(*ring == FocusRingInfo{33.9, -118.2, 45}));
    }

    void emptyValues()
    {
        QVERIFY(ScopeAlerts::empty().conflicts.isEmpty() && ScopeAlerts::empty().msaw.isEmpty());
        QVERIFY(SeatMarks::empty().labels.isEmpty() && SeatMarks::empty().volumes.isEmpty());
        // Comparing addresses proves that both calls return the same object, which comparing
        // contents would not.
        QCOMPARE(&ScopeAlerts::empty(), &ScopeAlerts::empty()); // one shared value
        QCOMPARE(ScopeAlerts::empty().soonestConflict("AAL1"), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TstOverlays)
#include "tst_overlays.moc"
