/*
 * Drives a RootView inside a shown main window, with an EngineSession running on a fake core, so
 * each user step can be followed by a look at the screen and at what was sent. The session's held
 * sectors pick the lobby or the scope, and a briefing sheet on top leads to a claim, a cancel or a
 * sign-in. Claims are read back from the fake core's record of sendLocal calls. init() builds
 * core, session and window in that order, each on the one before, and cleanup() takes them down in
 * reverse. Sheets close through the event loop, so many checks poll instead of looking once.
 */
#include "app/RootView.h"
#include "common/TestPaths.h"
#include "career/NewsCard.h"
#include "career/NewsCenter.h"
#include "career/NewsPopup.h"
#include "common/FakeCoreRuntime.h"
#include "common/FakeTransport.h"
#include "engine/Account.h"
#include "engine/EngineSession.h"
#include "engine/SettingsStore.h"
#include "radar/ScopeInput.h"
#include "scope/ScopeScreen.h"
#include "theme/Theme.h"

#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Label and sector list both come from the id: "LAX-F" gives "LAX-F Approach" and the single
// sector "LAX-F". That is why the tests can compare a claim's sectorId with the position's id.
OpenPosition position(const QString &id)
{
    OpenPosition p;
    p.id = id;
    p.label = id + " Approach";
    p.sectorIds = {id};
    return p;
}

// An account whose sign-in the test performs.
struct TestAccount : Account
{
    using Account::Account;
    // Sets a fixed token directly, so a test can sign in at the exact moment it needs to, with no
    // web answer to prepare.
    void signIn() { setToken(QString("token")); }
};

} // namespace

class TestRootView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void routingFollowsHeldSectors();
    void claimGoesOutAfterTheBriefingCloses_data();
    void claimGoesOutAfterTheBriefingCloses();
    void signInFromTheBriefingReopensIt_data();
    void signInFromTheBriefingReopensIt();
    void newsPopupCoversTheLobbyAndTheScope();

private:
    QStringList sentClaims() const;

    // The session is built on *m_core and the root view on *m_session. Members are destroyed in
    // reverse order of declaration, so this order matches the one in cleanup().
    std::unique_ptr<FakeCoreRuntime> m_core;
    std::unique_ptr<EngineSession> m_session;
    std::unique_ptr<QMainWindow> m_window;
    // Owned by m_window, which takes it in setCentralWidget(); valid only between init() and
    // cleanup().
    RootView *m_root = nullptr;
    // One entry for each sendLocal call, claim or not: what lastClaim() was at the moment of the
    // send.
    QList<std::optional<QString>> m_lastClaimAtSend;
};

// Qt Test runs this before every test function and again for each data row, so no row sees the
// sectors, claims or sheets of the one before.
void TestRootView::init()
{
    m_core = std::make_unique<FakeCoreRuntime>();
    m_lastClaimAtSend.clear();
    // m_session is read when a call arrives, not when the hook is installed, which is why the hook
    // can come before the session exists. A sendLocal made while the session is being constructed
    // would still find the pointer null.
    m_core->answer(CoreCall::sendLocal, [this](const CoreArgs &) -> CoreAnswer {
        m_lastClaimAtSend << m_session->lastClaim();
        return std::nullopt;
    });
    SessionParts parts;
    // Accounts made for the session are TestAccount objects; the static_cast in
    // signInFromTheBriefingReopensIt() depends on it.
    parts.account = [](const QUrl &server) { return new TestAccount(server, Account::Purpose::online); };
    m_session = std::make_unique<EngineSession>(*m_core, std::move(parts));
    m_session->setEndpoint(EngineEndpoint::onDevice); // sends go straight to the core
    m_window = std::make_unique<QMainWindow>();
    m_root = new RootView(*m_session);
    m_window->setCentralWidget(m_root);
    m_window->show();
}

void TestRootView::cleanup()
{
    // The window goes first, as its root view uses the session, and the core last, as the session
    // uses it.
    m_window.reset();
    m_session.reset();
    m_core.reset();
}

QStringList TestRootView::sentClaims() const
{
    QStringList claims;
    // Goes through the whole record on each call, so it can be polled. A message
    // {"claim":{"sectorId":"LAX-F"}} yields "LAX-F"; a message without a claim, or text that is
    // not a JSON object, is passed over.
    for (const CoreArgs &args : m_core->argsOf(CoreCall::sendLocal)) {
        const QJsonObject message = QJsonDocument::fromJson(FakeCoreRuntime::text(args, 0).toUtf8()).object();
        if (message.contains("claim"))
            claims << message["claim"].toObject()["sectorId"].toString();
    }
    return claims;
}

