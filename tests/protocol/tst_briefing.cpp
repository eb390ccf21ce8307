/*
 * Checks how Briefing::decode turns JSON text into a briefing, or into an error with a message.
 * Each decoding test starts from one valid object, changes at most a few keys in a copy,
 * serialises it and decodes the result. That way a failed decode can be traced to the changed key.
 * The last test builds departures directly and looks only at their identity strings.
 */
#include "common/ExpectedCheck.h"
#include "protocol/Briefing.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

// Holds only the keys a briefing must have; "where" and "notes" are left out so that tests can add
// them. Each list has exactly one element, which withFirst relies on when it edits element 0.
QJsonObject briefingJson()
{
    return QJsonObject{
        {"kind", "approach"},
        {"summary", "Sequence LAX arrivals."},
        {"pieces", QJsonArray{QJsonObject{{"label", "Feed"}, {"job", "Vector to final"}}}},
        {"runways", QJsonArray{QJsonObject{{"field", "KLAX"}, {"runways", QJsonArray{"24R", "25L"}}}}},
        {"arrivals", QJsonArray{QJsonObject{
             {"flow", "West"}, {"stars", QJsonArray{"SEAVU2"}}, {"feeder", "SCT_SMO"},
             {"runways", QJsonArray{QJsonObject{{"runway", "24R"}, {"final", "SCT_LAXF"}}}}}}},
        {"departures", QJsonArray{QJsonObject{
             {"field", "KLAX"}, {"sid", "ORCKA5"}, {"climbTo", "5000"}, {"then", "expect 15000"}}}},
    };
}

// Works on its own copy of the object, so the caller's base stays valid for the next row. An
// undefined value removes the key, while a JSON null is stored as a real null; the two test
// different cases.
QJsonObject with(QJsonObject o, const QString &key, const QJsonValue &v)
{
    if (v.isUndefined())
        o.remove(key);
    else
        o.insert(key, v);
    return o;
}

// Returns just the edited list, not the whole object, so the caller must put it back under the
// same key using with(). The list must not be empty, because element 0 is read and replaced.
QJsonArray withFirst(const QJsonObject &outer, const QString &list, const QString &key, const QJsonValue &v)
{
    QJsonArray a = outer.value(list).toArray();
    a.replace(0, with(a.at(0).toObject(), key, v));
    return a;
}

} // namespace

class TestBriefing : public QObject
{
    Q_OBJECT

private slots:
    void decodesWithoutOptionalKeys();
    void notesAbsentDiffersFromEmpty();
    void decodesNotesAndWhere();
    void oneBadKeyFailsTheWhole_data();
    void oneBadKeyFailsTheWhole();
    void identities();
};

void TestBriefing::decodesWithoutOptionalKeys()
{
    const auto b = Briefing::decode(QJsonDocument(briefingJson()).toJson());
    QF_VERIFY_EXPECTED(b);
    QCOMPARE(b->kind, QString("approach"));
    QCOMPARE(b->runways.at(0).runways, QStringList({"24R", "25L"}));
    QCOMPARE(b->arrivals.at(0).runways.at(0).final, QString("SCT_LAXF"));
    QCOMPARE(b->departures.at(0).then, QString("expect 15000"));
    // Both optional keys are missing from the JSON here and must come out as empty optionals, not
    // as an empty string or list.
    QCOMPARE(b->where, std::nullopt);
    QVERIFY(!b->notes.has_value());

    // Empty lists are valid everywhere.
    QJsonObject empty = briefingJson();
    // Empties all four lists in the same object, so this one decode covers them together.
    for (const char *key : {"pieces", "runways", "arrivals", "departures"})
        empty.insert(key, QJsonArray{});
    QVERIFY(Briefing::decode(QJsonDocument(empty).toJson()).has_value());
}

