// Sign-in and career upload end to end against the engine's hosted mode on a loopback port:
// real sheets, real requests, tokens in a store held in memory.
#include "account/AccountAPI.h"
#include "account/AccountSection.h"
#include "account/CareerUploader.h"
#include "account/MemoryTokenStore.h"
#include "account/SignInSheet.h"
#include "account/WebAccount.h"
#include "engine/SessionRoadKit.h"
#include "engine/WebBase.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Lifts setRecentShifts() into public reach, so the test can seed the profile with shifts
// directly.
struct MemoryProfile : Profile
{
    using Profile::setRecentShifts;
};

// Builds shifts newest first, one minute apart: with count 3 they ended now, 60 s ago and 120 s
// ago. Each gets a fresh id, so no two can be taken for the same shift.
QList<Profile::Shift> waitingShifts(int count)
{
    QList<Profile::Shift> list;
    for (int i = 0; i < count; ++i) {
        Profile::Shift s;
        s.id = QUuid::createUuid();
        s.ended = QDateTime::currentDateTimeUtc().addSecs(-60 * i);
        s.positionLabel = QStringLiteral("SoCal Final");
        s.durationSec = 900;
        s.points = 4;
        list.append(s);
    }
    return list;
}

} // namespace

class TestAccountRoads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A skip raised in initTestCase() makes Qt Test skip the remaining test functions too, so
        // a machine without the engine reports skips, not failures.
        if (!runtimeBuilt())
            QSKIP("the engine is not built beside the binaries");
    }
    void claimSignsInByCode();
    void premiumUploadsAndExpires();
};

void TestAccountRoads::claimSignsInByCode()
{
    HostedEngine engine;
    // Set before start(), because a running process does not see later changes to its environment.
    // The same digits are typed into the sheet below.
    engine.extraEnv.insert(QStringLiteral("SIM_TEST_CODE"), QStringLiteral("123456"));
    QVERIFY(engine.start());
    MemoryTokenStore tokens;
    // The callbacks hold tokens and engine by reference. Both are declared before road, so they
    // are destroyed after it.
    Road road([&tokens, &engine](SessionParts &p) {
        // Before the session makes its account: the account's server is the engine's.
        p.store->setValue(QStringLiteral("engineURL"), engine.url().toString());
        p.account = [&tokens](const QUrl &url) -> Account * { return new WebAccount(url, Account::Purpose::online, tokens); };
    });
    road->connectOnline();
    QVERIFY2(road.live(), qPrintable(engine.output()));
    const std::optional<OpenPosition> position = road.busiestPosition();
    // Stops the test here when no position is open; the lines below dereference the optional.
    QVERIFY(position);

    // The claim asks for a sign-in.
    road->setLastClaim(position->id);
    // The claim is sent only once. The test never repeats it after the sign-in, so the seat
    // checked at the end has to come from this claim being kept and resumed.
    road->send(ClientMessage::claim(position->id));
    QVERIFY(waitFor([&] { return road->account().sheetShown(); }));
    QWidget window;
    window.show();
    // A QPointer turns null when the sheet is destroyed, which is how the test later sees that the
    // sheet has closed itself.
    QPointer<SignInSheet> sheet = SignInSheet::present(road->account(), &window);
    // Typed in mixed case on purpose: the signed-in user is expected to carry the address in lower
    // case.
    QTest::keyClicks(sheet->emailField(), QStringLiteral("Pilot@Example.com"));
    QTest::keyClick(sheet->emailField(), Qt::Key_Return);
    QVERIFY2(waitFor([&] { return sheet->step() == SignInSheet::Step::code; }), qPrintable(sheet->error().value_or("")));
    // The space inside the code must be tolerated. No Return or button press follows, so
    // completing the digits has to submit the code.
    QTest::keyClicks(sheet->codeField(), QStringLiteral("123 456"));
    QVERIFY(waitFor([&] { return road->account().token().has_value(); }));
    QCOMPARE(road->account().user()->email, QStringLiteral("pilot@example.com"));
    QVERIFY(waitFor([&] { return !sheet; }));
    // The claim that waited is seated.
    QVERIFY2(waitFor([&] { return !road->mySectorIds().isEmpty(); }), qPrintable(road.messages.join(" | ")));
    QCOMPARE(tokens.load(QStringLiteral("Quillfield.session"), QStringLiteral("127.0.0.1:%1").arg(engine.port)),
             road->account().token());
}

