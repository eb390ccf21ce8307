/*
 * Passes QVariant values to jsonText() and compares the exact text it returns. Because text is
 * compared and not a parsed tree, the rows from writes_data() also pin the key order, the absence
 * of spaces and the way numbers are written.
 */
#include "protocol/JsonText.h"

#include <QtTest>

#include <limits>

class TestJsonText : public QObject
{
    Q_OBJECT

private slots:
    void writes_data();
    void writes();
};

void TestJsonText::writes_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("expected");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("keys sorted at every level")
        << QVariant(QVariantMap{{"b", 1}, {"a", QVariantMap{{"z", true}, {"y", QVariant()}}}})
        << QString(R"({"a":{"y":null,"z":true},"b":1})");
    QTest::newRow("empty array") << QVariant(QVariantList{}) << QString("[]");
    QTest::newRow("empty object") << QVariant(QVariantMap{}) << QString("{}");
    QTest::newRow("string list") << QVariant(QStringList{"SCT_LAXF", "LAX_TWR"}) << QString(R"(["SCT_LAXF","LAX_TWR"])");
    // The third number is 2^53 + 1; written through a double it would end in 992, so whole numbers
    // must keep their 64-bit value.
    QTest::newRow("numbers") << QVariant(QVariantList{1, 2.5, qint64(9007199254740993LL), -0.25})
                             << QString("[1,2.5,9007199254740993,-0.25]");
    QTest::newRow("escaping and UTF-8") << QVariant(QVariantList{QString::fromUtf8("a\"b\\c\nü")})
                                        << QString::fromUtf8(R"(["a\"b\\c\nü"])");
    // One value that JSON cannot express turns the entire result into null: here the brackets go
    // too, and in the next row the valid 1 is lost with the infinity.
    QTest::newRow("nan at the top") << QVariant(QVariantList{nan}) << QString("null");
    QTest::newRow("infinity deep inside")
        << QVariant(QVariantMap{{"a", QVariantList{1, QVariantMap{{"b", inf}}}}}) << QString("null");
    QTest::newRow("unsupported leaf") << QVariant(QVariantMap{{"when", QDateTime::currentDateTimeUtc()}})
                                      << QString("null");
    QTest::newRow("json value nan") << QVariant::fromValue(QJsonValue(nan)) << QString("null");
    QTest::newRow("json object") << QVariant(QJsonObject{{"z", 1}, {"a", QJsonArray{"x"}}})
                                 << QString(R"({"a":["x"],"z":1})");
    QTest::newRow("bare text") << QVariant(QString("KLAX")) << QString(R"("KLAX")");
}

void TestJsonText::writes()
{
    QFETCH(QVariant, value);
    QFETCH(QString, expected);
    QCOMPARE(jsonText(value), expected);
}

QTEST_GUILESS_MAIN(TestJsonText)
#include "tst_jsontext.moc"
