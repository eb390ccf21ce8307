/*
 * Checks how strictly the decoders for the chart list, the chart overlays, the tower's picture of
 * runways and traffic, and the tower cab snapshot read their JSON. Table rows take a good fixture,
 * mostly with a small piece of its text changed by edit(), and name the record and the expected
 * outcome; decodes() picks the decoder and reduces its answer to yes or no. A second test looks at
 * the decoded values themselves, such as optionals, nested points and whole seconds. Rows search
 * the fixtures for exact text, so changing a fixture can break their patterns.
 */
#include "engine/ChartsModel.h"
#include "protocol/ChartOverlay.h"
#include "protocol/TowerCabSnapshot.h"
#include "protocol/TowerFinal.h"

#include <QTest>

namespace {

// One of the two lines has no points, which is still a good answer.
const char *kOverlay =
    R"([{"kind":"STAR","color":"#5ee6ff","width":1.5,"dash":[6,4],"lines":[[[33.9,-118.4],[34.0,-118.3]],[]],)"
    R"("labels":[{"at":[33.9,-118.4],"name":"ANJLL","alt":"12000","note":"FAF","strong":true}],"title":"ANJLL4"}])";
const char *kFinal =
    R"({"icao":"KSAN","airport":[32.73,-117.19],"runways":[{"ident":"27","threshold":[32.73,-117.17],"hdgTrue":275,"lengthNm":1.6}],)"
    R"("traffic":[{"callsign":"AAL1","arrival":true,"clearedToLand":true,"nmOut":4.5}]})";
// "partnerNextDeparture" is null in the good text already, so null is an accepted value there.
const char *kCab =
    R"({"airport":"KLAX","mySectorId":"LAX_N","myRunways":["24L","24R"],"partnerSectorId":"LAX_S","partnerShortLabel":"South",)"
    R"("partnerFreq":"120.950","partnerRunways":["25L","25R"],"myNextDeparture":{"callsign":"AAL1","runway":"24L"},)"
    R"("partnerNextDeparture":null,"reservation":{"sectorId":"LAX_N","callsign":"AAL1","runway":"25R","status":"held","remainingSec":40},)"
    R"("partnerHeldSec":30})";

// The fixture text with `from` replaced by `to` (the first occurrence).
QByteArray edit(const char *fixture, const char *from, const char *to)
{
    QByteArray text(fixture);
    const qsizetype at = text.indexOf(from);
    // A pattern missing from the fixture must not pass unnoticed, or the row would test the
    // unedited text.
    Q_ASSERT(at >= 0);
    // An empty `to` cuts the piece out, which is how rows drop a key.
    return text.replace(at, qsizetype(strlen(from)), to);
}

bool decodes(const QString &record, const QByteArray &json)
{
    if (record == "list")
        return ChartsModel::ListData::decode(json).has_value();
    if (record == "overlays")
        return ChartOverlay::decodeList(json).has_value();
    if (record == "final")
        return TowerFinal::decode(json).has_value();
    // Takes whatever name is left, so a further record needs its own branch above this line.
    return TowerCabSnapshot::decode(json).has_value();
}

} // namespace