void TestRootView::routingFollowsHeldSectors()
{
    QVERIFY(!m_root->showsScope());
    QWidget *lobby = m_root->currentScreen();
    QCOMPARE(lobby->objectName(), "lobby");

    m_session->setMySectorIds({"SCT-A"});
    QVERIFY(m_root->showsScope());
    // A QPointer turns null when its widget is deleted, which lets the test see below that the old
    // scope is really gone and not merely hidden.
    QPointer<QWidget> scope = m_root->currentScreen();
    QCOMPARE(scope->objectName(), "scope");

    // Other sectors, still some: the same scope screen.
    m_session->setMySectorIds({"SCT-A", "SCT-B"});
    QCOMPARE(m_root->currentScreen(), scope.data());

    // All given back: a fresh lobby; the next position gets a fresh scope.
    m_session->setMySectorIds({});
    QVERIFY(!m_root->showsScope());
    QCOMPARE(m_root->currentScreen()->objectName(), "lobby");
    // Polled because the old screen may be deleted later, from the event loop, and not within
    // setMySectorIds().
    QTRY_VERIFY(!scope);
    m_session->setMySectorIds({"SCT-C"});
    QVERIFY(m_root->currentScreen() != nullptr);
    QCOMPARE(m_root->currentScreen()->objectName(), "scope");
}

void TestRootView::claimGoesOutAfterTheBriefingCloses_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("claims");
    QTest::newRow("start") << "start" << QStringList{"LAX-F"};
    QTest::newRow("cancel") << "cancel" << QStringList{};
    QTest::newRow("dismissed") << "dismiss" << QStringList{};
    // The start button is pressed here too, yet no claim is expected, since the position has gone
    // to someone else in the meantime.
    QTest::newRow("taken by another player while read, then start") << "taken" << QStringList{};
}

void TestRootView::claimGoesOutAfterTheBriefingCloses()
{
    QFETCH(QString, action);
    QFETCH(QStringList, claims);
    m_root->brief(position("LAX-F"));
    QVERIFY(m_root->briefingSheet());
    QCOMPARE(m_root->briefingFor()->id, "LAX-F");
    // Gives the event loop 20 ms, so a claim queued by opening the briefing would have gone out
    // before the check that there is none.
    QTest::qWait(20);
    QVERIFY(sentClaims().isEmpty());

    if (action == "taken") {
        // Same id as the position being read, now with workedBy set, so the open briefing is about
        // a position that is no longer free.
        OpenPosition taken = position("LAX-F");
        taken.workedBy = "human";
        m_session->setPositions({taken});
    }
    if (action == "start" || action == "taken")
        m_root->briefingStart();
    else if (action == "cancel")
        m_root->briefingCancel();
    else
        m_root->briefingSheet()->reject();
    // From here all four rows share the same checks: the sheet goes, the briefed position is
    // forgotten, and the sends match the row's list.
    QTRY_VERIFY(!m_root->briefingSheet());
    QVERIFY(!m_root->briefingFor());
    QTRY_COMPARE(sentClaims(), claims);
    if (!claims.isEmpty()) {
        // lastClaim was already set when the claim went out.
        QCOMPARE(m_lastClaimAtSend.value(0), std::optional<QString>("LAX-F"));
        QCOMPARE(m_session->lastClaim(), std::optional<QString>("LAX-F"));
    } else {
        QVERIFY(!m_session->lastClaim());
    }
    QVERIFY(!m_root->signInSheet());
}

void TestRootView::signInFromTheBriefingReopensIt_data()
{
    QTest::addColumn<bool>("signsIn");
    QTest::newRow("signed in") << true;
    QTest::newRow("gave up") << false;
}

void TestRootView::signInFromTheBriefingReopensIt()
{
    QFETCH(bool, signsIn);
    Account &account = m_session->account();
    // A notice is set beforehand so that its clearing by briefingSignIn() can be seen.
    account.setNotice(QString("Signed out elsewhere"));
    m_root->brief(position("ZLA-32"));
    m_root->briefingSignIn();
    QTRY_VERIFY(!m_root->briefingSheet());
    // The sign-in sheet opens with the notice cleared; nothing is claimed.
    QVERIFY(account.sheetShown());
    QVERIFY(!account.notice());
    QVERIFY(m_root->signInSheet());
    QVERIFY(sentClaims().isEmpty());

    if (signsIn)
        static_cast<TestAccount &>(account).signIn();
    // Hiding the sheet ends the sign-in, so the token has to be in place before this line. The two
    // rows differ only in whether it is.
    account.setSheetShown(false);
    QTRY_VERIFY(!m_root->signInSheet());
    if (signsIn) {
        // Not polled: once the sign-in sheet is gone the briefing must already be back, for the
        // same position.
        QVERIFY(m_root->briefingSheet());
        QCOMPARE(m_root->briefingFor()->id, "ZLA-32");
        m_root->briefingStart();
        QTRY_COMPARE(sentClaims(), QStringList{"ZLA-32"});
    } else {
        QVERIFY(!m_root->briefingSheet());
        QVERIFY(!m_root->briefingFor());
    }
}

