/*
 * Checks premium credits from the wire up to the settings widgets. Failure mapping is tested on
 * prepared answers, the request itself against a loopback HTTP server, and the rest over a fake
 * transport. A limit picked in the section goes through WebPremiumAI to the service, and the
 * answer comes back as a new status that the section shows. Setting a limit without a token sends
 * nothing, so a test signs in before it expects a request, and it answers after the request is
 * made.
 */
#include "career/PremiumAPI.h"
#include "common/TestPaths.h"
#include "career/PremiumSection.h"
#include "career/WebPremiumAI.h"
#include "engine/Account.h"
#include "engine/SettingsStore.h"
#include "theme/Theme.h"

#include "common/FakeTransport.h"
#include "common/HttpStub.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonDocument>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace tst_premium {

using Failure = PremiumAPI::Failure;
using Kind = PremiumAPI::Failure::Kind;

namespace {

// Makes setToken public, so a test can sign in without a server.
struct TestAccount : Account
{
    TestAccount() : Account(QUrl("ws://127.0.0.1:1"), Purpose::premium) {}
    using Account::setToken;
};

struct Fixture
{
    // The order of the members matters: premium is built last, from the account, the store and the
    // transport's sender, and is destroyed first.
    QTemporaryDir dir;
    SettingsStore store{dir.filePath("settings.json")};
    TestAccount account;
    FakeTransport transport;
    WebPremiumAI premium{account, store, PremiumAPI(QUrl("http://127.0.0.1:1"), transport.send())};
};

// An absent header and an empty one are different cases, hence the optional: nullopt adds no
// header.
WebAnswer withRetryAfter(int status, const std::optional<QByteArray> &header)
{
    WebAnswer a = FakeTransport::json(status, "{}");
    if (header)
        a.headers.insert("retry-after", *header);
    return a;
}

} // namespace

class TestPremium : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Theme::registerFonts((qfBinDir() + QStringLiteral("/fonts")));
        Theme::applyDarkLook(*qApp);
    }
    void retryAfter_data();
    void retryAfter();
    void statuses_data();
    void statuses();
    void dailyCap();
    void enabledAndListener();
    void options_data();
    void options();
    void section();
};

// One header is tried on two statuses. A whole number wins on both and is held at 1 or more; when
// it can't be read, 429 falls back to a rest of 30 and 503 to unavailable with 0.
void TestPremium::retryAfter_data()
{
    QTest::addColumn<std::optional<QByteArray>>("header");
    QTest::addColumn<Failure>("on429");
    QTest::addColumn<Failure>("on503");
    const Failure rest30{Kind::rest, 30};
    const Failure unavailable{Kind::unavailable, 0};
    QTest::newRow("120") << std::optional<QByteArray>("120") << Failure{Kind::rest, 120} << Failure{Kind::rest, 120};
    QTest::newRow("0") << std::optional<QByteArray>("0") << Failure{Kind::rest, 1} << Failure{Kind::rest, 1};
    QTest::newRow("-5") << std::optional<QByteArray>("-5") << Failure{Kind::rest, 1} << Failure{Kind::rest, 1};
    QTest::newRow("+7") << std::optional<QByteArray>("+7") << Failure{Kind::rest, 7} << Failure{Kind::rest, 7};
    // The text isn't trimmed: a leading space makes the number unreadable, while the leading plus
    // sign above is accepted.
    QTest::newRow("space before") << std::optional<QByteArray>(" 5") << rest30 << unavailable;
    QTest::newRow("5a") << std::optional<QByteArray>("5a") << rest30 << unavailable;
    QTest::newRow("a word") << std::optional<QByteArray>("soon") << rest30 << unavailable;
    QTest::newRow("an HTTP date") << std::optional<QByteArray>("Wed, 21 Oct 2026 07:28:00 GMT") << rest30 << unavailable;
    // Larger than a qint64 can hold (about 9.2e18), so it counts as unreadable and isn't held at
    // the maximum.
    QTest::newRow("past 64 bits") << std::optional<QByteArray>("99999999999999999999") << rest30 << unavailable;
    QTest::newRow("absent") << std::optional<QByteArray>() << rest30 << unavailable;
}

void TestPremium::retryAfter()
{
    QFETCH(std::optional<QByteArray>, header);
    QFETCH(Failure, on429);
    QFETCH(Failure, on503);
    QCOMPARE(PremiumAPI::failure(withRetryAfter(429, header)), on429);
    QCOMPARE(PremiumAPI::failure(withRetryAfter(503, header)), on503);
}

