/*
 * Checks decoding of the catalogue JSON and the queries made on the result: the seat kind of a
 * position, its fields, and the grouping of open positions by facility and area. All tests share
 * one fixture catalogue whose sectors are chosen to hit particular branches, so changing an entry
 * can alter expected values in several tests. Decoding tests edit a copy of the JSON by dotted
 * path, and grouping tests flatten the result to a string that shows order and membership at once.
 */
#include "common/ExpectedCheck.h"
#include "common/ProtocolFixtures.h"
#include "protocol/Catalog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

using fixtures::sector;

QJsonObject catalogJson()
{
    // Several entries are deliberate odd cases: TWR_CAP has a capitalised category, Q1 names an
    // area that its facility does not list, R1 has a facility but no area, O1 has no facility, and
    // GHOST names a facility absent from the list below. The grouping rows depend on each of them.
    QJsonObject sectors{
        {"GND_X", sector("ground", "LAX", nullptr, {"KLAX"})},
        {"GND_Y", sector("ground", "LAX", nullptr, {"KLAX"})},
        {"GND_Z", sector("ground", "LAX")},
        {"TWR_1", sector("tower", "LAX", nullptr, {"KAAA", "KBBB"})},
        {"APP_2", sector("approach", "LAX", nullptr, {"KBBB", "KCCC"})},
        {"TWR_CAP", sector("Tower", "LAX")},
        {"N1", sector("approach", "SCT", "N")},
        {"N2", sector("approach", "SCT", "N")},
        {"S1", sector("approach", "SCT", "S")},
        {"Q1", sector("approach", "SCT", "Q")},
        {"R1", sector("approach", "SCT")},
        {"V1", sector("approach", "L30", "A")},
        {"O1", sector("approach")},
        {"GHOST", sector("approach", "ZZZ")},
        {"C1", sector("center", "ZLA")},
    };
    // value().toObject() yields a copy, so the role has to be added to that copy and the sector
    // inserted again; otherwise the catalogue would keep N1 without a role.
    QJsonObject withRole = sectors.value("N1").toObject();
    withRole.insert("role", "final");
    sectors.insert("N1", withRole);
    // The order of "facilities" and "areas" matters, since groups and titled sections are expected
    // in this order: SCT, L30, LAX, ZLA. Area E has no sector, which lets a test show that empty
    // areas produce no section. "unknownKey" is there to be ignored.
    return QJsonObject{
        {"center", QJsonObject{{"id", "ZLA"}, {"name", "Los Angeles Center"}, {"covers", "SoCal"}}},
        {"facilities", QJsonArray{
             QJsonObject{{"id", "SCT"}, {"name", "SoCal TRACON"},
                         {"areas", QJsonArray{QJsonObject{{"id", "N"}, {"name", "North"}},
                                              QJsonObject{{"id", "S"}, {"name", "South"}},
                                              QJsonObject{{"id", "E"}, {"name", "Empty"}}}}},
             QJsonObject{{"id", "L30"}, {"name", "Las Vegas TRACON"},
                         {"areas", QJsonArray{QJsonObject{{"id", "A"}, {"name", "Alpha"}}}}},
             QJsonObject{{"id", "LAX"}, {"name", "Los Angeles Tower"}, {"areas", QJsonArray{}}},
             QJsonObject{{"id", "ZLA"}, {"name", "LA Center"}, {"areas", QJsonArray{}}},
         }},
        {"sectors", sectors},
        {"priority", QJsonObject{{"ground", QJsonArray{"PZ", "PX"}}, {"tower", QJsonArray{}}}},
        {"featured", "PN1"},
        {"unknownKey", 42},
    };
}

// Decodes afresh on every call, so no test can affect another through a shared catalogue. A
// fixture that fails to decode aborts the run with the decoder's message, because reading the
// value of a failed result would be undefined behaviour.
Catalog catalog()
{
    auto c = Catalog::decode(QJsonDocument(catalogJson()).toJson());
    if (!c)
        qFatal("fixture catalogue does not decode: %s", qPrintable(c.error()));
    return *c;
}

// An empty label falls back to the id, so rows that don't care about labels still have distinct
// ones when aircraft counts tie.
OpenPosition position(const QString &id, QStringList sectorIds, qint64 aircraft = 0, QString label = {})
{
    OpenPosition p;
    p.id = id;
    p.label = label.isEmpty() ? id : label;
    p.sectorIds = sectorIds;
    p.aircraftCount = aircraft;
    return p;
}

