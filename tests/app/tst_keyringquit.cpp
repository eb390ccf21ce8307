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
#include "common/LockedKeyring.h"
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
// Set for the launches this test starts: what the launch does before it is ended, and the
// token it must start with ("" signed out).
const char *launchRole = "QF_KEYRING_QUIT_LAUNCH";
const char *launchStart = "QF_KEYRING_QUIT_START";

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

// Puts T1 in the keyring as a launch before could have left it; why the test can't run here
// when it can't.
QString startFromT1()
{
    if (!inPrivateSession())
        return QStringLiteral("runs only inside the private keyring session of keyring-session.sh, never against the user's keyring");
    if (qEnvironmentVariableIsSet(launchRole))
        return QStringLiteral("a launch of the test below");
    std::optional<bool> saved;
    KeychainTokenStore().save(service, item, QStringLiteral("T1"), [&](bool ok) { saved = ok; });
    if (!QTest::qWaitFor([&] { return saved.has_value(); }, 20000))
        qFatal("the keyring never answered a write");
    return *saved ? QString() : QStringLiteral("the private Secret Service refused the item (the keyring daemon could not run here)");
}

// One launch of the game in a process of its own, doing `role` after it started with `start`
// (the token; none when empty); its exit code. `settings`, when given, is the settings file
// the launches share.
int launch(const QString &role, const QString &start, const QString &settings = {})
{
    QProcess game;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(launchRole), role);
    env.insert(QString::fromLatin1(launchStart), start);
    if (!settings.isEmpty())
        env.insert(QStringLiteral("QF_SETTINGS_FILE"), settings);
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
    void lockedKeyringKeepsTheChange_data();
    void lockedKeyringKeepsTheChange();
    // One launch of the game (run by the test above in a process of its own).
    void launch();
};

void TestKeyringQuit::signInAndOutSurviveAnImmediateQuit()
{
    if (const QString why = startFromT1(); !why.isEmpty())
        QSKIP(qPrintable(why));

    // Signed in as another account, quit at once: the next start reads the new token.
    QCOMPARE(::launch(QStringLiteral("sign-in"), QStringLiteral("T1")), 0);
    QCOMPARE(stored(), std::optional<QString>(QStringLiteral("T2")));
    // Signed out, quit at once: the next start is signed out.
    QCOMPARE(::launch(QStringLiteral("sign-out"), QStringLiteral("T2")), 0);
    QCOMPARE(stored(), std::nullopt);
}

void TestKeyringQuit::lockedKeyringKeepsTheChange_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("next"); // the token the next start holds ("" signed out)
    QTest::newRow("sign-in") << "locked sign-in" << "T2";
    QTest::newRow("sign-in, then sign-out") << "locked sign-in, sign-out" << "";
}

// The keyring is locked and its unlock prompt is up, holding the launch read, when the player
// signs in (and out) and quits at once, without typing the password: the next start, the
// keyring still locked, holds what the player left.
void TestKeyringQuit::lockedKeyringKeepsTheChange()
{
    QFETCH(QString, role);
    QFETCH(QString, next);
    if (const QString why = startFromT1(); !why.isEmpty())
        QSKIP(qPrintable(why));
    QTemporaryDir settings;
    const QString file = settings.filePath(QStringLiteral("settings.json"));
    QCOMPARE(::launch(role, QString(), file), 0);
    QCOMPARE(::launch(QStringLiteral("locked start"), next, file), 0);
    QVERIFY(LockedKeyring::unlock());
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
    // The locked launches find the keyring locked, and nobody answers its prompt.
    std::optional<LockedKeyring> locked;
    if (role.startsWith(u"locked"))
        QVERIFY(locked.emplace().ready());
    QuillfieldApp app(std::move(setup));
    MainWindow *window = app.newMainWindow();
    window->show();
    const QString start = qEnvironmentVariable(launchStart);
    if (role == u"locked sign-in" || role == u"locked sign-in, sign-out") {
        // The launch read waits at the unlock prompt.
        QTRY_VERIFY_WITH_TIMEOUT(locked->prompts() > 0, 20000);
        QVERIFY(online && online->loading());
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(online && !online->loading(), 20000);
        // Each launch starts from what the one before left.
        QCOMPARE(online->token().value_or(QString()), start);
    }
    if (role == u"locked start")
        ::_exit(0);

    QTimer::singleShot(0, &app, [&] {
        if (role.contains(u"sign-in"))
            online->signedIn({QStringLiteral("T2"), {QStringLiteral("bob"), QStringLiteral("Bob"), QString(), QString()}});
        if (role.contains(u"sign-out"))
            online->signOut();
        ::raise(SIGTERM); // the system ends the game right after
    });
    QCoreApplication::exec();
    // The game's process ends here; nothing pending runs on.
    ::_exit(0);
}

QTEST_MAIN(TestKeyringQuit)
#include "tst_keyringquit.moc"
