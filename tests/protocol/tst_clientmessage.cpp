/*
 * Builds messages through ClientMessage's static functions and checks the JSON text that
 * jsonString() gives for them. Qt Test calls a method ending in _data first to fill a table, then
 * runs the method of the same name without the ending once per row. Most checks parse the text
 * again and look at the tree, since key order is not fixed; only the message that cannot be
 * written is compared as exact text. The tests share no state and can run in any order.
 */
#include "protocol/ClientMessage.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <limits>

// Makes the class known to Qt's metatype system, through which addColumn and QFETCH carry it as a
// table column.
Q_DECLARE_METATYPE(ClientMessage)

class TestClientMessage : public QObject
{
    Q_OBJECT

private slots:
    void shapes_data();
    void shapes();
    void payloadJsonStaysAString_data();
    void payloadJsonStaysAString();
    void speedIsANumber();
    void unwritableSpeedGivesEmptyObject_data();
    void unwritableSpeedGivesEmptyObject();
};

void TestClientMessage::shapes_data()
{
    QTest::addColumn<ClientMessage>("message");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("claim") << ClientMessage::claim("SCT_LAXF") << QByteArray(R"({"claim":{"sectorId":"SCT_LAXF"}})");
    QTest::newRow("claim empty id") << ClientMessage::claim("") << QByteArray(R"({"claim":{"sectorId":""}})");
    QTest::newRow("release") << ClientMessage::release("LAX_TWR") << QByteArray(R"({"release":{"sectorId":"LAX_TWR"}})");
    QTest::newRow("command") << ClientMessage::command(7, "[]") << QByteArray(R"({"command":{"seq":7,"json":"[]"}})");
    QTest::newRow("command negative seq") << ClientMessage::command(-1, "not json")
                                          << QByteArray(R"({"command":{"seq":-1,"json":"not json"}})");
    // 9007199254740993 is 2^53 + 1. A seq passed through a double would come out as
    // 9007199254740992 and fail the comparison.
    QTest::newRow("command big seq") << ClientMessage::command(9007199254740993LL, "[]")
                                     << QByteArray(R"({"command":{"seq":9007199254740993,"json":"[]"}})");
    QTest::newRow("setSpeed") << ClientMessage::setSpeed(2) << QByteArray(R"({"localControl":{"setSpeed":2}})");
    QTest::newRow("setSpeed pause") << ClientMessage::setSpeed(0) << QByteArray(R"({"localControl":{"setSpeed":0}})");
    QTest::newRow("setSpeed half") << ClientMessage::setSpeed(0.5) << QByteArray(R"({"localControl":{"setSpeed":0.5}})");
    // 9999 is past the last minute of a day, 1439, and still comes through unchanged: the message
    // does not clamp it.
    QTest::newRow("resetSession") << ClientMessage::resetSession(9999, 15)
                                  << QByteArray(R"({"localControl":{"resetSession":{"startMinuteOfDay":9999,"prewarmMinutes":15}}})");
    // The payload travels as text inside the JSON, so its own quotes arrive escaped.
    QTest::newRow("coordinate") << ClientMessage::coordinate(8, R"({"acceptHandoff":"AAL1"})")
                                << QByteArray(R"({"coordinate":{"seq":8,"json":"{\"acceptHandoff\":\"AAL1\"}"}})");
    QTest::newRow("mission start") << ClientMessage::mission("start", "m1")
                                   << QByteArray(R"({"localControl":{"mission":{"action":"start","missionId":"m1"}}})");
    QTest::newRow("mission hint") << ClientMessage::mission("hint", "")
                                  << QByteArray(R"({"localControl":{"mission":{"action":"hint","missionId":""}}})");
    QTest::newRow("setTrafficLevel") << ClientMessage::setTrafficLevel("normal")
                                     << QByteArray(R"({"localControl":{"setTrafficLevel":"normal"}})");
    QTest::newRow("setCustomSchedule") << ClientMessage::setCustomSchedule(R"({"id":"x"})")
                                       << QByteArray(R"({"localControl":{"setCustomSchedule":"{\"id\":\"x\"}"}})");
    QTest::newRow("setCustomSchedule real day") << ClientMessage::setCustomSchedule("")
                                                << QByteArray(R"({"localControl":{"setCustomSchedule":""}})");
    QTest::newRow("non-ASCII text") << ClientMessage::claim(QString::fromUtf8("Zürich \"Ö\""))
                                    << QByteArray(R"({"claim":{"sectorId":"Zürich \"Ö\""}})");
}