// Replaces (or with an undefined value removes) the value at a dotted path of object keys.
QJsonObject edited(QJsonObject o, QStringList path, const QJsonValue &value)
{
    // The path must have at least one part, as takeFirst() needs an element. Object and path are
    // both copies, so the recursion can consume them freely.
    const QString key = path.takeFirst();
    if (path.isEmpty()) {
        if (value.isUndefined())
            o.remove(key);
        else
            o.insert(key, value);
        return o;
    }
    const QJsonValue inner = o.value(key);
    // An array uses up two path parts, its key and then an index. For "facilities.0.areas.1.name"
    // the first call takes "facilities" and 0, the second "areas" and 1, and the third removes or
    // sets "name". The index must be in range, and text that is not a number would become 0. A
    // path that ends on an index replaces that element; removal works only for object keys.
    if (inner.isArray()) {
        QJsonArray a = inner.toArray();
        const int index = path.takeFirst().toInt();
        if (path.isEmpty())
            a.replace(index, value);
        else
            a.replace(index, edited(a.at(index).toObject(), path, value));
        // The array is a copy, so the edit takes effect only once it is stored back in its parent;
        // the object branch does the same with the recursive result.
        o.insert(key, a);
    } else {
        o.insert(key, edited(inner.toObject(), path, value));
    }
    return o;
}

// Writes each group as id[section:ids section:ids], for example "SCT[North:PN2,PN1 South:PS
// rest:PR,PQ]". Untitled sections show as "rest". Group, section and position order are all kept,
// so one string comparison checks them together, and no groups gives an empty string.
QString describe(const QList<PositionGroup> &groups)
{
    QStringList out;
    for (const PositionGroup &g : groups) {
        QStringList sections;
        for (const PositionGroup::Section &s : g.sections) {
            QStringList ids;
            for (const OpenPosition &p : s.positions)
                ids << p.id;
            sections << s.identity() + ":" + ids.join(',');
        }
        out << g.id + "[" + sections.join(' ') + "]";
    }
    return out.join(' ');
}

} // namespace

// Qt Test runs the private slots as tests and pairs each one with the slot of the same name plus
// "_data", which supplies its rows. Renaming one of a pair means renaming the other.
class TestCatalog : public QObject
{
    Q_OBJECT

private slots:
    void decodesEveryLevel();
    void strictness_data();
    void strictness();
    void seatKind_data();
    void seatKind();
    void fieldsKeepFirstOccurrence();
    void groups_data();
    void groups();
    void groupNamesAndCounts();
    void seatKindRawValues();
};

void TestCatalog::decodesEveryLevel()
{
    const Catalog c = catalog();
    QCOMPARE(c.center.name, QString("Los Angeles Center"));
    QCOMPARE(c.facilities.size(), 4);
    QCOMPARE(c.facilities.at(0).areas.at(1).name, QString("South"));
    // Counts GHOST too: a sector whose facility is not listed still decodes, and the mismatch only
    // shows later, in grouping.
    QCOMPARE(c.sectors.size(), 15);
    QCOMPARE(c.sectors.value("N1").role, std::optional<QString>("final"));
    QCOMPARE(c.sectors.value("N1").area, std::optional<QString>("N"));
    QCOMPARE(c.sectors.value("O1").facility, std::nullopt);
    QCOMPARE(c.priority.ground, QStringList({"PZ", "PX"}));
    QCOMPARE(c.featured, QString("PN1"));
}

// Each row makes one edit at a path and says whether decoding should still succeed. An undefined
// value removes the key. Required keys reject both absence and null, optional ones accept both but
// still reject a wrong type, and unknown keys are ignored.
void TestCatalog::strictness_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<bool>("ok");

    const QJsonValue removed(QJsonValue::Undefined);
    const QJsonValue null(QJsonValue::Null);
    QTest::newRow("no center") << "center" << removed << false;
    QTest::newRow("center without covers") << "center.covers" << removed << false;
    QTest::newRow("center name a number") << "center.name" << QJsonValue(3) << false;
    QTest::newRow("facility without areas") << "facilities.1.areas" << removed << false;
    QTest::newRow("area without name") << "facilities.0.areas.1.name" << removed << false;
    QTest::newRow("facility is text") << "facilities.2" << QJsonValue("LAX") << false;
    QTest::newRow("sector without fields") << "sectors.GND_X.fields" << removed << false;
    QTest::newRow("sector fields null") << "sectors.GND_X.fields" << null << false;
    // "KLAX" is valid, so the row proves that later elements of the list are checked as well.
    QTest::newRow("sector field a number") << "sectors.GND_X.fields" << QJsonValue(QJsonArray{"KLAX", 5}) << false;
    QTest::newRow("sector cat missing") << "sectors.C1.cat" << removed << false;
    QTest::newRow("sector is a list") << "sectors.C1" << QJsonValue(QJsonArray{}) << false;
    QTest::newRow("sectors is a list") << "sectors" << QJsonValue(QJsonArray{}) << false;
    QTest::newRow("optional area a number") << "sectors.N1.area" << QJsonValue(1) << false;
    QTest::newRow("optional role a flag") << "sectors.N1.role" << QJsonValue(true) << false;
    // Null counts as not given for an optional key, in contrast to the required "featured" below,
    // where null is an error.
    QTest::newRow("optional facility null") << "sectors.N1.facility" << null << true;
    QTest::newRow("optional area missing") << "sectors.N1.area" << removed << true;
    QTest::newRow("priority without tower") << "priority.tower" << removed << false;
    QTest::newRow("featured null") << "featured" << null << false;
    QTest::newRow("featured a number") << "featured" << QJsonValue(1) << false;
    QTest::newRow("unknown key anywhere") << "sectors.N2.extra" << QJsonValue(QJsonArray{1, 2}) << true;
}

