#include "engine/WebBase.h"
#include "engine/WebTransport.h"

#include "common/HttpStub.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <optional>

class TestWebBase : public QObject
{
    Q_OBJECT

private slots:
    void httpBase_data();
    void httpBase();
    void joinAndClientTag();
    void transportAnswers_data();
    void transportAnswers();
    void redirectIsNotFollowed();
};

void TestWebBase::httpBase_data()
{
    QTest::addColumn<QUrl>("engine");
    QTest::addColumn<QString>("base");
    QTest::newRow("ws on this computer keeps http and the port") << QUrl("ws://127.0.0.1:8765") << "http://127.0.0.1:8765";
    QTest::newRow("ws localhost") << QUrl("ws://localhost:9000/x") << "http://localhost:9000";
    QTest::newRow("ws elsewhere is never plain") << QUrl("ws://example.com:8765") << "https://example.com:8765";
    QTest::newRow("wss") << QUrl("wss://live.example.com") << "https://live.example.com";
    QTest::newRow("path, query, fragment dropped") << QUrl("wss://h.example.com:444/a/b?c=1#f") << "https://h.example.com:444";
    QTest::newRow("user information dropped") << QUrl("wss://me:secret@h.example.com/ws") << "https://h.example.com";
    QTest::newRow("ws user information on loopback") << QUrl("ws://me:pw@127.0.0.1:81") << "http://127.0.0.1:81";
    QTest::newRow("no scheme") << QUrl("//h.example.com") << "https://h.example.com";
}

void TestWebBase::httpBase()
{
    QFETCH(QUrl, engine);
    QFETCH(QString, base);
    QCOMPARE(WebBase::httpBase(engine).toString(), base);
}

void TestWebBase::joinAndClientTag()
{
    QCOMPARE(WebBase::join(QUrl("http://127.0.0.1:5"), "api/auth/me").toString(), QString("http://127.0.0.1:5/api/auth/me"));
    QCOMPARE(WebBase::join(QUrl("https://h.example.com/"), "api/news").toString(), QString("https://h.example.com/api/news"));
    QCoreApplication::setApplicationVersion(QString());
    QCOMPARE(WebBase::clientTag(), QString("mac/dev"));
    QCoreApplication::setApplicationVersion("1.4.2");
    QCOMPARE(WebBase::clientTag(), QString("mac/1.4.2"));
}

// One request over the network transport to the stub answering `answer`.
static WebAnswer roundTrip(HttpStub &stub, const HttpStub::Answer &answer, int timeoutMs = 20'000)
{
    stub.handler = [answer](const HttpStub::Request &) { return answer; };
    std::optional<WebAnswer> got;
    WebRequest request;
    request.url = WebBase::join(stub.base(), "api/x");
    request.timeoutMs = timeoutMs;
    WebTransport::network()(request, [&got](const WebAnswer &a) { got = a; });
    [&] { QTRY_VERIFY_WITH_TIMEOUT(got.has_value(), 10'000); }();
    return got.value_or(WebAnswer{});
}

void TestWebBase::transportAnswers_data()
{
    QTest::addColumn<int>("kind"); // 0 normal, 1 too large, 2 dropped, 3 silent
    QTest::addColumn<std::optional<int>>("status");
    QTest::addColumn<bool>("failed");
    QTest::newRow("an answer with its status") << 0 << std::optional<int>(404) << false;
    QTest::newRow("over 1 MiB is aborted") << 1 << std::optional<int>() << true;
    QTest::newRow("a dropped connection") << 2 << std::optional<int>() << true;
    QTest::newRow("a silent server times out") << 3 << std::optional<int>() << true;
}

void TestWebBase::transportAnswers()
{
    QFETCH(int, kind);
    QFETCH(std::optional<int>, status);
    QFETCH(bool, failed);
    HttpStub stub;
    HttpStub::Answer answer = HttpStub::Answer::json(404, R"({"error":"nope"})");
    if (kind == 1)
        answer = HttpStub::Answer::json(200, QByteArray(WebTransport::maxAnswerBytes + 10, 'x'));
    if (kind == 2)
        answer = HttpStub::Answer::drop();
    if (kind == 3)
        answer = HttpStub::Answer::silent();
    const WebAnswer got = roundTrip(stub, answer, kind == 3 ? 300 : 20'000);
    QCOMPARE(got.error.has_value(), failed);
    QCOMPARE(got.status, status);
    if (kind == 0)
        QCOMPARE(got.body, QByteArray(R"({"error":"nope"})"));
}

void TestWebBase::redirectIsNotFollowed()
{
    // A credential must not travel to wherever a redirect points.
    HttpStub elsewhere;
    HttpStub stub;
    const QByteArray target = elsewhere.base().toString().toUtf8() + "/steal";
    stub.handler = [target](const HttpStub::Request &) {
        HttpStub::Answer a = HttpStub::Answer::json(302, "{}");
        a.headers.append({"Location", target});
        return a;
    };
    std::optional<WebAnswer> got;
    WebRequest request;
    request.url = WebBase::join(stub.base(), "api/auth/me");
    request.addHeader("Authorization", "Bearer secret-token");
    WebTransport::network()(request, [&got](const WebAnswer &a) { got = a; });
    QTRY_VERIFY_WITH_TIMEOUT(got.has_value(), 10'000);
    QCOMPARE(got->status, std::optional<int>(302));
    QTest::qWait(100);
    QVERIFY(elsewhere.requests.isEmpty());
    QCOMPARE(stub.requests.size(), 1);
    QCOMPARE(stub.requests[0].header("Authorization"), QByteArray("Bearer secret-token"));
}

QTEST_GUILESS_MAIN(TestWebBase)
#include "tst_webbase.moc"