void TestPremium::statuses_data()
{
    // Over the wire: a loopback server answers the daily-limit call.
    QTest::addColumn<int>("status"); // 0: the connection drops
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("retryAfter"); // empty: no header
    // nullopt means the call succeeds.
    QTest::addColumn<std::optional<Failure>>("failure");
    const std::optional<Failure> failed = Failure{Kind::failed, 0};
    QTest::newRow("200") << 200 << QByteArray(R"({"dailyCapCredits":3000})") << QByteArray() << std::optional<Failure>();
    // An ok of false doesn't turn a 200 into a failure.
    QTest::newRow("200 without ok") << 200 << QByteArray(R"({"ok":false,"dailyCapCredits":3000})") << QByteArray()
                                    << std::optional<Failure>();
    // A good body doesn't help here: the one that succeeds under 200 fails under 201.
    QTest::newRow("201") << 201 << QByteArray(R"({"dailyCapCredits":3000})") << QByteArray() << failed;
    QTest::newRow("204") << 204 << QByteArray() << QByteArray() << failed;
    QTest::newRow("401") << 401 << QByteArray("{}") << QByteArray() << std::optional<Failure>(Failure{Kind::signedOut, 0});
    QTest::newRow("402") << 402 << QByteArray("{}") << QByteArray() << std::optional<Failure>(Failure{Kind::outOfCredits, 0});
    QTest::newRow("429 after 120") << 429 << QByteArray("{}") << QByteArray("120") << std::optional<Failure>(Failure{Kind::rest, 120});
    QTest::newRow("503 after a date") << 503 << QByteArray("{}") << QByteArray("Wed, 21 Oct 2026 07:28:00 GMT")
                                      << std::optional<Failure>(Failure{Kind::unavailable, 0});
    // The body has to be a JSON object; a well-formed array under 200 still fails.
    QTest::newRow("200 array") << 200 << QByteArray("[]") << QByteArray() << failed;
    QTest::newRow("200 not JSON") << 200 << QByteArray("<html>") << QByteArray() << failed;
    QTest::newRow("dropped") << 0 << QByteArray() << QByteArray() << failed;
}

// Sends a limit through PremiumAPI to the stub server, then checks both ends: the request as the
// server saw it and the result handed to the callback.
void TestPremium::statuses()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, retryAfter);
    QFETCH(std::optional<Failure>, failure);
    HttpStub stub;
    // The handler reads the row's values by reference and runs later, once the request arrives.
    // Those locals are declared before the stub, so they outlive it.
    stub.handler = [&](const HttpStub::Request &) {
        if (!status)
            return HttpStub::Answer::drop();
        HttpStub::Answer answer = HttpStub::Answer::json(status, body);
        if (!retryAfter.isEmpty())
            answer.headers.append({"Retry-After", retryAfter});
        return answer;
    };
    // No sender is passed in, unlike in the fixture, so the request goes out over HTTP.
    const PremiumAPI api(stub.base());
    // Two layers: the optional is empty until the callback runs, and the expected inside it holds
    // the limit or the failure.
    std::optional<std::expected<qint64, Failure>> got;
    api.setDailyCap("tok", 3000, [&got](const auto &r) { got = r; });
    // The macro spins the event loop while it waits, which the exchange needs to move forward.
    QTRY_VERIFY(got.has_value());
    QVERIFY(!stub.requests.isEmpty()); // a dropped one may be tried again
    const HttpStub::Request &r = stub.requests[0];
    QCOMPARE(r.method, QByteArray("POST"));
    QCOMPARE(r.path, QByteArray("/api/premium/cap"));
    QCOMPARE(r.header("Authorization"), QByteArray("Bearer tok"));
    QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
    // The start alone is checked, so what follows the slash is free to change.
    QVERIFY(r.header("X-Quillfield-Client").startsWith("mac/"));
    // Compares the whole object, so an extra field would fail here.
    QCOMPARE(QJsonDocument::fromJson(r.body).object(), (QJsonObject{{"dailyCapCredits", 3000}}));
    QCOMPARE(got->has_value(), !failure);
    if (failure)
        QCOMPARE(got->error(), *failure);
    else
        QCOMPARE(got->value(), 3000);
}

