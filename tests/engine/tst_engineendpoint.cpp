/*
 * Checks which address texts replace the built-in engine address, and what is reported about those
 * that don't. One table drives a single test that puts the same text through three functions, so
 * the override, the address finally used and the refusal text have to agree with each other. In
 * the table wss is accepted for a remote host, while plain ws is accepted only for this computer.
 */
#include "engine/EngineEndpoint.h"

#include <QtTest>

class TestEngineEndpoint : public QObject
{
    Q_OBJECT

private slots:
    void override_data();
    void override();
    void casesAndTexts();
};

void TestEngineEndpoint::override_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("expected"); // empty: the built-in address

    QTest::newRow("wss host") << "wss://engine.example.net" << "wss://engine.example.net";
    QTest::newRow("wss host port path") << "wss://engine.example.net:8443/sim" << "wss://engine.example.net:8443/sim";
    QTest::newRow("ws loopback with port") << "ws://127.0.0.1:8787" << "ws://127.0.0.1:8787";
    // Loopback is the whole 127 range, not just 127.0.0.1.
    QTest::newRow("ws loopback range") << "ws://127.4.5.6:9000" << "ws://127.4.5.6:9000";
    QTest::newRow("ws localhost") << "ws://localhost:8787" << "ws://localhost:8787";
    QTest::newRow("ws ipv6 loopback") << "ws://[::1]:8787" << "ws://[::1]:8787";
    QTest::newRow("ws remote refused") << "ws://engine.example.net:8787" << "";
    QTest::newRow("ws lan refused") << "ws://192.168.1.20:8787" << "";
    // A prefix test on "127." would accept this name, although it can resolve to any machine.
    QTest::newRow("ws loopback-looking name refused") << "ws://127.0.0.1.example.net" << "";
    QTest::newRow("http") << "http://127.0.0.1:8787" << "";
    QTest::newRow("https") << "https://engine.example.net" << "";
    // QUrl lower-cases the scheme while parsing, so this row is refused only if the text itself is
    // examined.
    QTest::newRow("WSS capitals") << "WSS://engine.example.net" << "";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("junk") << "not a url" << "";
    QTest::newRow("scheme only") << "wss://" << "";
    // The setting is not trimmed before it is judged.
    QTest::newRow("leading space") << " wss://engine.example.net" << "";
}

void TestEngineEndpoint::override()
{
    QFETCH(QString, setting);
    QFETCH(QString, expected);

    const auto url = EngineEndpoint::overrideURL(setting);
    QCOMPARE(url.has_value(), !expected.isEmpty());
    if (url)
        QCOMPARE(url->toString(), expected);
    QCOMPARE(EngineEndpoint::serverURL(setting), url.value_or(EngineEndpoint::hostedURL()));
    // A set address that isn't used is told, with what was set.
    const auto refused = EngineEndpoint::refusedOverrideText(setting);
    QCOMPARE(refused.has_value(), !setting.isEmpty() && !url);
    if (refused)
        QVERIFY(refused->contains(u'(' + setting + u')'));
}

void TestEngineEndpoint::casesAndTexts()
{
    const QUrl hosted = EngineEndpoint::hostedURL();
    QCOMPARE(hosted.scheme(), QString("wss"));
    QVERIFY(!hosted.host().isEmpty());
    QVERIFY(hosted.path().isEmpty());

    QStringList labels;
    // The labels are compared in the order of the list, so reordering it fails here too.
    for (EngineEndpoint e : EngineEndpoint::all)
        labels << e.label();
    QCOMPARE(labels, QStringList({"In the app", "On this computer", "Online"}));
    QCOMPARE(EngineEndpoint(EngineEndpoint::online).symbol(), QString("globe"));
    QCOMPARE(EngineEndpoint(EngineEndpoint::thisMac).symbol(), QString("desktopcomputer"));
    EngineEndpoint e = EngineEndpoint::thisMac;
    QVERIFY(e == EngineEndpoint::thisMac && e != EngineEndpoint::online);
}

QTEST_GUILESS_MAIN(TestEngineEndpoint)
#include "tst_engineendpoint.moc"
