// The token store against a real Secret Service: only inside the private session that
// keyring-session.sh makes (its own D-Bus, HOME and throwaway keyring), never the user's.
#include "account/KeychainTokenStore.h"

#include <QCoreApplication>
#include <QTest>

using namespace std::chrono_literals;

class TestKeychainTokenStore : public QObject
{
    Q_OBJECT

private slots:
    void saveReloadRemove();
};

void TestKeychainTokenStore::saveReloadRemove()
{
    if (qEnvironmentVariable("QF_KEYRING_SESSION") != QLatin1String("1"))
        QSKIP("runs only inside the private keyring session of keyring-session.sh, never against the user's keyring");
    const QString service = QStringLiteral("Quillfield.premium");
    const QString account = QStringLiteral("127.0.0.1:8765");
    KeychainTokenStore store(10s);
    if (!store.save(service, account, QStringLiteral("tok-\u00fc-1")))
        QSKIP("the private Secret Service refused the item (the keyring daemon could not run here)");
    // A fresh store reads what the first one wrote: it went to the service, not to memory.
    QCOMPARE(KeychainTokenStore(10s).load(service, account), std::optional<QString>(QStringLiteral("tok-\u00fc-1")));
    QVERIFY(store.save(service, account, QStringLiteral("tok-2")));
    QCOMPARE(KeychainTokenStore(10s).load(service, account), std::optional<QString>(QStringLiteral("tok-2")));
    // Another service or keychain account is another item.
    QCOMPARE(KeychainTokenStore(10s).load(QStringLiteral("Quillfield.session"), account), std::nullopt);
    QCOMPARE(KeychainTokenStore(10s).load(service, QStringLiteral("127.0.0.1")), std::nullopt);
    KeychainTokenStore(10s).remove(service, account);
    QCOMPARE(KeychainTokenStore(10s).load(service, account), std::nullopt);
}

QTEST_GUILESS_MAIN(TestKeychainTokenStore)
#include "tst_keychaintokenstore.moc"