// One fixture carries through the whole test: a later step starts from the status and notice the
// earlier ones left.
void TestPremium::dailyCap()
{
    Fixture f;
    f.premium.setDailyCap(5000); // no token: nothing
    QCOMPARE(f.transport.waiting(), 0);
    f.account.setToken(QString("T"));
    // Without a status the success only clears the notice.
    f.premium.setNotice(QString("Wait a moment."));
    f.premium.setDailyCap(5000);
    f.transport.answer(200, R"({"dailyCapCredits":5000})");
    // A success updates the limit in a status that exists, but doesn't make up a status from the
    // limit alone.
    QCOMPARE(f.premium.status(), std::nullopt);
    QCOMPARE(f.premium.notice(), std::nullopt);
    // {} is a limit of 0; 1e30 is held at the largest whole number.
    f.premium.setStatus(PremiumAPI::Status{100, 5, 3000, 20000, true});
    // Asked for 1 and answered with no number: the answer decides, so the limit becomes 0 and not
    // 1.
    f.premium.setDailyCap(1);
    f.transport.answer(200, "{}");
    QCOMPARE(f.premium.status()->dailyCapCredits, 0);
    f.premium.setDailyCap(2);
    // 1e30 is far beyond qint64, and converting it directly would be undefined in C++.
    f.transport.answer(200, R"({"dailyCapCredits":1e30})");
    QCOMPARE(f.premium.status()->dailyCapCredits, std::numeric_limits<qint64>::max());
    // A failure changes nothing.
    f.premium.setNotice(QString("n"));
    f.premium.setDailyCap(3);
    // The earlier limit and the notice both survive the refusal, and the 3 asked for leaves no
    // trace.
    f.transport.answer(withRetryAfter(429, QByteArray("5")));
    QCOMPARE(f.premium.status()->dailyCapCredits, std::numeric_limits<qint64>::max());
    QCOMPARE(f.premium.notice(), std::optional<QString>("n"));
}

void TestPremium::enabledAndListener()
{
    Fixture f;
    // Premium starts enabled, and reading that default doesn't write it to the store.
    QVERIFY(f.premium.enabled());
    QVERIFY(!f.store.contains("premiumAI"));
    QSignalSpy changed(&f.premium, &WebPremiumAI::changed);
    // Pinned first, so that the next call has something to empty.
    f.premium.setPinnedToDevice({"voice"});
    f.premium.setEnabled(true); // its own value: still written, pins emptied, no change told
    QVERIFY(f.store.contains("premiumAI"));
    QVERIFY(f.premium.pinnedToDevice().isEmpty());
    QCOMPARE(changed.count(), 0);
    f.premium.setEnabled(false);
    QCOMPARE(changed.count(), 1);
    // A second object on the same store stands in for the next start of the program and must read
    // the saved off value.
    WebPremiumAI again(f.account, f.store, PremiumAPI(QUrl("http://127.0.0.1:1"), f.transport.send()));
    QVERIFY(!again.enabled());

    f.premium.setStatus(PremiumAPI::Status{1, 2, 3, 4, true});
    f.premium.setPacks({{"p", 499, 5000}});
    f.premium.setPinnedToDevice({"voice"});
    f.account.setToken(QString("T"));
    // Signing out clears the status and the pins set above and leaves the packs. The transport is
    // shared with the second object, so the count of waiting requests covers both.
    f.account.signOut();
    QCOMPARE(f.premium.status(), std::nullopt);
    QVERIFY(f.premium.pinnedToDevice().isEmpty());
    QCOMPARE(f.premium.packs().size(), 1);
    QCOMPARE(f.transport.waiting(), 0); // no status request exists
}

void TestPremium::options_data()
{
    QTest::addColumn<qint64>("max");
    QTest::addColumn<qint64>("current");
    QTest::addColumn<QList<qint64>>("options");
    QTest::newRow("20000/3000") << qint64(20000) << qint64(3000) << QList<qint64>{1000, 3000, 5000, 10000, 20000};
    // With a maximum of 0 the current limit is still offered and ends the list: 1000, then 2500.
    // With both at 0 there is nothing to offer.
    QTest::newRow("0/2500") << qint64(0) << qint64(2500) << QList<qint64>{1000, 2500};
    QTest::newRow("0/0") << qint64(0) << qint64(0) << QList<qint64>{};
}