void TestCatalog::strictness()
{
    QFETCH(QString, path);
    QFETCH(QJsonValue, value);
    QFETCH(bool, ok);

    const QJsonObject json = edited(catalogJson(), path.split('.'), value);
    const auto c = Catalog::decode(QJsonDocument(json).toJson());
    // Compares success with the expected flag first; the error is read only for rows that should
    // fail, as a successful result holds none.
    QCOMPARE(c.has_value(), ok);
    if (!ok)
        QVERIFY(!c.error().isEmpty());
}

// Only the first sector id counts, and its category must match exactly in lower case. Everything
// else falls back to approach: a capitalised category, an unknown id or an empty list.
void TestCatalog::seatKind_data()
{
    QTest::addColumn<QStringList>("sectorIds");
    QTest::addColumn<SeatKind>("kind");

    QTest::newRow("ground") << QStringList{"GND_X"} << SeatKind::ground;
    QTest::newRow("first sector decides") << QStringList{"TWR_1", "APP_2"} << SeatKind::tower;
    QTest::newRow("other order") << QStringList{"APP_2", "TWR_1"} << SeatKind::approach;
    QTest::newRow("capitalised cat") << QStringList{"TWR_CAP"} << SeatKind::approach;
    // The unknown first id is not skipped in favour of GND_X, which would have given ground.
    QTest::newRow("unknown sector") << QStringList{"NOPE", "GND_X"} << SeatKind::approach;
    QTest::newRow("no sectors") << QStringList{} << SeatKind::approach;
    QTest::newRow("center") << QStringList{"C1"} << SeatKind::center;
}

void TestCatalog::seatKind()
{
    QFETCH(QStringList, sectorIds);
    QFETCH(SeatKind, kind);
    QCOMPARE(catalog().seatKind(position("P", sectorIds)), kind);
}

void TestCatalog::fieldsKeepFirstOccurrence()
{
    const Catalog c = catalog();
    // TWR_1 gives KAAA and KBBB, then APP_2 adds KCCC; its repeated KBBB is dropped and the order
    // of first appearance is kept.
    QCOMPARE(c.fields(position("P", {"TWR_1", "APP_2"})), QStringList({"KAAA", "KBBB", "KCCC"}));
    // Unlike seatKind, fields skips an unknown sector and carries on with the next one.
    QCOMPARE(c.fields(position("P", {"NOPE", "GND_X", "GND_Y"})), QStringList({"KLAX"}));
    QCOMPARE(c.fields(position("P", {})), QStringList());
}

