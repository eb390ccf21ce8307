#pragma once

#include "engine/Account.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// Where the accounts keep their tokens between runs: one item per service (the purpose) and
// keychain account (the web server). Every call is a job that answers through its callback,
// later or at once; nothing waits for the store in between. Main thread only.
class TokenStore
{
public:
    using Loaded = std::function<void(std::optional<QString>)>;
    using Saved = std::function<void(bool)>;
    using Removed = std::function<void(bool)>;

    virtual ~TokenStore() = default;

    // The stored token; none when missing, empty, unreadable or the store is unavailable.
    virtual void load(const QString &service, const QString &account, Loaded done) = 0;
    // Whether the store took it: the next launch reads it.
    virtual void save(const QString &service, const QString &account, const QString &token, Saved done) = 0;
    // Whether the next launch finds no token (false: a locked keyring still holds one).
    virtual void remove(const QString &service, const QString &account, Removed done) = 0;

    // The process's store: the desktop keyring, or memory only under tests (QF_TEST set), so a
    // test run never reads or writes the player's keyring.
    static TokenStore &shared();

    // "Quillfield.session" for the online account, "Quillfield.premium" for the premium one.
    static QString service(Account::Purpose purpose);
    // The web base's host and ":port" when it has one; the whole address when it has no host.
    static QString keychainAccount(const QUrl &webBase);
};
