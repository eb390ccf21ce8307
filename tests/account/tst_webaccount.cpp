#include "account/MemoryTokenStore.h"
#include "account/WebAccount.h"
#include "engine/WebBase.h"

#include "common/FakeTransport.h"

#include <QSignalSpy>
#include <QTest>

namespace tst_webaccount {

namespace {

const QUrl engine("ws://127.0.0.1:8765");
const QString accountKey = "127.0.0.1:8765";
const Account::User alice{"alice", "Alice", "alice@example.com", "AL"};
const Account::User bob{"bob", "Bob", "bob@example.com", "BO"};

// A signed-in premium account over a fake transport, with its calls recorded.
struct Fixture
{
    MemoryTokenStore store;
    FakeTransport transport;
    std::unique_ptr<WebAccount> account;
    QStringList calls;

    explicit Fixture(const std::optional<QString> &stored = QString("T1"), Account::Purpose purpose = Account::Purpose::premium)
    {
        if (stored)
            store.save(TokenStore::service(purpose), accountKey, *stored);
        account = std::make_unique<WebAccount>(engine, purpose, store, transport.send());
        account->onChange = [this] { calls << "onChange"; };
        account->addListener([this] { calls << "first"; });
        account->addListener([this] { calls << "second"; });
    }
    std::optional<QString> stored() { return store.load(account->keychainService(), accountKey); }
};

// A keyring whose jobs wait until the test answers them, first started first; each reads or
// writes the items as they are when it is answered. The items outlive the accounts: a new
// account on the same store is the next launch.
struct SlowKeyring : TokenStore
{
    QHash<QString, QString> items; // by service and keychain account
    QList<std::function<void()>> jobs;
    // A locked keyring: a delete answers that the item is still there (a save is kept apart).
    bool locked = false;