void TestPremium::options()
{
    QFETCH(qint64, max);
    QFETCH(qint64, current);
    QFETCH(QList<qint64>, options);
    // Status is filled by position: the current limit is third and the maximum fourth, while the
    // rows list the maximum first.
    QCOMPARE(PremiumSection::dailyLimitOptions(PremiumAPI::Status{0, 0, current, max, true}), options);
    // Labels count 1000 credits to the dollar. Pack prices come in cents, so 499 reads $4.99.
    QCOMPARE(PremiumSection::optionLabel(5000), QString("5000 credits ($5.00)"));
    QCOMPARE(PremiumSection::packsText({{"a", 499, 5000}, {"b", 999, 11000}}), QString("$4.99 → 5000 · $9.99 → 11000"));
}

// Walks the section through signed out, signed in without a status, and a full status, then flips
// the switch and changes the limit. The test makes no refresh call between a change and its
// checks, so the section has to follow the account and the premium object by itself.
void TestPremium::section()
{
    Fixture f;
    PremiumSection section(f.premium);
    section.resize(520, 420);
    section.show();
    const QString dir = qEnvironmentVariable("QF_PICTURES");
    // Events are processed even when no picture is saved, so runs with and without pictures go
    // through the same steps.
    const auto shot = [&](const char *name) {
        QCoreApplication::processEvents();
        if (!dir.isEmpty())
            section.grab().save(dir + "/premium-" + name + ".png");
    };
    QVERIFY(section.signedOutLabel()->isVisible());
    QVERIFY(!section.enabledBox()->isVisible());
    shot("signed-out");
    f.account.setToken(QString("T"));
    QVERIFY(section.enabledBox()->isVisible());
    // Signed in but without a status, the credits show a placeholder and the parts that need
    // numbers stay hidden.
    QCOMPARE(section.creditsValue()->text(), QString("…"));
    QVERIFY(!section.dailyLimit()->isVisible());
    QVERIFY(!section.spentLabel()->isVisible());
    shot("no-status");
    // The final false goes with the closed label checked below.
    f.premium.setStatus(PremiumAPI::Status{12345, 1400, 3000, 20000, false});
    // The markup is there on purpose: the label must show the tags as text.
    f.premium.setNotice(QString("<i>Credits are low.</i>"));
    f.premium.setPacks({{"a", 499, 5000}, {"b", 999, 11000}});
    QCOMPARE(section.creditsValue()->text(), QString("12345"));
    // These are the five options for a maximum of 20000 and a limit of 3000, as in the first row
    // of options_data().
    QCOMPARE(section.dailyLimit()->count(), 5);
    QCOMPARE(section.dailyLimit()->currentText(), QString("3000 credits ($3.00)"));
    QCOMPARE(section.spentLabel()->text(), QString("1400 credits spent today."));
    QVERIFY(section.closedLabel()->isVisible());
    QCOMPARE(section.noticeLabel()->textFormat(), Qt::PlainText);
    QCOMPARE(section.packsValue()->text(), QString("$4.99 → 5000 · $9.99 → 11000"));
    shot("status");
    section.enabledBox()->click();
    QVERIFY(!f.premium.enabled());
    // Choosing a limit asks the service; the picker shows the limit in force: the old one until
    // the answer, and still the old one after a refusal.
    const auto choose = [&section](int index) {
        // setCurrentIndex() doesn't emit activated(), which QComboBox keeps for a user's choice,
        // so the helper emits it.
        section.dailyLimit()->setCurrentIndex(index);
        emit section.dailyLimit()->activated(index);
    };
    choose(2);
    // Index 2 of 1000, 3000, 5000, 10000 and 20000 is 5000.
    QCOMPARE(QJsonDocument::fromJson(f.transport.requests().last().body).object().value("dailyCapCredits").toInteger(), 5000);
    QCOMPARE(section.dailyLimit()->currentText(), QString("3000 credits ($3.00)"));
    f.transport.answer(200, R"({"dailyCapCredits":5000})");
    QCOMPARE(section.dailyLimit()->currentText(), QString("5000 credits ($5.00)"));
    // Index 4 asks for 20000; the 402 refuses it and the picker is back at 5000.
    choose(4);
    f.transport.answer(FakeTransport::json(402, "{}"));
    QCOMPARE(section.dailyLimit()->currentText(), QString("5000 credits ($5.00)"));
}

} // namespace tst_premium

QTEST_MAIN(tst_premium::TestPremium)
#include "tst_premium.moc"