void TestRootView::newsPopupCoversTheLobbyAndTheScope()
{
    Theme::registerFonts((qfBinDir() + QStringLiteral("/fonts")));
    Theme::applyDarkLook(*qApp);
    QTemporaryDir dir;
    SettingsStore store(dir.filePath("settings.json"));
    TestAccount account(QUrl("ws://127.0.0.1:1"), Account::Purpose::premium);
    // Two transports, so the feed and the card's picture can be answered separately and in a
    // chosen order.
    FakeTransport transport;
    FakeTransport images;
    QList<std::function<void()>> timers;
    NewsCenter::Parts parts;
    parts.store = &store;
    parts.account = &account;
    parts.transport = transport.send();
    parts.base = [] { return QUrl("http://127.0.0.1:1"); };
    // Scheduled work is stored and not run, so nothing timed happens during the test.
    parts.schedule = [&timers](std::chrono::milliseconds, QObject *, std::function<void()> work) { timers.append(work); };
    NewsCenter news(parts);
    auto *popup = new NewsPopup(news, m_window.get(), [](const QUrl &) {}, images.send());
    m_window->resize(1100, 760);
    QApplication::setActiveWindow(m_window.get());
    // Without an active window there is no focus widget, and the key events below are sent to
    // whichever widget has the focus.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    const QString pictures = qEnvironmentVariable("QF_PICTURES");
    // Saves a picture only when QF_PICTURES names a folder. A failed save marks the test as
    // failed, but QVERIFY returns only from the lambda, so the steps after it still run.
    const auto shoot = [&](const QString &name) {
        QCoreApplication::processEvents();
        if (!pictures.isEmpty())
            QVERIFY(m_window->grab().save(QDir(pictures).filePath(name)));
    };
    const QByteArray feed = R"({"items":[{"id":"vegas","title":"Las Vegas approach is open",
        "body":"Work the arrivals into Harry Reid International from the new approach position.",
        "imageUrl":"https://127.0.0.1:9/vegas.png","button":{"label":"Read more","url":"https://example.com/vegas"}},
        {"id":"deal","title":"Weekend deal","style":"banner"}]})";

    news.fetch();
    transport.answer(200, feed);
    QVERIFY(popup->isVisible());
    QCOMPARE(popup->geometry(), m_window->centralWidget()->geometry());
    QCOMPARE(popup->card()->titleLabel()->text(), QString("Las Vegas approach is open"));
    // The picture fails to load, and the popup must stay up with its text all the same.
    images.answer(FakeTransport::unreachable());
    QVERIFY(!popup->card()->imageLoaded());
    shoot("news-popup-lobby.png");

    // Taking a position under the popup: the scope comes, the popup stays over it and keeps the keys.
    m_session->setMySectorIds({"SCT-A"});
    auto *scope = qobject_cast<ScopeScreen *>(m_root->currentScreen());
    QVERIFY(scope);
    QVERIFY(popup->isVisible());
    QVERIFY(popup->geometry().contains(m_window->centralWidget()->geometry()));
    shoot("news-popup-scope.png");
    QTest::keyPress(QApplication::focusWidget(), Qt::Key_Space);
    QVERIFY(!scope->input().spaceTalking); // Space under the popup starts no Hold to Talk
    QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Space);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!popup->isVisible());
    // Closing the popup marks its item as seen. The banner item in the same feed was not shown by
    // the popup and is not in the list.
    QCOMPARE(news.seenIds(), QStringList{"vegas"});
    // The popup gone, Space is the scope's talk key again.
    scope->setFocus();
    QTest::keyPress(QApplication::focusWidget(), Qt::Key_Space);
    QVERIFY(scope->input().spaceTalking);
    QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Space);
    QTRY_VERIFY(!scope->input().spaceTalking); // a release is heard once no repeat follows it
}

QTEST_MAIN(TestRootView)
#include "tst_rootview.moc"
