/*
 * Tests what the two web clients of the account code make of answers, and what they put on the
 * wire. Answers come from data tables: each row pairs a WebAnswer with the result it must give,
 * passed through a FakeTransport for AuthAPI or straight to AccountAPI::read. Requests go over
 * real HTTP to an HttpStub that records them, so those tests spin the event loop until each reply
 * is in. With the fake, nothing is answered until answer() is called, and the checks after it rely
 * on the callback having run by the time it returns.
 */
#include "account/AccountAPI.h"
#include "account/AuthAPI.h"
#include "account/TokenStore.h"
#include "engine/WebBase.h"

#include "common/FakeTransport.h"
#include "common/HttpStub.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using Failure = AuthAPI::Failure;

// Qt Test runs a slot once for each row that the slot of the same name ending in _data adds. A new
// case is therefore mostly a new row, and column names must match the QFETCH names.
class TestAuthAPI : public QObject
{
    Q_OBJECT

private slots:
    void keychainAccount_data();
    void keychainAccount();
    void signInFailures_data();
    void signInFailures();
    void tokenCheck_data();
    void tokenCheck();
    void accountFailures_data();
    void accountFailures();
    void requestShapes_data();
    void requestShapes();
    void accountRequestShape();
};

void TestAuthAPI::keychainAccount_data()
{
    QTest::addColumn<QUrl>("engine");
    QTest::addColumn<QString>("account");
    QTest::newRow("explicit port") << QUrl("ws://127.0.0.1:8765") << "127.0.0.1:8765";
    QTest::newRow("no port") << QUrl("wss://live.example.com/ws") << "live.example.com";
    QTest::newRow("another port is another item") << QUrl("wss://live.example.com:444") << "live.example.com:444";
    QTest::newRow("user information never part of it") << QUrl("wss://me:pw@live.example.com") << "live.example.com";
}

// The socket address is turned into its HTTP base first, and the name is taken from that. The
// service strings are pinned because a token saved under one service name isn't found under
// another.
void TestAuthAPI::keychainAccount()
{
    QFETCH(QUrl, engine);
    QFETCH(QString, account);
    QCOMPARE(TokenStore::keychainAccount(WebBase::httpBase(engine)), account);
    QCOMPARE(TokenStore::service(Account::Purpose::online), QString("Quillfield.session"));
    QCOMPARE(TokenStore::service(Account::Purpose::premium), QString("Quillfield.premium"));
}

// A Failure lists its message, its HTTP status and the optional seconds to wait. Status 0 means
// that no HTTP answer came at all.
void TestAuthAPI::signInFailures_data()
{
    QTest::addColumn<WebAnswer>("answer");
    QTest::addColumn<Failure>("failure");
    // The fallback sentence when the answer brings no usable error text: generic(502) reads "(HTTP
    // 502)".
    const auto generic = [](int status) {
        return QString("Quillfield didn't answer as expected (HTTP %1). Please try again.").arg(status);
    };
    QTest::newRow("transport error") << FakeTransport::unreachable("Connection refused")
                                     << Failure{"Couldn't reach Quillfield: Connection refused", 0, {}};
    // The body would pass as a good JSON object, so the missing HTTP status alone must make this
    // fail.
    QTest::newRow("not an HTTP answer") << FakeTransport::notHttp(R"({"ok":true})") << Failure{generic(0), 0, {}};
    QTest::newRow("ok false with error") << FakeTransport::json(200, R"({"ok":false,"error":"Nope."})")
                                         << Failure{"Nope.", 200, {}};
    QTest::newRow("401 with error") << FakeTransport::json(401, R"({"error":"Wrong name or password."})")
                                    << Failure{"Wrong name or password.", 401, {}};
    QTest::newRow("429 with retryInSec") << FakeTransport::json(429, R"({"error":"Wait.","retryInSec":30})")
                                         << Failure{"Wait.", 429, 30};
    // This row and the next two keep message and status but lose the wait: only a whole JSON
    // number in range counts. 30 is taken, while "30", 1e30 (beyond any 64-bit integer) and 2.5
    // leave it empty.
    QTest::newRow("retryInSec as text") << FakeTransport::json(429, R"({"error":"Wait.","retryInSec":"30"})")
                                        << Failure{"Wait.", 429, {}};
    QTest::newRow("retryInSec 1e30") << FakeTransport::json(429, R"({"error":"Wait.","retryInSec":1e30})")
                                     << Failure{"Wait.", 429, {}};
    QTest::newRow("retryInSec 2.5") << FakeTransport::json(429, R"({"error":"Wait.","retryInSec":2.5})")
                                    << Failure{"Wait.", 429, {}};
    // An empty error text counts as none, or the player would be shown a blank message.
    QTest::newRow("500 without error text") << FakeTransport::json(500, R"({"error":""})") << Failure{generic(500), 500, {}};
    QTest::newRow("non-object body") << FakeTransport::json(200, "[1,2]") << Failure{generic(200), 200, {}};
    QTest::newRow("not JSON") << FakeTransport::json(502, "<html>bad gateway</html>") << Failure{generic(502), 502, {}};
    // Status 200 and "ok": true aren't enough for a sign-in: the token is missing here, and the
    // next row has a token but no user object.
    QTest::newRow("success without a sign-in")
        << FakeTransport::json(200, R"({"ok":true,"user":{"username":"a"}})")
        << Failure{"Quillfield didn't send a sign-in back. Please try again.", 200, {}};
    QTest::newRow("token but user not an object")
        << FakeTransport::json(200, R"({"token":"t","user":"a"})")
        << Failure{"Quillfield didn't send a sign-in back. Please try again.", 200, {}};
}

