// Sign-in changes reach the real keyring before the game is gone. Runs inside the private
// session that keyring-session.sh makes (its own D-Bus, HOME and throwaway keyring), never the
// user's. Each launch is a process of its own that signs in or out and is ended at once by
// SIGTERM through the app's quit; the process then exits on the spot, as the game's does, so
// a keyring write still pending at that moment is lost. The next launch is this test reading
// the keyring.
#include "account/KeychainTokenStore.h"
#include "account/WebAccount.h"
#include "app/MainWindow.h"
#include "app/QuillfieldApp.h"
#include "common/FakeCoreRuntime.h"
#include "common/FakeTransport.h"
#include "engine/EngineSession.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <unistd.h>

namespace {

const QUrl engine(QStringLiteral("ws://127.0.0.1:8767"));
const QString service = QStringLiteral("Quillfield.session");
const QString item = QStringLiteral("127.0.0.1:8767");
// Set for the launches this test starts: what the launch does before it is ended.
const char *launchRole = "QF_KEYRING_QUIT_LAUNCH";

bool inPrivateSession()
{
    return qEnvironmentVariable("QF_KEYRING_SESSION") == QLatin1String("1");
}

std::optional<QString> stored()
{
    bool answered = false;
    std::optional<QString> token;
    KeychainTokenStore().load(service, item, [&](std::optional<QString> t) {
        token = std::move(t);
        answered = true;
    });
    if (!QTest::qWaitFor([&] { return answered; }, 20000))
        qFatal("the keyring never answered a read");
    return token;
}

// One launch of the game in a process of its own, doing `role`; its exit code.
int launch(const QString &role)
{
    QProcess game;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(launchRole), role);
    game.setProcessEnvironment(env);
    game.setProcessChannelMode(QProcess::ForwardedChannels);
    game.start(QCoreApplication::applicationFilePath(), {QStringLiteral("tst_keyringquit"), QStringLiteral("launch")});
    if (!game.waitForFinished(60000)) {
        game.kill();
        return -1;
    }
    return game.exitStatus() == QProcess::NormalExit ? game.exitCode() : -1;
}

} // namespace

class TestKeyringQuit : public QObject
{
    Q_OBJECT
private slots:
    void signInAndOutSurviveAnImmediateQuit();
    // One launch of the game (run by the test above in a process of its own).
    void launch();
};

void TestKeyringQuit::signInAndOutSurviveAnImmediateQuit()
{
    if (!inPrivateSession())
        QSKIP("runs only inside the private keyring session of keyring-session.sh, never against the user's keyring");
    if (qEnvironmentVariableIsSet(launchRole))
        QSKIP("a launch of the test below");
    bool saved = false;
    bool answered = false;
    KeychainTokenStore().save(service, item, QStringLiteral("T1"), [&](bool ok) {
        saved = ok;
        answered = true;
    });
    QVERIFY(QTest::qWaitFor([&] { return answered; }, 20000));
    if (!saved)
        QSKIP("the private Secret Service refused the item (the keyring daemon could not run here)");

    // Signed in as another account, quit at once: the next start reads the new token.
    QCOMPARE(::launch(QStringLiteral("sign-in")), 0);
    QCOMPARE(stored(), std::optional<QString>(QStringLiteral("T2")));
    // Signed out, quit at once: the next start is signed out.
    QCOMPARE(::launch(QStringLiteral("sign-out")), 0);
    QCOMPARE(stored(), std::nullopt);
}

void TestKeyringQuit::launch()
{
    const QString role = qEnvironmentVariable(launchRole);
    if (role.isEmpty())
        QSKIP("started only by the test above, as a launch of its own");
    QTemporaryDir home;
    qputenv("QF_SUPPORT_DIR", home.path().toUtf8());
    KeychainTokenStore keyring;
    FakeTransport transport;
    WebAccount *online = nullptr;
    QuillfieldApp::Setup setup;
    setup.registerFonts = false;
    setup.dataFolder = home.path();
    setup.makeHost = [](QString &) -> std::unique_ptr<CoreRuntime> { return std::make_unique<FakeCoreRuntime>(); };
    setup.makeSession = [&](CoreRuntime &core, QObject *parent) {
        SessionParts parts;
        parts.account = [&](const QUrl &) -> Account * {
            online = new WebAccount(engine, Account::Purpose::online, keyring, transport.send());
            return online;
        };
        return new EngineSession(core, std::move(parts), parent);
    };
    QuillfieldApp app(std::move(setup));
    MainWindow *window = app.newMainWindow();
    window->show();
    QTRY_VERIFY_WITH_TIMEOUT(online && !online->loading(), 20000);
    // Each launch starts from what the one before left.
    QCOMPARE(online->token(), std::optional<QString>(role == u"sign-in" ? QStringLiteral("T1") : QStringLiteral("T2")));

    QTimer::singleShot(0, &app, [&] {
        if (role == u"sign-in")
            online->signedIn({QStringLiteral("T2"), {QStringLiteral("bob"), QStringLiteral("Bob"), QString(), QString()}});
        else
            online->signOut();
        ::raise(SIGTERM); // the system ends the game right after
    });
    QCoreApplication::exec();
    // The game's process ends here; nothing pending runs on.
    ::_exit(0);
}

QTEST_MAIN(TestKeyringQuit)
#include "tst_keyringquit.moc"