    static QString key(const QString &service, const QString &account) { return service + '|' + account; }
    void load(const QString &service, const QString &account, Loaded done) override
    {
        jobs.append([this, k = key(service, account), done] {
            done(items.contains(k) ? std::optional<QString>(items.value(k)) : std::nullopt);
        });
    }
    void save(const QString &service, const QString &account, const QString &token, Saved done) override
    {
        jobs.append([this, k = key(service, account), token, done] {
            items.insert(k, token);
            done(true);
        });
    }
    void remove(const QString &service, const QString &account, Removed done) override
    {
        jobs.append([this, k = key(service, account), done] {
            if (!locked)
                items.remove(k);
            done(!locked);
        });
    }
    // Answers the jobs waiting now, and those they start, in order.
    void answerAll()
    {
        while (!jobs.isEmpty())
            jobs.takeFirst()();
    }
    std::optional<QString> stored() const
    {
        const QString k = key("Quillfield.premium", accountKey);
        return items.contains(k) ? std::optional<QString>(items.value(k)) : std::nullopt;
    }
};

} // namespace

class TestWebAccount : public QObject
{
    Q_OBJECT

private slots:
    void startsFromTheStore();
    void refresh_data();
    void refresh();
    void checkAnsweredAfterAChange_data();
    void checkAnsweredAfterAChange();
    void signInOutAndExpire();
    void purposesKeepTheirOwnItems();
    void slowKeyring_data();
    void slowKeyring();
    void signOutOutlivesALockedKeyring_data();
    void signOutOutlivesALockedKeyring();
};

void TestWebAccount::startsFromTheStore()
{
    Fixture signedIn;
    QCOMPARE(signedIn.account->token(), std::optional<QString>("T1"));
    QCOMPARE(signedIn.account->user(), std::nullopt);
    QCOMPARE(signedIn.transport.waiting(), 0); // no request at creation
    QCOMPARE(signedIn.account->api().scope(), std::optional<QString>("premium"));
    QCOMPARE(signedIn.account->api().base(), QUrl("http://127.0.0.1:8765"));

    Fixture empty(QString(""));
    QCOMPARE(empty.account->token(), std::nullopt);
    Fixture none(std::nullopt, Account::Purpose::online);
    QCOMPARE(none.account->token(), std::nullopt);
    QCOMPARE(none.account->api().scope(), std::nullopt);
}

void TestWebAccount::refresh_data()
{
    QTest::addColumn<WebAnswer>("answer");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<bool>("hasUser");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("valid fills the user, tells no one")
        << FakeTransport::json(200, R"({"authenticated":true,"user":{"username":"alice","displayName":"Alice","email":"alice@example.com","callsign":"AL"}})")
        << true << true << QStringList();
    QTest::newRow("rejected expires") << FakeTransport::json(200, R"({"authenticated":false})") << false << false
                                      << QStringList{"onChange", "first", "second"};
    QTest::newRow("authenticated without user expires") << FakeTransport::json(200, R"({"authenticated":true})")
                                                        << false << false << QStringList{"onChange", "first", "second"};
    QTest::newRow("401 keeps the sign-in") << FakeTransport::json(401, "{}") << true << false << QStringList();
    QTest::newRow("no connection keeps it") << FakeTransport::unreachable() << true << false << QStringList();
    QTest::newRow("ok false keeps it") << FakeTransport::json(200, R"({"ok":false})") << true << false << QStringList();
}

void TestWebAccount::refresh()
{
    QFETCH(WebAnswer, answer);
    QFETCH(bool, signedIn);
    QFETCH(bool, hasUser);
    QFETCH(QStringList, calls);
    Fixture f;
    QSignalSpy checking(f.account.get(), &Account::checkingChanged);
    f.account->refresh();
    QVERIFY(f.account->checking());
    f.account->refresh(); // a second check while one runs sends nothing
    QCOMPARE(f.transport.waiting(), 1);
    QCOMPARE(f.transport.requests()[0].header("Authorization"), QByteArray("Bearer T1"));
    f.transport.answer(answer);
    QVERIFY(!f.account->checking());
    QCOMPARE(checking.count(), 2);
    QCOMPARE(f.account->token().has_value(), signedIn);
    QCOMPARE(f.stored().has_value(), signedIn);
    QCOMPARE(f.account->user().has_value(), hasUser);
    if (hasUser)
        QCOMPARE(*f.account->user(), alice);
    QCOMPARE(f.calls, calls);
    if (!signedIn) {
        QCOMPARE(f.account->notice(), std::optional<QString>("Your sign-in has expired. Please sign in again."));
        QVERIFY(f.account->sheetShown());
    } else {
        QCOMPARE(f.account->notice(), std::nullopt);
        QVERIFY(!f.account->sheetShown());
    }
}

void TestWebAccount::checkAnsweredAfterAChange_data()
{
    QTest::addColumn<bool>("signInAgain");
    QTest::addColumn<QByteArray>("verdict");
    QTest::newRow("signed out, then refused") << false << QByteArray(R"({"authenticated":false})");
    QTest::newRow("signed out, then valid") << false << QByteArray(R"({"authenticated":true,"user":{"username":"x"}})");
    QTest::newRow("another sign-in, then the old one refused") << true << QByteArray(R"({"authenticated":false})");
    QTest::newRow("another sign-in, then the old one valid") << true << QByteArray(R"({"authenticated":true,"user":{"username":"x"}})");
}

void TestWebAccount::checkAnsweredAfterAChange()
{
    QFETCH(bool, signInAgain);
    QFETCH(QByteArray, verdict);
    Fixture f;
    f.account->refresh();
    if (signInAgain)
        f.account->signedIn({"T2", bob});
    else
        f.account->signOut();
    f.calls.clear();
    f.transport.answer(200, verdict); // the old token's check
    QVERIFY(!f.account->checking());
    QVERIFY(f.calls.isEmpty());
    QVERIFY(!f.account->sheetShown());
    QCOMPARE(f.account->notice(), std::nullopt);
    if (signInAgain) {
        QCOMPARE(f.account->token(), std::optional<QString>("T2"));
        QCOMPARE(f.account->user(), std::optional<Account::User>(bob));
        QCOMPARE(f.stored(), std::optional<QString>("T2"));
    } else {
        QCOMPARE(f.account->token(), std::nullopt);
        QCOMPARE(f.account->user(), std::nullopt);
    }
}

void TestWebAccount::signInOutAndExpire()
{
    Fixture f(std::nullopt);
    // Expire and sign out without a token touch nothing.
    f.account->setNotice(QString("kept"));
    f.account->expire();
    f.account->signOut();
    f.account->refresh();
    QVERIFY(f.calls.isEmpty());
    QCOMPARE(f.transport.waiting(), 0);
    QCOMPARE(f.account->notice(), std::optional<QString>("kept"));

    f.account->setSheetShown(true);
    f.account->signedIn({"T9", alice});
    QCOMPARE(f.stored(), std::optional<QString>("T9"));
    QCOMPARE(f.account->notice(), std::nullopt);
    QVERIFY(!f.account->sheetShown());
    QCOMPARE(f.calls, (QStringList{"onChange", "first", "second"}));

    // Sign-out: keeps the notice and the sheet, deletes the item, tells the server.
    f.account->setNotice(QString("n"));
    f.account->setSheetShown(true);
    f.calls.clear();
    f.account->signOut();
    QCOMPARE(f.account->token(), std::nullopt);
    QCOMPARE(f.stored(), std::nullopt);
    QCOMPARE(f.account->notice(), std::optional<QString>("n"));
    QVERIFY(f.account->sheetShown());
    QCOMPARE(f.calls, (QStringList{"onChange", "first", "second"}));
    QCOMPARE(f.transport.requests().last().url.path(), QString("/api/auth/logout"));
    QCOMPARE(f.transport.requests().last().header("Authorization"), QByteArray("Bearer T9"));

    // A refused keyring write still signs in for the run.
    f.store.accepts = false;
    f.account->signedIn({"T10", alice});
    QCOMPARE(f.account->token(), std::optional<QString>("T10"));
    QCOMPARE(f.stored(), std::nullopt);
}

void TestWebAccount::purposesKeepTheirOwnItems()
{
    MemoryTokenStore store;
    FakeTransport transport;
    WebAccount online(engine, Account::Purpose::online, store, transport.send());
    WebAccount premium(engine, Account::Purpose::premium, store, transport.send());
    online.signedIn({"ON", alice});
    premium.signedIn({"PR", alice});
    QCOMPARE(store.size(), 2);
    online.expire();
    QCOMPARE(online.notice(), std::optional<QString>("Your sign-in has expired. Sign in again to take a position."));
    QCOMPARE(premium.token(), std::optional<QString>("PR"));
    WebAccount again(engine, Account::Purpose::premium, store, transport.send());
    QCOMPARE(again.token(), std::optional<QString>("PR"));
    // The same host on another port is another item.
    WebAccount otherPort(QUrl("ws://127.0.0.1:9999"), Account::Purpose::premium, store, transport.send());
    QCOMPARE(otherPort.token(), std::nullopt);
}

void TestWebAccount::slowKeyring_data()
{
    QTest::addColumn<QString>("road");
    QTest::addColumn<QString>("token");  // held at the end of the run
    QTest::addColumn<QString>("stored"); // what the next launch reads ("" nothing)
    QTest::addColumn<QStringList>("calls");
    // The old token's check is refused while the new sign-in is being written.
    QTest::newRow("stale check refused mid-write") << "stale check" << "T2" << "T2" << QStringList{"onChange", "first", "second"};
    // A 401 for the token being deleted arrives during the sign-out's delete.
    QTest::newRow("401 during the sign-out's delete") << "late 401" << "" << "" << QStringList{"onChange", "first", "second"};
    // The player signs in before the launch read answered: the read is stale.
    QTest::newRow("sign-in during the launch read") << "sign-in while loading" << "T2" << "T2"
                                                    << QStringList{"onChange", "first", "second"};
    // A locked keyring holds the launch read at its unlock prompt: the sign-in is written anyway.
    QTest::newRow("sign-in while a locked keyring holds the read") << "locked keyring" << "T2" << "T2"
                                                                   << QStringList{"onChange", "first", "second"};
    // Signed in and out again before the first write answered: the delete comes last.
    QTest::newRow("sign-in, then sign-out, slow writes") << "in and out" << "" << ""
                                                         << QStringList{"onChange", "first", "second", "onChange", "first", "second"};
}

void TestWebAccount::slowKeyring()
{
    QFETCH(QString, road);
    QFETCH(QString, token);
    QFETCH(QString, stored);
    QFETCH(QStringList, calls);
    SlowKeyring keyring;
    keyring.items.insert(SlowKeyring::key("Quillfield.premium", accountKey), "T1");
    FakeTransport transport;
    QStringList heard;
    WebAccount account(engine, Account::Purpose::premium, keyring, transport.send());
    account.onChange = [&] { heard << "onChange"; };
    account.addListener([&] { heard << "first"; });
    account.addListener([&] { heard << "second"; });
    // Nothing is held until the keyring answers.
    QVERIFY(account.loading());
    QCOMPARE(account.token(), std::nullopt);

    if (road == "sign-in while loading") {
        account.signedIn({"T2", bob});
        keyring.answerAll();
    } else if (road == "locked keyring") {
        QSignalSpy written(&account, &WebAccount::stored);
        account.signedIn({"T2", bob});
        QVERIFY(account.storing());
        // Only the write is answered; the read still waits for the unlock.
        QCOMPARE(keyring.jobs.size(), 2);
        keyring.jobs.takeLast()();
        QCOMPARE(keyring.stored(), std::optional<QString>("T2"));
        QVERIFY(!account.storing());
        QCOMPARE(written.size(), 1);
        keyring.answerAll(); // unlocked at last: the read is stale
    } else {
        keyring.answerAll();
        QCOMPARE(account.token(), std::optional<QString>("T1"));
        QCOMPARE(heard, (QStringList{"onChange", "first", "second"})); // the read token tells its owner
        heard.clear();
        if (road == "stale check") {
            account.refresh();
            account.signedIn({"T2", bob});
            transport.answer(200, R"({"authenticated":false})"); // for T1, while T2 is written
            keyring.answerAll();
        } else if (road == "late 401") {
            account.signOut();
            account.expireToken("T1"); // the career upload's 401, asked with T1
            keyring.answerAll();
        } else if (road == "in and out") {
            account.signedIn({"T2", bob});
            account.signOut();
            keyring.answerAll();
        }
    }
    QVERIFY(!account.loading());
    QCOMPARE(account.token().value_or(""), token);
    QCOMPARE(heard, calls);
    QCOMPARE(account.notice(), std::nullopt);
    QVERIFY(!account.sheetShown());
    QCOMPARE(keyring.stored().value_or(""), stored);

    // The next launch.
    WebAccount next(engine, Account::Purpose::premium, keyring, transport.send());
    keyring.answerAll();
    QCOMPARE(next.token().value_or(""), stored);
}

void TestWebAccount::signOutOutlivesALockedKeyring_data()
{
    QTest::addColumn<QString>("road");
    QTest::addColumn<QString>("next"); // the token the next launches hold ("" none)
    QTest::addColumn<QString>("kept"); // what the locked keyring still holds at the quit
    QTest::newRow("in and out while the launch read waits") << "in and out while loading" << "" << "T2";
    QTest::newRow("sign-out after the read") << "out" << "" << "T1";
    QTest::newRow("expired token") << "expired" << "" << "T1";
    QTest::newRow("signed in again after the sign-out") << "out, in" << "T2" << "T2";
}

// A locked keyring keeps the token the player signed out of past the quit: the next launches
// start signed out all the same, and delete it once the keyring opens.
void TestWebAccount::signOutOutlivesALockedKeyring()
{
    QFETCH(QString, road);
    QFETCH(QString, next);
    QFETCH(QString, kept);
    SlowKeyring keyring;
    keyring.items.insert(SlowKeyring::key("Quillfield.premium", accountKey), "T1");
    keyring.locked = true;
    FakeTransport transport;
    {
        WebAccount account(engine, Account::Purpose::premium, keyring, transport.send());
        if (road == "in and out while loading") {
            account.signedIn({"T2", bob});
            account.signOut();
            while (keyring.jobs.size() > 1)
                keyring.jobs.takeLast()(); // the save, then the delete: still there
            keyring.answerAll();           // then the launch read, late: T1 is stale
        } else {
            keyring.answerAll();
            QCOMPARE(account.token(), std::optional<QString>("T1"));
            if (road == "expired")
                account.expireToken("T1");
            else
                account.signOut();
            if (road == "out, in")
                account.signedIn({"T2", bob});
            keyring.answerAll();
        }
        QCOMPARE(account.token().value_or(""), next);
        QVERIFY(!account.storing());
        QCOMPARE(keyring.stored(), std::optional<QString>(kept)); // the quit
    }
    // Still locked at the next launch: nothing read, the delete asked again.
    {
        WebAccount again(engine, Account::Purpose::premium, keyring, transport.send());
        QCOMPARE(again.loading(), !next.isEmpty());
        keyring.answerAll();
        QCOMPARE(again.token().value_or(""), next);
    }
    // Open at last: the token is deleted, and what is stored later is read as ever.
    keyring.locked = false;
    {
        WebAccount open(engine, Account::Purpose::premium, keyring, transport.send());
        keyring.answerAll();
        QCOMPARE(open.token().value_or(""), next);
        QCOMPARE(keyring.stored().value_or(""), next);
    }
    keyring.items.insert(SlowKeyring::key("Quillfield.premium", accountKey), "T3");
    WebAccount later(engine, Account::Purpose::premium, keyring, transport.send());
    keyring.answerAll();
    QCOMPARE(later.token(), std::optional<QString>("T3"));
}

} // namespace tst_webaccount

QTEST_GUILESS_MAIN(tst_webaccount::TestWebAccount)
#include "tst_webaccount.moc"