void TestAuthAPI::signInFailures()
{
    QFETCH(WebAnswer, answer);
    QFETCH(Failure, failure);
    FakeTransport transport;
    const AuthAPI api(QUrl("http://127.0.0.1:1"), std::nullopt, transport.send());
    // Two layers: the optional tells whether the callback ran, the expected whether the sign-in
    // worked. The checks below open them in that order, since error() may only be read when there
    // is no value.
    std::optional<std::expected<AuthAPI::Session, Failure>> got;
    api.login("tester", "pw", [&got](const auto &result) { got = result; });
    transport.answer(answer);
    QVERIFY(got.has_value());
    QVERIFY(!got->has_value());
    QCOMPARE(got->error(), failure);
}

void TestAuthAPI::tokenCheck_data()
{
    QTest::addColumn<WebAnswer>("answer");
    QTest::addColumn<int>("outcome"); // 0 valid, 1 rejected, 2 failure
    // The callsign is a number, not text. It must come out as an empty field without spoiling the
    // check, which is why the expected user is "u" and three empty strings.
    QTest::newRow("authenticated with a user") << FakeTransport::json(200, R"({"authenticated":true,"user":{"username":"u","callsign":7}})") << 0;
    QTest::newRow("authenticated without a user") << FakeTransport::json(200, R"({"authenticated":true})") << 1;
    QTest::newRow("not authenticated") << FakeTransport::json(200, R"({"authenticated":false})") << 1;
    // Only the JSON value true counts; the text "true" is a rejection.
    QTest::newRow("authenticated as text") << FakeTransport::json(200, R"({"authenticated":"true","user":{}})") << 1;
    // A refused request must stay apart from "authenticated": false, so that callers can tell a
    // failed check from a token the server has judged.
    QTest::newRow("401 is a failure, not a verdict") << FakeTransport::json(401, R"({"error":"x"})") << 2;
    QTest::newRow("no connection") << FakeTransport::unreachable() << 2;
}

void TestAuthAPI::tokenCheck()
{
    QFETCH(WebAnswer, answer);
    QFETCH(int, outcome);
    FakeTransport transport;
    const AuthAPI api(QUrl("http://127.0.0.1:1"), QString("premium"), transport.send());
    std::optional<std::expected<AuthAPI::TokenCheck, Failure>> got;
    api.check("tok", [&got](const auto &result) { got = result; });
    transport.answer(answer);
    QVERIFY(got.has_value());
    // Folds the nested result into the table's number: an error is 2, a value holding no user is
    // 1, a value holding a user is 0.
    QCOMPARE(got->has_value() ? (got->value() ? 0 : 1) : 2, outcome);
    if (outcome == 0)
        QCOMPARE(got->value().value(), (Account::User{"u", "", "", ""}));
}

void TestAuthAPI::accountFailures_data()
{
    using F = AccountAPI::Failure;
    QTest::addColumn<WebAnswer>("answer");
    // An empty optional means success. The rows spell out std::optional<F> because Qt Test wants
    // the value's type to be exactly the column's.
    QTest::addColumn<std::optional<F>>("failure");
    QTest::newRow("success") << FakeTransport::json(200, R"({"accepted":[]})") << std::optional<F>();
    QTest::newRow("transport error") << FakeTransport::unreachable() << std::optional<F>(F::offline());
    QTest::newRow("not an HTTP answer") << FakeTransport::notHttp() << std::optional<F>(F::failed(0));
    QTest::newRow("ok false") << FakeTransport::json(200, R"({"ok":false})") << std::optional<F>(F::failed(200));
    QTest::newRow("not an object") << FakeTransport::json(200, "[]") << std::optional<F>(F::failed(200));
    QTest::newRow("401") << FakeTransport::json(401, "{}") << std::optional<F>(F::signedOut());
    // Unlike a sign-in failure, this one keeps just the status; the 5 seconds are not part of it.
    QTest::newRow("429") << FakeTransport::json(429, R"({"retryInSec":5})") << std::optional<F>(F::failed(429));
}

