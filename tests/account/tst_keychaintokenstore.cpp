// The token store against a real Secret Service: only inside the private session that
// keyring-session.sh makes (its own D-Bus, HOME and throwaway keyring), never the user's.
#include "account/KeychainTokenStore.h"
#include "account/WebAccount.h"

#include "common/FakeTransport.h"
#include "common/LockedKeyring.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTest>


class TestKeychainTokenStore : public QObject
{
    Q_OBJECT

private slots:
    void saveReloadRemove();
    void unusableItemsSignOut_data();
    void unusableItemsSignOut();
    void signInSurvivesARestart();
    // Last: it leaves the keyring locked, with a prompt up.
    void lockedKeyringHoldsNoChange();
};

namespace {

bool inPrivateSession()
{
    return qEnvironmentVariable("QF_KEYRING_SESSION") == QLatin1String("1");
}

// The item as the keychain library reads it, apart from the store.
std::optional<QByteArray> readRaw(const QString &service, const QString &account)
{
    QKeychain::ReadPasswordJob job(service);
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    job.setKey(account);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
    return job.error() == QKeychain::NoError ? std::optional<QByteArray>(job.binaryData()) : std::nullopt;
}

// Writes an item's bytes as another program could have left them.
bool writeRaw(const QString &service, const QString &account, const QByteArray &data)
{
    QKeychain::WritePasswordJob job(service);
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    job.setKey(account);
    job.setBinaryData(data);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
    return job.error() == QKeychain::NoError;
}

// The store's jobs, waited for here (a test may spin the loop; the program never does).
std::optional<QString> load(const QString &service, const QString &account)
{
    bool answered = false;
    std::optional<QString> token;
    KeychainTokenStore().load(service, account, [&](std::optional<QString> stored) {
        token = std::move(stored);
        answered = true;
    });
    if (!QTest::qWaitFor([&] { return answered; }, 20000))
        qFatal("the keyring never answered a read");
    return token;
}
bool save(const QString &service, const QString &account, const QString &token)
{
    std::optional<bool> kept;
    KeychainTokenStore().save(service, account, token, [&](bool ok) { kept = ok; });
    if (!QTest::qWaitFor([&] { return kept.has_value(); }, 20000))
        qFatal("the keyring never answered a write");
    return *kept;
}
// Whether the next launch finds no token.
bool remove(const QString &service, const QString &account)
{
    std::optional<bool> gone;
    KeychainTokenStore().remove(service, account, [&](bool g) { gone = g; });
    if (!QTest::qWaitFor([&] { return gone.has_value(); }, 20000))
        qFatal("the keyring never answered a delete");
    return *gone;
}

QStringList keychainWarnings;
QtMessageHandler previousHandler = nullptr;
void collect(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (context.category && QByteArray(context.category) == "quillfield.keychain")
        keychainWarnings.append(text);
    else if (previousHandler)
        previousHandler(type, context, text);
}

} // namespace

void TestKeychainTokenStore::saveReloadRemove()
{
    if (!inPrivateSession())
        QSKIP("runs only inside the private keyring session of keyring-session.sh, never against the user's keyring");
    const QString service = QStringLiteral("Quillfield.premium");
    const QString account = QStringLiteral("127.0.0.1:8765");
    if (!save(service, account, QStringLiteral("tok-\u00fc-1")))
        QSKIP("the private Secret Service refused the item (the keyring daemon could not run here)");
    // Another store reads what the first one wrote: it went to the service, not to memory.
    QCOMPARE(load(service, account), std::optional<QString>(QStringLiteral("tok-\u00fc-1")));
    QVERIFY(save(service, account, QStringLiteral("tok-2")));
    QCOMPARE(load(service, account), std::optional<QString>(QStringLiteral("tok-2")));
    // Another service or keychain account is another item.
    QCOMPARE(load(QStringLiteral("Quillfield.session"), account), std::nullopt);
    QCOMPARE(load(service, QStringLiteral("127.0.0.1")), std::nullopt);
    remove(service, account);
    QCOMPARE(load(service, account), std::nullopt);
}

void TestKeychainTokenStore::unusableItemsSignOut_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("service"); // each problem is told once a run for each service
    QTest::newRow("empty") << QByteArray() << QStringLiteral("Quillfield.session");
    QTest::newRow("not UTF-8") << QByteArray("\xff\xfe\xc3(") << QStringLiteral("Quillfield.premium");
}

