/*
 * Puts a real sign-in sheet on screen, drives it with simulated keys and clicks, and checks both
 * what it shows and what it sends. Requests go to a fake transport that holds them until the test
 * answers, so the busy state can be inspected at leisure. The tests compare straight after an
 * answer, which means a reply has to take effect within that call. Deleting a closed sheet does
 * need the event loop, so those checks poll. Results that outlive the sheet, such as the token,
 * are read from the account.
 */
#include "account/SignInSheet.h"
#include "common/TestPaths.h"
#include "engine/Account.h"

#include "common/FakeTransport.h"
#include "common/Pictures.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QApplication>
#include <QTest>

#include "theme/SheetDim.h"
#include "theme/Theme.h"

namespace tst_signinsheet {

namespace {

// The using-declaration makes setToken callable from the tests, so oneSheetPerAccount can sign in
// with no sheet or request involved.
struct TestAccount : Account
{
    explicit TestAccount(Purpose purpose = Purpose::online) : Account(QUrl("ws://127.0.0.1:1"), purpose) {}
    using Account::setToken;
};

// A body that isn't a JSON object comes back as an empty object, so a malformed request shows up
// as a failed comparison rather than a crash.
QJsonObject body(const WebRequest &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

const QByteArray session = R"({"token":"T","user":{"username":"u","email":"u@example.com"}})";

// Members are destroyed in reverse order: the window goes first, while the transport and the
// account that the sheet was built on still exist.
struct Fixture
{
    TestAccount account;
    FakeTransport transport;
    QWidget window;
    SignInSheet *sheet;

    explicit Fixture(Account::Purpose purpose = Account::Purpose::online)
        : account(purpose)
    {
        window.resize(800, 800);
        window.show();
        sheet = new SignInSheet(account, AuthAPI::forAccount(account, transport.send()), &window);
        // Closing deletes the sheet, which leaves this raw pointer dangling. Tests that close it
        // copy the pointer into a QPointer first and watch that instead.
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
    }
    // keyClicks adds to what the field already holds, so it is cleared first; emailStep types two
    // addresses in a row this way.
    void typeEmail(const QString &text)
    {
        sheet->emailField()->clear();
        QTest::keyClicks(sheet->emailField(), text);
    }
    void toCodeStep()
    {
        typeEmail("Pilot@Example.com");
        QTest::keyClick(sheet->emailField(), Qt::Key_Return);
        transport.answer(200, R"({"ok":true})");
    }
};

} // namespace

// Qt Test runs the private slots and feeds each one the rows of its _data namesake. savePictures
// is public and not a slot, so it isn't run as a test.
class TestSignInSheet : public QObject
{
    Q_OBJECT

public:
    // Each step, with the notice, an error and the busy button.
    bool savePictures(const QString &dir);

private slots:
    void initTestCase()
    {
        // The look the app gives itself at launch, for the pictures.
        Theme::registerFonts((qfBinDir() + QStringLiteral("/fonts")));
        Theme::applyDarkLook(*qApp);
    }
    void emailStep_data();
    void emailStep();
    void codeTyping_data();
    void codeTyping();
    void retryPaths_data();
    void retryPaths();
    void failedCodeEmptiesTheField();
    void noticeOnTheEmailStepOnly();
    void passwordStep();
    void busySheetKeepsEscapeButCloseWorks();
    void lateSuccessAfterCloseSignsIn();
    void oneSheetPerAccount();
    void dimsTheWindowBehind();
};

void TestSignInSheet::emailStep_data()
{
    QTest::addColumn<int>("purpose");
    QTest::addColumn<QString>("subtitleStart");
    QTest::newRow("online") << int(Account::Purpose::online) << "Taking a position on the live network";
    QTest::newRow("premium") << int(Account::Purpose::premium) << "Sign in to use your AI credits";
}

// Tries an address that must be refused, then one that must go out, on the same sheet. The second
// half checks the busy state before answering, since the answer ends it.
void TestSignInSheet::emailStep()
{
    QFETCH(int, purpose);
    QFETCH(QString, subtitleStart);
    Fixture f{static_cast<Account::Purpose>(purpose)};
    QCOMPARE(f.sheet->titleLabel()->text(), QString("Sign in or sign up"));
    QVERIFY(f.sheet->subtitleLabel()->text().startsWith(subtitleStart));
    // The subtitle later repeats the address the player typed, which must not be read as markup.
    QCOMPARE(f.sheet->subtitleLabel()->textFormat(), Qt::PlainText);
    // Without "@" the button stays off and Return sends nothing.
    f.typeEmail("pilot.example.com");
    QVERIFY(!f.sheet->primaryButton()->isEnabled());
    QTest::keyClick(f.sheet->emailField(), Qt::Key_Return);
    QCOMPARE(f.transport.waiting(), 0);
    QVERIFY(!f.sheet->errorBanner()->isVisible());

    f.typeEmail("  Pilot@Example.com ");
    QVERIFY(f.sheet->primaryButton()->isEnabled());
    QTest::mouseClick(f.sheet->primaryButton(), Qt::LeftButton);
    QVERIFY(f.sheet->busy());
    QCOMPARE(f.sheet->primaryButton()->text(), QString("Sending…"));
    QVERIFY(!f.sheet->emailField()->isEnabled());
    // Index 0 also proves that the refused address above was not recorded as a request.
    QCOMPARE(body(f.transport.requests()[0]).value("email").toString(), QString("pilot@example.com"));
    // Comparing two booleans covers both rows: premium must send a scope, online must leave the
    // key out.
    QCOMPARE(body(f.transport.requests()[0]).contains("scope"), purpose == int(Account::Purpose::premium));
    f.transport.answer(200, R"({"ok":true})");
    QCOMPARE(f.sheet->step(), SignInSheet::Step::code);
    QCOMPARE(f.sheet->titleLabel()->text(), QString("Check your email"));
    QCOMPARE(f.sheet->subtitleLabel()->text(), QString("We sent a 6-digit code to pilot@example.com. It works for 10 minutes."));
    QCOMPARE(f.sheet->focusWidget(), f.sheet->codeField());
}

// What counts is the number of digits, not characters: "12-34-56" leaves 123456 and submits, while
// "a1234b5" has seven characters but leaves only 12345.
void TestSignInSheet::codeTyping_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("submits");
    QTest::newRow("123 456 as the prompt shows it") << "123 456" << true;
    QTest::newRow("dashes") << "12-34-56" << true;
    QTest::newRow("five digits") << "12345" << false;
    QTest::newRow("letters around five digits") << "a1234b5" << false;
}

// No Return is pressed: the sixth digit itself submits. The request for the code was already
// answered in toCodeStep, so waiting() counts just this submission.
void TestSignInSheet::codeTyping()
{
    QFETCH(QString, typed);
    QFETCH(bool, submits);
    Fixture f;
    f.toCodeStep();
    QTest::keyClicks(f.sheet->codeField(), typed);
    QCOMPARE(f.transport.waiting(), submits ? 1 : 0);
    if (submits) {
        QCOMPARE(body(f.transport.requests().last()).value("code").toString(), QString("123456"));
        QCOMPARE(f.sheet->primaryButton()->text(), QString("Checking…"));
    } else {
        QVERIFY(!f.sheet->primaryButton()->isEnabled());
    }
}

// From the email step, the presence of retryInSec decides whether a refusal moves on to the code
// step. From the code step, both refusals stay there.
void TestSignInSheet::retryPaths_data()
{
    QTest::addColumn<bool>("fromCodeStep");
    QTest::addColumn<bool>("withRetry");
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("focused"); // the field typing goes to after the answer
    QTest::newRow("email step, refused with a wait: code step") << false << true << int(SignInSheet::Step::code) << "code";
    QTest::newRow("email step, refused: stays, still typing the address")
        << false << false << int(SignInSheet::Step::email) << "email";
    QTest::newRow("send a new code, refused with a wait: stays on code") << true << true << int(SignInSheet::Step::code) << "code";
    // An empty name skips the focus check for this row.
    QTest::newRow("send a new code, refused: stays on code") << true << false << int(SignInSheet::Step::code) << "";
}

void TestSignInSheet::retryPaths()
{
    QFETCH(bool, fromCodeStep);
    QFETCH(bool, withRetry);
    QFETCH(int, step);
    QFETCH(QString, focused);
    Fixture f;
    // Active, as on screen: the fields give up the focus while the request runs.
    QVERIFY(QTest::qWaitForWindowActive(f.sheet));
    if (fromCodeStep) {
        f.toCodeStep();
        // Two digits are too few to submit, but they give the emptiness check below something to
        // prove: asking for a new code discards them.
        QTest::keyClicks(f.sheet->codeField(), "12");
        QTest::mouseClick(f.sheet->link("Send a new code"), Qt::LeftButton);
        QVERIFY(f.sheet->codeField()->text().isEmpty());
    } else {
        f.typeEmail("Pilot@Example.com");
        QTest::keyClick(f.sheet->emailField(), Qt::Key_Return);
    }
    f.transport.answer(429, withRetry ? R"({"error":"<b>Wait</b> a moment.","retryInSec":30})" : R"({"error":"<b>Wait</b> a moment."})");
    QCOMPARE(int(f.sheet->step()), step);
    QVERIFY(f.sheet->errorBanner()->isVisible());
    // The server's text as it stands, never as markup.
    QCOMPARE(f.sheet->errorBanner()->text(), QString("<b>Wait</b> a moment."));
    QCOMPARE(f.sheet->errorBanner()->textFormat(), Qt::PlainText);
    if (step == int(SignInSheet::Step::code))
        QCOMPARE(f.sheet->subtitleLabel()->text(), QString("We sent a 6-digit code to pilot@example.com. It works for 10 minutes."));
    // focusWidget() may be null; it then compares as an empty name and fails the check instead of
    // crashing.
    if (!focused.isEmpty())
        QCOMPARE(f.sheet->focusWidget() ? f.sheet->focusWidget()->objectName() : QString(), focused);
}

// A refused code is cleared and the focus returns to the field, so a second code can be typed at
// once and still sign in on the same sheet.
void TestSignInSheet::failedCodeEmptiesTheField()
{
    Fixture f;
    f.toCodeStep();
    QTest::keyClicks(f.sheet->codeField(), "123456");
    f.transport.answer(400, R"({"error":"That code didn't work."})");
    QVERIFY(f.sheet->codeField()->text().isEmpty());
    QCOMPARE(f.sheet->error(), std::optional<QString>("That code didn't work."));
    QCOMPARE(f.sheet->focusWidget(), f.sheet->codeField());
    QCOMPARE(f.transport.waiting(), 0); // emptying the field submits nothing
    QCOMPARE(f.account.token(), std::nullopt);
    // A seventh digit neither submits nor enables the button.
    QTest::keyClicks(f.sheet->codeField(), "1234567");
    QCOMPARE(f.transport.waiting(), 1); // the sixth did
    f.transport.answer(200, session);
    QCOMPARE(f.account.token(), std::optional<QString>("T"));
}

void TestSignInSheet::noticeOnTheEmailStepOnly()
{
    Fixture f;
    // Set after the sheet has opened, so the banner has to follow the account's changes and not
    // just its state at creation.
    f.account.setNotice(QString("Your sign-in has expired. Sign in again to take a position."));
    QVERIFY(f.sheet->noticeBanner()->isVisible());
    f.toCodeStep();
    QVERIFY(!f.sheet->noticeBanner()->isVisible());
    QTest::mouseClick(f.sheet->link("Use a different email"), Qt::LeftButton);
    QCOMPARE(f.sheet->step(), SignInSheet::Step::email);
    QVERIFY(f.sheet->noticeBanner()->isVisible());
    QCOMPARE(f.sheet->emailField()->text(), QString("pilot@example.com"));
    QTest::mouseClick(f.sheet->link("Sign in with a password instead"), Qt::LeftButton);
    QVERIFY(!f.sheet->noticeBanner()->isVisible());
}

void TestSignInSheet::passwordStep()
{
    Fixture f;
    QVERIFY(QTest::qWaitForWindowActive(f.sheet));
    QTest::mouseClick(f.sheet->link("Sign in with a password instead"), Qt::LeftButton);
    QCOMPARE(f.sheet->step(), SignInSheet::Step::password);
    QCOMPARE(f.sheet->focusWidget(), f.sheet->identifierField());
    // setText stands in for the paste, because a typed Tab key would move the focus instead of
    // entering a character.
    f.sheet->identifierField()->setText(" \tTester "); // a pasted tab
    QVERIFY(!f.sheet->primaryButton()->isEnabled());
    // With the password still empty, Return moves on to that field and sends nothing, so the login
    // below is the first request.
    QTest::keyClick(f.sheet->identifierField(), Qt::Key_Return);
    QCOMPARE(f.sheet->focusWidget(), f.sheet->passwordField());
    QTest::keyClicks(f.sheet->passwordField(), " pw ");
    QTest::keyClick(f.sheet->passwordField(), Qt::Key_Return);
    // The name is trimmed but the password keeps its spaces, which may belong to it. Comparing the
    // whole object also rules out extra keys.
    QCOMPARE(body(f.transport.requests()[0]), (QJsonObject{{"identifier", "Tester"}, {"password", " pw "}}));
    QCOMPARE(f.transport.requests()[0].url.path(), QString("/api/auth/login"));
    f.transport.answer(401, R"({"error":"Wrong name or password."})");
    QCOMPARE(f.sheet->error(), std::optional<QString>("Wrong name or password."));
    // Unlike a refused code, a refused password stays in its field, and the name keeps even its
    // untrimmed form.
    QCOMPARE(f.sheet->passwordField()->text(), QString(" pw "));
    QCOMPARE(f.sheet->identifierField()->text(), QString(" \tTester "));
    // Typing goes on where it was: a corrected password and Return try again.
    QCOMPARE(f.sheet->focusWidget(), f.sheet->passwordField());
}

// While a request runs, Escape and close() leave the sheet up; its own close button is the way
// out.
void TestSignInSheet::busySheetKeepsEscapeButCloseWorks()
{
    Fixture f;
    // Set by hand so that the later check proves the close button cleared it.
    f.account.setSheetShown(true);
    f.typeEmail("pilot@example.com");
    QTest::keyClick(f.sheet->emailField(), Qt::Key_Return);
    QVERIFY(f.sheet->busy());
    QTest::keyClick(f.sheet, Qt::Key_Escape);
    QVERIFY(f.sheet->isVisible());
    f.sheet->close(); // the title bar's close
    QVERIFY(f.sheet->isVisible());
    QVERIFY(f.sheet->closeButton()->isEnabled());
    QPointer<SignInSheet> sheet(f.sheet);
    QTest::mouseClick(f.sheet->closeButton(), Qt::LeftButton);
    QVERIFY(!f.account.sheetShown());
    QTRY_VERIFY(!sheet);
    // The answer arrives after the sheet is gone: nothing to touch, nothing breaks.
    f.transport.answer(200, R"({"ok":true})");
}

// Closing the sheet doesn't cancel a code check under way: its answer must reach the account
// without going through the deleted sheet.
void TestSignInSheet::lateSuccessAfterCloseSignsIn()
{
    Fixture f;
    f.account.setSheetShown(true);
    f.toCodeStep();
    QTest::keyClicks(f.sheet->codeField(), "123456");
    QPointer<SignInSheet> sheet(f.sheet);
    QTest::mouseClick(f.sheet->closeButton(), Qt::LeftButton);
    QTRY_VERIFY(!sheet);
    f.transport.answer(200, session);
    QCOMPARE(f.account.token(), std::optional<QString>("T"));
    QCOMPARE(f.account.user()->email, QString("u@example.com"));
}

void TestSignInSheet::oneSheetPerAccount()
{
    TestAccount account;
    QWidget a, b;
    a.show();
    b.show();
    SignInSheet *first = SignInSheet::present(account, &a);
    // Asking from another window returns the sheet already open: the account decides which sheet
    // it is, not the parent widget.
    QCOMPARE(SignInSheet::present(account, &b), first);
    TestAccount other;
    QVERIFY(SignInSheet::present(other, &b) != first);
    // A sign-in from anywhere closes it.
    QPointer<SignInSheet> open(first);
    account.setToken(QString("T"));
    QTRY_VERIFY(!open);
    QVERIFY(SignInSheet::openFor(account) == nullptr);
}

void TestSignInSheet::dimsTheWindowBehind()
{
    // Opened from a page deep inside a window (as the lobby's Settings page opens it), the
    // sheet dims that whole window, above every page in it, and only while it is up.
    TestAccount account;
    QWidget window;
    window.resize(700, 500);
    auto *page = new QWidget(&window);
    page->setGeometry(100, 80, 300, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!SheetDim::over(&window));
    QPointer<SignInSheet> sheet = SignInSheet::present(account, page);
    QTRY_VERIFY(SheetDim::over(&window));
    QWidget *dim = SheetDim::over(&window);
    // The sheet was opened from a 300x200 page, yet the dim must cover the full 700x500 window.
    QCOMPARE(dim->geometry(), window.rect());
    // A page added behind later stays under it; the window's new size is followed.
    auto *later = new QWidget(&window);
    later->show();
    window.resize(900, 600);
    QCOMPARE(dim->geometry(), window.rect());
    // Qt keeps sibling widgets in stacking order within children(), so being last means lying on
    // top of the page added later.
    QCOMPARE(window.children().last(), static_cast<QObject *>(dim));
    // Closed: the dim goes; open again: it comes back.
    QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
    QTRY_VERIFY(!sheet);
    QVERIFY(!SheetDim::over(&window));
    sheet = SignInSheet::present(account, page);
    QTRY_VERIFY(SheetDim::over(&window));
    // With no request running, a plain close() works too, and has to remove the dim just as the
    // button does.
    sheet->close();
    QTRY_VERIFY(!SheetDim::over(&window));
}

// Walks one sheet through its steps and saves a picture at each. Using &= still runs every save
// after one has failed, so the result is true only if all succeeded.
bool TestSignInSheet::savePictures(const QString &dir)
{
    initTestCase();
    Fixture f;
    f.account.setNotice(Account::expiryText(Account::Purpose::online));
    bool saved = Pictures::save(*f.sheet, dir, "signin-email.png");
    f.typeEmail("pilot@example.com");
    QTest::keyClick(f.sheet->emailField(), Qt::Key_Return);
    saved &= Pictures::save(*f.sheet, dir, "signin-email-busy.png");
    // A refusal with retryInSec leads to the code step with its error showing, so one picture
    // covers both.
    f.transport.answer(429, R"({"error":"We just sent you a code. Try again in a moment.","retryInSec":25})");
    // Four digits, short of the six that would submit and turn the sheet busy.
    QTest::keyClicks(f.sheet->codeField(), "123 4");
    saved &= Pictures::save(*f.sheet, dir, "signin-code.png");
    // The password link is reached by way of the email step, hence two clicks.
    QTest::mouseClick(f.sheet->link("Use a different email"), Qt::LeftButton);
    QTest::mouseClick(f.sheet->link("Sign in with a password instead"), Qt::LeftButton);
    QTest::keyClicks(f.sheet->identifierField(), "tester");
    QTest::keyClicks(f.sheet->passwordField(), "secret");
    saved &= Pictures::save(*f.sheet, dir, "signin-password.png");
    return saved;
}

} // namespace tst_signinsheet

QF_TEST_MAIN_WITH_PICTURES(tst_signinsheet::TestSignInSheet)
#include "tst_signinsheet.moc"