void TestAuthAPI::accountFailures()
{
    using F = AccountAPI::Failure;
    QFETCH(WebAnswer, answer);
    QFETCH(std::optional<F>, failure);
    const std::expected<QJsonObject, F> got = AccountAPI::read(answer);
    QCOMPARE(got.has_value(), !failure);
    if (failure)
        QCOMPARE(got.error(), *failure);
}

void TestAuthAPI::requestShapes_data()
{
    QTest::addColumn<bool>("premium");
    QTest::newRow("online") << false;
    QTest::newRow("premium") << true;
}

void TestAuthAPI::requestShapes()
{
    QFETCH(bool, premium);
    HttpStub stub;
    stub.handler = [](const HttpStub::Request &) {
        // One answer serves all five calls: token and user satisfy the sign-ins, "authenticated"
        // with a user satisfies the check.
        return HttpStub::Answer::json(200, R"({"ok":true,"token":"T","user":{},"authenticated":true})");
    };
    const AuthAPI api(WebBase::httpBase(stub.engineURL()), premium ? std::optional<QString>("premium") : std::nullopt);
    int answers = 0;
    const auto count = [&answers](const auto &) { ++answers; };
    api.startEmail("a@b.example", count);
    QTRY_COMPARE(answers, 1);
    // The code is typed with spaces, a hyphen and a no-break space; the server must get "123456",
    // as checked below.
    api.verifyEmail("a@b.example", " 12-3 4\u00a056", count);
    QTRY_COMPARE(answers, 2);
    api.login("tester", "pw", count);
    QTRY_COMPARE(answers, 3);
    api.check("tok", count);
    QTRY_COMPARE(answers, 4);
    // Logout has no callback here, so the wait is for the stub's fifth request instead of a fifth
    // answer.
    api.logout("tok");
    QTRY_COMPARE(stub.requests.size(), 5);

    const QList<QByteArray> paths{"/api/auth/email/start", "/api/auth/email/verify", "/api/auth/login", "/api/auth/me",
                                  "/api/auth/logout"};
    const QList<QByteArray> methods{"POST", "POST", "POST", "GET", "POST"};
    for (int i = 0; i < 5; ++i) {
        const HttpStub::Request &r = stub.requests[i];
        QCOMPARE(r.path, paths[i]);
        QCOMPARE(r.method, methods[i]);
        // No client header on the sign-in client.
        QVERIFY(!r.has(WebBase::clientHeader));
        const QJsonObject body = QJsonDocument::fromJson(r.body).object();
        // The first three requests carry a JSON body and no token; the last two carry the token in
        // the header and no body.
        if (i < 3) {
            QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
            QVERIFY(!r.has("Authorization"));
            // Without a purpose the key must be absent, not merely empty.
            QCOMPARE(body.contains("scope"), premium);
            if (premium)
                QCOMPARE(body.value("scope").toString(), QString("premium"));
        } else {
            QCOMPARE(r.header("Authorization"), QByteArray("Bearer tok"));
            QVERIFY(r.body.isEmpty());
        }
    }
    QCOMPARE(QJsonDocument::fromJson(stub.requests[1].body).object().value("code").toString(), QString("123456"));
    QJsonObject login{{"identifier", "tester"}, {"password", "pw"}};
    if (premium)
        login.insert("scope", "premium");
    // Comparing whole objects also catches a field too many, which lookups by key would miss.
    QCOMPARE(QJsonDocument::fromJson(stub.requests[2].body).object(), login);
}

void TestAuthAPI::accountRequestShape()
{
    // Set before the request is made, since the client header checked below ends in this version.
    QCoreApplication::setApplicationVersion("2.0.1");
    HttpStub stub;
    // Ids come back in lower case and anything but text is dropped, so "ABC", "def" and 7 become
    // the set abc, def.
    stub.handler = [](const HttpStub::Request &) { return HttpStub::Answer::json(200, R"({"accepted":["ABC","def",7]})"); };
    const AccountAPI api(WebBase::httpBase(stub.engineURL()));
    std::optional<std::expected<QSet<QString>, AccountAPI::Failure>> got;
    api.postCareer("tok", QJsonArray{QJsonObject{{"id", "abc"}}}, [&got](const auto &r) { got = r; });
    QTRY_VERIFY(got.has_value());
    QCOMPARE(got->value(), (QSet<QString>{"abc", "def"}));
    const HttpStub::Request &r = stub.requests.at(0);
    QCOMPARE(r.method, QByteArray("POST"));
    QCOMPARE(r.path, QByteArray("/api/profile/career"));
    QCOMPARE(r.header("X-Quillfield-Client"), QByteArray("mac/2.0.1"));
    QCOMPARE(r.header("Authorization"), QByteArray("Bearer tok"));
    QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(QJsonDocument::fromJson(r.body).object().value("shifts").toArray().size(), 1);
}

QTEST_GUILESS_MAIN(TestAuthAPI)
#include "tst_authapi.moc"
