// The token store against a real Secret Service: only inside the private session that
// keyring-session.sh makes (its own D-Bus, HOME and throwaway keyring), never the user's.
#include "account/KeychainTokenStore.h"
#include "account/WebAccount.h"

#include "common/FakeTransport.h"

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
};

namespace {

bool inPrivateSession()
{
    return qEnvironmentVariable("QF_KEYRING_SESSION") == QLatin1String("1");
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
void remove(const QString &service, const QString &account)
{
    bool answered = false;
    KeychainTokenStore().remove(service, account, [&] { answered = true; });
    if (!QTest::qWaitFor([&] { return answered; }, 20000))
        qFatal("the keyring never answered a delete");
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

QTEST_GUILESS_MAIN(TestKeychainTokenStore)
#include "tst_keychaintokenstore.moc"