void TestBriefing::notesAbsentDiffersFromEmpty()
{
    // Here the key is present with an explicit null, which must decode like a missing key;
    // decodesWithoutOptionalKeys covers the truly missing one.
    const auto absent = Briefing::decode(QJsonDocument(with(briefingJson(), "notes", QJsonValue::Null)).toJson());
    QF_VERIFY_EXPECTED(absent);
    QVERIFY(!absent->notes.has_value());
    const auto empty = Briefing::decode(QJsonDocument(with(briefingJson(), "notes", QJsonArray{})).toJson());
    QF_VERIFY_EXPECTED(empty);
    QVERIFY(empty->notes.has_value());
    QVERIFY(empty->notes->isEmpty());
}

void TestBriefing::decodesNotesAndWhere()
{
    QJsonObject o = with(briefingJson(), "where", "LAX final, 2000-7000");
    o.insert("notes", QJsonArray{QJsonObject{{"title", "Keys"}, {"text", "t"}, {"keys", QJsonArray{"a", "b"}}}});
    const auto b = Briefing::decode(QJsonDocument(o).toJson());
    QF_VERIFY_EXPECTED(b);
    QCOMPARE(b->where, std::optional<QString>("LAX final, 2000-7000"));
    QCOMPARE(b->notes->at(0).keys, QStringList({"a", "b"}));
}

// Every row breaks a single key, some of them inside a list element, and expects the whole decode
// to fail instead of dropping the bad element.
void TestBriefing::oneBadKeyFailsTheWhole_data()
{
    QTest::addColumn<QJsonObject>("json");
    const QJsonObject base = briefingJson();
    const QJsonValue removed(QJsonValue::Undefined);
    QTest::newRow("no summary") << with(base, "summary", removed);
    QTest::newRow("kind null") << with(base, "kind", QJsonValue::Null);
    QTest::newRow("pieces not a list") << with(base, "pieces", QJsonObject{});
    QTest::newRow("piece without job") << with(base, "pieces", withFirst(base, "pieces", "job", removed));
    QTest::newRow("departure without climbTo") << with(base, "departures", withFirst(base, "departures", "climbTo", removed));
    QTest::newRow("departure then a number") << with(base, "departures", withFirst(base, "departures", "then", 5));
    QTest::newRow("arrival without stars") << with(base, "arrivals", withFirst(base, "arrivals", "stars", removed));
    // The first star is valid, so this row passes only if the decoder checks elements beyond the
    // first.
    QTest::newRow("star a number") << with(base, "arrivals", withFirst(base, "arrivals", "stars", QJsonArray{"A", 1}));
    // The fault sits two lists deep: the arrival is complete, but its only runway entry lacks
    // "final".
    QTest::newRow("runway final missing")
        << with(base, "arrivals", withFirst(base, "arrivals", "runways", QJsonArray{QJsonObject{{"runway", "24R"}}}));
    QTest::newRow("where a number") << with(base, "where", 3);
    QTest::newRow("notes an object") << with(base, "notes", QJsonObject{});
    QTest::newRow("note without keys")
        << with(base, "notes", QJsonArray{QJsonObject{{"title", "T"}, {"text", "x"}}});
    QTest::newRow("note element a string") << with(base, "notes", QJsonArray{"T"});
}

void TestBriefing::oneBadKeyFailsTheWhole()
{
    QFETCH(QJsonObject, json);
    const auto b = Briefing::decode(QJsonDocument(json).toJson());
    QVERIFY(!b.has_value());
    QVERIFY(!b.error().isEmpty());
}

void TestBriefing::identities()
{
    // The identity joins field and sid with no separator, so "AB" + "C" and "A" + "BC" both give
    // "ABC". Code that uses it as a key must allow for two different departures sharing one.
    const Briefing::Departure ab_c{"AB", "C", "", ""};
    const Briefing::Departure a_bc{"A", "BC", "", ""};
    QCOMPARE(ab_c.identity(), QString("ABC"));
    QCOMPARE(ab_c.identity(), a_bc.identity());
}

QTEST_GUILESS_MAIN(TestBriefing)
#include "tst_briefing.moc"