// An item that holds no usable token reads as signed out, and says so once however often it
// is read.
void TestKeychainTokenStore::unusableItemsSignOut()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, service);
    if (!inPrivateSession())
        QSKIP("runs only inside the private keyring session of keyring-session.sh, never against the user's keyring");
    const QString account = QStringLiteral("bad.example:1");
    if (!writeRaw(service, account, data))
        QSKIP("the private Secret Service refused the item (the keyring daemon could not run here)");
    keychainWarnings.clear();
    previousHandler = qInstallMessageHandler(collect);
    const std::optional<QString> first = load(service, account);
    const std::optional<QString> second = load(service, account);
    qInstallMessageHandler(previousHandler);
    QCOMPARE(first, std::nullopt);
    QCOMPARE(second, std::nullopt);
    QCOMPARE(keychainWarnings.size(), 1);
    remove(service, account);
}

// The account over the real keyring: the old token's check is refused while the new sign-in is
// being written, and the next launch still reads the new sign-in.
void TestKeychainTokenStore::signInSurvivesARestart()
{
    if (!inPrivateSession())
        QSKIP("runs only inside the private keyring session of keyring-session.sh, never against the user's keyring");
    const QUrl engine(QStringLiteral("ws://127.0.0.1:8766"));
    const QString service = QStringLiteral("Quillfield.premium");
    const QString item = QStringLiteral("127.0.0.1:8766");
    if (!save(service, item, QStringLiteral("T1")))
        QSKIP("the private Secret Service refused the item (the keyring daemon could not run here)");
    KeychainTokenStore store;
    FakeTransport transport;
    {
        WebAccount account(engine, Account::Purpose::premium, store, transport.send());
        QTRY_VERIFY_WITH_TIMEOUT(!account.loading(), 20000);
        QCOMPARE(account.token(), std::optional<QString>(QStringLiteral("T1")));
        account.refresh();
        account.signedIn({QStringLiteral("T2"), {QStringLiteral("bob"), QStringLiteral("Bob"), QString(), QString()}});
        transport.answer(200, R"({"authenticated":false})"); // for T1, while T2 is being written
        QCOMPARE(account.token(), std::optional<QString>(QStringLiteral("T2")));
        QCOMPARE(account.notice(), std::nullopt);
        QTRY_COMPARE_WITH_TIMEOUT(load(service, item), std::optional<QString>(QStringLiteral("T2")), 20000);
    }
    // The next launch.
    WebAccount next(engine, Account::Purpose::premium, store, transport.send());
    QTRY_VERIFY_WITH_TIMEOUT(!next.loading(), 20000);
    QCOMPARE(next.token(), std::optional<QString>(QStringLiteral("T2")));
    remove(service, item);
}

// With the keyring locked and its unlock prompt up, a sign-in or sign-out is kept without the
// prompt's answer; the next launch reads the sign-in without prompting, and it reaches the
// keyring's own collection once that opens.
void TestKeychainTokenStore::lockedKeyringHoldsNoChange()
{
    if (!inPrivateSession())
        QSKIP("runs only inside the private keyring session of keyring-session.sh, never against the user's keyring");
    const QString service = QStringLiteral("Quillfield.session");
    const QString item = QStringLiteral("locked.example:1");
    if (!save(service, item, QStringLiteral("T1")))
        QSKIP("the private Secret Service refused the item (the keyring daemon could not run here)");
    LockedKeyring keyring;
    if (!keyring.ready())
        QSKIP("the private keyring couldn't be locked, or its prompter stood in for");

    // Nothing to read asks for no password.
    QCOMPARE(load(service, QStringLiteral("nothing.example:1")), std::nullopt);
    QCOMPARE(keyring.prompts(), 0);
    // The launch read waits at the unlock prompt.
    std::optional<std::optional<QString>> launchRead;
    KeychainTokenStore().load(service, item, [&](std::optional<QString> token) { launchRead = std::move(token); });
    QTRY_VERIFY_WITH_TIMEOUT(keyring.prompts() > 0, 20000);

    // A sign-in meanwhile is kept, and the next launch reads it, with no other prompt.
    QVERIFY(save(service, item, QStringLiteral("T2")));
    QCOMPARE(load(service, item), std::optional<QString>(QStringLiteral("T2")));
    // A sign-out meanwhile drops that, and says the locked keyring still holds a token.
    QVERIFY(!remove(service, item));
    QVERIFY(save(service, item, QStringLiteral("T3")));
    QCOMPARE(keyring.prompts(), 1);
    QVERIFY(!launchRead);

    // Opened (the player typed the password elsewhere): the next read puts T3 where the
    // keychain library keeps it.
    QVERIFY(LockedKeyring::unlock());
    QCOMPARE(load(service, item), std::optional<QString>(QStringLiteral("T3")));
    QTRY_COMPARE_WITH_TIMEOUT(readRaw(service, item), std::optional<QByteArray>("T3"), 20000);
    QVERIFY(remove(service, item));
    QCOMPARE(load(service, item), std::nullopt);
}

QTEST_GUILESS_MAIN(TestKeychainTokenStore)
#include "tst_keychaintokenstore.moc"