void TestClientMessage::shapes()
{
    QFETCH(ClientMessage, message);
    QFETCH(QByteArray, expected);

    const QString text = message.jsonString();
    // Indented JSON would contain line breaks and runs of spaces, so this pins the compact form. A
    // new row whose own text holds two spaces in a row would fail here too.
    QVERIFY(!text.contains('\n') && !text.contains("  "));
    QJsonParseError err{};
    const QJsonDocument got = QJsonDocument::fromJson(text.toUtf8(), &err);
    QCOMPARE(err.error, QJsonParseError::NoError);
    // Key order inside an object is free; the tree is exact, one top-level key.
    QCOMPARE(got, QJsonDocument::fromJson(expected));
    QCOMPARE(got.object().size(), 1);
}

void TestClientMessage::payloadJsonStaysAString_data()
{
    QTest::addColumn<ClientMessage>("message");
    QTest::addColumn<QString>("outer");
    QTest::addColumn<QString>("payload");

    const QString instructions = R"([{"kind":"altitude","altFt":5000,"callsign":"AAL1"}])";
    QTest::newRow("command array") << ClientMessage::command(3, instructions) << QString("command") << instructions;
    QTest::newRow("coordinate object") << ClientMessage::coordinate(4, R"({"vfrTraffic":true})")
                                       << QString("coordinate") << QString(R"({"vfrTraffic":true})");
    // The payload is not checked on the way out: {[ is no JSON, yet it must come back character
    // for character.
    QTest::newRow("command malformed") << ClientMessage::command(5, "{[") << QString("command") << QString("{[");
    QTest::newRow("coordinate empty") << ClientMessage::coordinate(6, "") << QString("coordinate") << QString();
}

void TestClientMessage::payloadJsonStaysAString()
{
    QFETCH(ClientMessage, message);
    QFETCH(QString, outer);
    QFETCH(QString, payload);

    const QString text = message.jsonString();
    const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
    QVERIFY(!o.contains("localControl"));
    const QJsonValue json = o.value(outer).toObject().value("json");
    // toString() gives an empty string for a value that is missing or not text, so the type is
    // checked first.
    QVERIFY(json.isString());
    QCOMPARE(json.toString(), payload);
    // Looks at the raw text for a backslash followed by a quote, the mark of JSON held inside a
    // string. Payloads without quotes, such as {[, have nothing to escape and skip it.
    if (payload.contains('"'))
        QVERIFY(text.contains(R"(\")"));
}

void TestClientMessage::speedIsANumber()
{
    const QJsonObject o = QJsonDocument::fromJson(ClientMessage::setSpeed(8).jsonString().toUtf8()).object();
    const QJsonValue speed = o.value("localControl").toObject().value("setSpeed");
    // Qt reports any JSON number as a double, so this holds whether the text says 8 or 8.0, but
    // not for "8".
    QVERIFY(speed.isDouble());
    QCOMPARE(speed.toDouble(), 8.0);
}

void TestClientMessage::unwritableSpeedGivesEmptyObject_data()
{
    QTest::addColumn<double>("speed");
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("inf") << std::numeric_limits<double>::infinity();
    QTest::newRow("-inf") << -std::numeric_limits<double>::infinity();
}

void TestClientMessage::unwritableSpeedGivesEmptyObject()
{
    QFETCH(double, speed);
    // JSON has no form for NaN or infinity. The whole message collapses to {}, with no
    // localControl key left.
    QCOMPARE(ClientMessage::setSpeed(speed).jsonString(), QString("{}"));
}

QTEST_GUILESS_MAIN(TestClientMessage)
#include "tst_clientmessage.moc"