class TestPanelData : public QObject
{
    Q_OBJECT
private slots:
    // Small fixtures, each one edit away from a good answer: does the whole answer decode?
    void strictDecoding_data()
    {
        // The order of the columns is the order of the values streamed into each row, and the
        // names must match the QFETCH calls below.
        QTest::addColumn<QString>("record");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("ok");

        const char *list = R"({"colors":{"STAR":"#5ee6ff"},"charts":[{"id":"S1","kind":"STAR","icao":"KLAX","name":"ANJLL4"}]})";
        QTest::newRow("list") << "list" << QByteArray(list) << true;
        QTest::newRow("list: extra keys ignored") << "list" << edit(list, R"("name")", R"("x":[1],"name")") << true;
        // The comma goes with the key, so the text stays valid JSON and the refusal comes from the
        // missing name alone.
        QTest::newRow("list: chart without a name") << "list" << edit(list, R"(,"name":"ANJLL4")", "") << false;
        QTest::newRow("list: a colour that is a number") << "list" << edit(list, "\"#5ee6ff\"", "5") << false;
        QTest::newRow("list: colors missing") << "list" << edit(list, "\"colors\":{\"STAR\":\"#5ee6ff\"},", "") << false;
        QTest::newRow("list: not an object") << "list" << QByteArray("[]") << false;

        QTest::newRow("overlays") << "overlays" << QByteArray(kOverlay) << true;
        QTest::newRow("overlays: none") << "overlays" << QByteArray("[]") << true;
        // Worked inside out: altitude, note and title become null one after the other.
        QTest::newRow("overlays: null optionals") << "overlays"
            << edit(edit(edit(kOverlay, R"("12000")", "null"), R"("FAF")", "null"), R"("ANJLL4")", "null") << true;
        QTest::newRow("overlays: without labels") << "overlays"
            << edit(kOverlay, R"(,"labels":[{"at":[33.9,-118.4],"name":"ANJLL","alt":"12000","note":"FAF","strong":true}])", "") << false;
        // Turns the point [34.0,-118.3] into ["34",-118.3]; one bad coordinate refuses the whole
        // list.
        QTest::newRow("overlays: a point of text deep inside") << "overlays" << edit(kOverlay, "34.0", R"("34")") << false;
        QTest::newRow("overlays: strong missing") << "overlays" << edit(kOverlay, R"(,"strong":true)", "") << false;
        QTest::newRow("overlays: an altitude that is a number") << "overlays" << edit(kOverlay, R"("12000")", "12000") << false;
        QTest::newRow("overlays: a dash of text") << "overlays" << edit(kOverlay, "[6,4]", R"(["6"])") << false;
        QTest::newRow("overlays: width missing") << "overlays" << edit(kOverlay, R"("width":1.5,)", "") << false;

        QTest::newRow("final") << "final" << QByteArray(kFinal) << true;
        QTest::newRow("final: a three-number airport") << "final" << edit(kFinal, "[32.73,-117.19]", "[32.73,-117.19,12]") << true;
        QTest::newRow("final: nmOut of text") << "final" << edit(kFinal, "4.5", R"("4.5")") << false;
        QTest::newRow("final: traffic missing") << "final"
            << edit(kFinal, R"(,"traffic":[{"callsign":"AAL1","arrival":true,"clearedToLand":true,"nmOut":4.5}])", "") << false;
        QTest::newRow("final: arrival as a number") << "final" << edit(kFinal, R"("arrival":true)", R"("arrival":1)") << false;

        QTest::newRow("cab") << "cab" << QByteArray(kCab) << true;
        // Both pieces are cut with their leading comma, so the closing brace still fits.
        QTest::newRow("cab: without reservation and held seconds") << "cab"
            << edit(edit(kCab, R"(,"reservation":{"sectorId":"LAX_N","callsign":"AAL1","runway":"25R","status":"held","remainingSec":40})", ""),
                    R"(,"partnerHeldSec":30)", "")
            << true;
        QTest::newRow("cab: without partnerFreq") << "cab" << edit(kCab, R"("partnerFreq":"120.950",)", "") << false;
        QTest::newRow("cab: seconds not whole") << "cab" << edit(kCab, R"("remainingSec":40)", R"("remainingSec":40.5)") << false;
        // 1e30 has no fraction but lies far beyond the 64-bit range of the field, about 9.2e18, so
        // it is refused as well.
        QTest::newRow("cab: held seconds not whole") << "cab" << edit(kCab, R"("partnerHeldSec":30)", R"("partnerHeldSec":1e30)") << false;
        // What counts is the value, not the spelling: 30.0 has no fraction.
        QTest::newRow("cab: held seconds written 30.0") << "cab" << edit(kCab, R"("partnerHeldSec":30)", R"("partnerHeldSec":30.0)") << true;
        // This hits "myNextDeparture"; the reservation's runway is 25R and stays.
        QTest::newRow("cab: a candidate without runway") << "cab" << edit(kCab, R"(,"runway":"24L")", "") << false;
        QTest::newRow("cab: a runway list with a number") << "cab" << edit(kCab, R"(["25L","25R"])", R"(["25L",25])") << false;
        QTest::newRow("cab: not JSON") << "cab" << QByteArray("{\"airport\":") << false;
    }

    void strictDecoding()
    {
        QFETCH(QString, record);
        QFETCH(QByteArray, json);
        QFETCH(bool, ok);
        QCOMPARE(decodes(record, json), ok);
    }

    // What the decoded records hold for the views.
    void decodedValues()
    {
        const auto overlays = ChartOverlay::decodeList(
            edit(kOverlay, R"("note":"FAF",)", R"("note":null,)"));
        QVERIFY(overlays);
        const ChartOverlay &o = overlays->first();
        // The extra parentheses keep the commas in the braces from splitting the macro's
        // arguments.
        QCOMPARE(o.dash, (QList<double>{6, 4}));
        // The line without points is kept, so the count is two rather than one.
        QCOMPARE(o.lines.size(), 2);
        QCOMPARE(o.lines.first().last(), (QList<double>{34.0, -118.3}));
        QCOMPARE(o.labels.first().alt, std::optional<QString>("12000"));
        QCOMPARE(o.labels.first().note, std::nullopt);
        QCOMPARE(o.title, std::optional<QString>("ANJLL4"));

        const auto cab = TowerCabSnapshot::decodeJSON(QString::fromLatin1(kCab));
        QVERIFY(cab);
        QCOMPARE(cab->partnerNextDeparture, std::nullopt);
        QCOMPARE(cab->myNextDeparture->runway, QStringLiteral("24L"));
        QCOMPARE(cab->reservation->remainingSec, 40);
        QCOMPARE(cab->partnerHeldSec, std::optional<qint64>(30));
        QCOMPARE(TowerCabSnapshot::decodeJSON(QString()), std::nullopt);

        const auto final = TowerFinal::decode(edit(kFinal, "[32.73,-117.19]", "[32.73,-117.19,12]"));
        // The third number is kept, not cut off.
        QCOMPARE(final->airport.size(), 3);
    }
};

// Runs with a core application only, as the decoders are used without any window.
QTEST_GUILESS_MAIN(TestPanelData)
#include "tst_paneldata.moc"