// Expected strings are in the format of describe(). In the ground row PZ leads with 0 aircraft
// because it heads the priority list, PX follows as second, and the unlisted PY comes last despite
// its 9. In the approach row PZ gets no such help. TWR_CAP and NOPE positions appear under
// approach because of the fallback in seatKind.
void TestCatalog::groups_data()
{
    QTest::addColumn<SeatKind>("kind");
    QTest::addColumn<QList<OpenPosition>>("positions");
    QTest::addColumn<QString>("expected");

    // Priority rank beats aircraft count; the unlisted come after, by count.
    QTest::newRow("ground priority")
        << SeatKind::ground
        << QList<OpenPosition>{position("PX", {"GND_X"}, 1), position("PY", {"GND_Y"}, 9),
                               position("PZ", {"GND_Z"}, 0)}
        << "LAX[rest:PZ,PX,PY]";
    // Approach ignores the priority lists: count, then label in code-point order.
    QTest::newRow("approach by count and label")
        << SeatKind::approach
        << QList<OpenPosition>{position("PW", {"APP_2"}, 3, "West"), position("PE", {"TWR_CAP"}, 3, "East"),
                               position("PF", {"APP_2"}, 5, "Z"), position("PZ", {"APP_2"}, 3, "east")}
        << "LAX[rest:PF,PE,PW,PZ]"; // code points: "East" < "West" < "east"
    // Two areas: titled sections in catalogue order (an empty area gives none), then the rest.
    QTest::newRow("area sections")
        << SeatKind::approach
        << QList<OpenPosition>{position("PR", {"R1"}, 9), position("PS", {"S1"}, 8),
                               position("PQ", {"Q1"}, 7), position("PN2", {"N2"}, 6),
                               position("PN1", {"N1"}, 5)}
        << "SCT[North:PN2,PN1 South:PS rest:PR,PQ]";
    // L30 lists a single area, so its position goes to the untitled section even though V1 names
    // that area.
    QTest::newRow("one area is one section")
        << SeatKind::approach << QList<OpenPosition>{position("PV", {"V1"})} << "L30[rest:PV]";
    // Facilities in catalogue order, "other" last; an unknown facility is in no group.
    QTest::newRow("facility order and other")
        << SeatKind::approach
        << QList<OpenPosition>{position("PO", {"O1"}, 9), position("PG", {"GHOST"}, 9),
                               position("PA", {"APP_2"}, 1), position("PN", {"N1"}, 1),
                               position("PU", {"NOPE"}, 1), position("PV", {"V1"}, 1)}
        << "SCT[North:PN] L30[rest:PV] LAX[rest:PA] other[rest:PO,PU]";
    QTest::newRow("tower list ignores other kinds")
        << SeatKind::tower
        << QList<OpenPosition>{position("PT", {"TWR_1"}), position("PA", {"APP_2"})} << "LAX[rest:PT]";
    QTest::newRow("center") << SeatKind::center << QList<OpenPosition>{position("PC", {"C1"})} << "ZLA[rest:PC]";
    QTest::newRow("no positions") << SeatKind::approach << QList<OpenPosition>{} << "";
    // A facility without a position of the requested kind yields no group at all, not an empty
    // one.
    QTest::newRow("none of the kind")
        << SeatKind::ground << QList<OpenPosition>{position("PA", {"APP_2"})} << "";
}

void TestCatalog::groups()
{
    QFETCH(SeatKind, kind);
    QFETCH(QList<OpenPosition>, positions);
    QFETCH(QString, expected);
    QCOMPARE(describe(catalog().positionGroups(kind, positions)), expected);
}

// Covers what describe() leaves out: the display name, the code and the count. Four positions go
// in and three come out, since PG belongs to a facility the catalogue doesn't list.
void TestCatalog::groupNamesAndCounts()
{
    const QList<PositionGroup> groups = catalog().positionGroups(
        SeatKind::approach, {position("PO", {"O1"}), position("PG", {"GHOST"}), position("PN", {"N1"}),
                             position("PR", {"R1"})});
    QCOMPARE(groups.size(), 2);
    QCOMPARE(groups.at(0).name, QString("SoCal TRACON"));
    QCOMPARE(groups.at(0).code, QString("SCT"));
    // The count spans sections: PN is under North and PR in the untitled rest.
    QCOMPARE(groups.at(0).positionCount(), 2);
    QCOMPARE(groups.at(1).id, QString("other"));
    QCOMPARE(groups.at(1).name, QString("Other"));
    // The "other" group has no code. QCOMPARE treats null and empty strings as equal, so either
    // one passes here.
    QCOMPARE(groups.at(1).code, QString());
    QCOMPARE(groups.at(1).positionCount(), 1); // the unknown facility's position is in no group
}

void TestCatalog::seatKindRawValues()
{
    // Round-trips every kind in allSeatKinds, so a kind added there without a matching raw value
    // in both directions fails.
    for (SeatKind k : allSeatKinds)
        QCOMPARE(seatKindFromRawValue(seatKindRawValue(k)), std::optional<SeatKind>(k));
    // Parsing is exact: neither a different case nor a leading space is accepted, and the result
    // is an empty optional instead of a default kind.
    QCOMPARE(seatKindFromRawValue(u"Ground"), std::nullopt);
    QCOMPARE(seatKindFromRawValue(u" ground"), std::nullopt);
    QCOMPARE(seatKindLabel(SeatKind::center), QString("Center"));
}

// Provides a main() with a core application and no GUI, so the tests run without a display. The
// .moc include must follow the class, because Q_OBJECT is used in a source file and the generated
// code needs the full definition.
QTEST_GUILESS_MAIN(TestCatalog)
#include "tst_catalog.moc"