void TestAccountRoads::premiumUploadsAndExpires()
{
    HostedEngine engine;
    engine.extraEnv.insert(QStringLiteral("SIM_TEST_ACCOUNT"), QStringLiteral("tester:s3cret"));
    engine.extraEnv.insert(QStringLiteral("SIM_WARMUP_MIN"), QStringLiteral("0"));
    QVERIFY(engine.start());
    MemoryTokenStore tokens;
    MemoryProfile profile;
    profile.setRecentShifts(waitingShifts(3));
    // Declared outside the block below because they have to outlive the first account.
    QString old;
    QString service;
    QString key;
    {
        // The uploader and the section are both handed this account, so it is declared first and
        // destroyed last.
        WebAccount premium(engine.url(), Account::Purpose::premium, tokens);
        // Nothing below tells the uploader to start. It exists before the sign-in and has to begin
        // sending by itself once the account has a token.
        CareerUploader uploader(premium, profile, AccountAPI(WebBase::httpBase(engine.url())));
        AccountSection section(premium, profile, {});
        section.show();
        QCOMPARE(section.careerValue()->text(), QStringLiteral("3 shifts to send"));

        // Signed in by password: the waiting shifts go up and are marked sent.
        QTest::mouseClick(section.signInButton(), Qt::LeftButton);
        QPointer<SignInSheet> sheet = section.sheet();
        QVERIFY(sheet);
        // The sheet opens on the emailed code route; this link switches it to the name and
        // password fields.
        QTest::mouseClick(sheet->link(QStringLiteral("Sign in with a password instead")), Qt::LeftButton);
        QTest::keyClicks(sheet->identifierField(), QStringLiteral("tester"));
        QTest::keyClicks(sheet->passwordField(), QStringLiteral("s3cret"));
        QTest::keyClick(sheet->passwordField(), Qt::Key_Return);
        // The failure text tests the pointer first, since the sheet may already have closed by
        // then.
        QVERIFY2(waitFor([&] { return premium.token().has_value(); }), qPrintable(sheet ? sheet->error().value_or("") : ""));
        QVERIFY(waitFor([&] { return !sheet; }));
        // Shifts count as unsent until the upload has been answered, so this waits where a direct
        // check could run too early.
        QVERIFY(waitFor([&] { return profile.unsentShifts().isEmpty(); }));
        QVERIFY(uploader.lastSent().has_value());
        QCOMPARE(section.careerValue()->text(), QStringLiteral("Up to date"));
        QCOMPARE(section.whoValue()->text(), QStringLiteral("tester@example.invalid"));

        // Signed out: the rows change at once and the server revokes the token.
        old = *premium.token();
        service = premium.keychainService();
        key = premium.keychainAccount();
        // The token and its store names were copied above, before signing out drops the token and
        // the block ends.
        premium.signOut();
        QVERIFY(section.signInButton()->isVisible());
        // Waiting here also keeps the event loop running while the account still exists, so the
        // request can leave before the block destroys it.
        QTest::qWait(300); // the logout request reaches the server
    }

    // A keyring that still held the old token brings it back at the next launch; the first
    // check expires it with the notice.
    tokens.save(service, key, old);
    WebAccount restarted(engine.url(), Account::Purpose::premium, tokens);
    // Compared before the event loop runs again: the stored token is taken up at construction,
    // ahead of any answer from the server.
    QCOMPARE(restarted.token(), std::optional<QString>(old));
    AccountSection again(restarted, profile, {});
    again.show();
    QVERIFY(waitFor([&] { return !restarted.token(); }));
    QCOMPARE(restarted.notice(), std::optional<QString>(Account::expiryText(Account::Purpose::premium)));
    QVERIFY(restarted.sheetShown());
    // No button is clicked this time; the section has to present the sheet by itself.
    QVERIFY(waitFor([&] { return again.sheet() != nullptr; }));
    QCOMPARE(again.sheet()->noticeBanner()->text(), Account::expiryText(Account::Purpose::premium));
    // The stored copy must go as well, or the next launch would load the expired token again.
    QCOMPARE(tokens.load(service, key), std::nullopt);
}

// Creates a QApplication, which the widgets in these tests need.
QTEST_MAIN(TestAccountRoads)
#include "tst_accountroads.moc"
