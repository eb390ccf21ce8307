#pragma once

#include "engine/Account.h"

#include <QString>
#include <QUrl>

#include <optional>

// Where the accounts keep their tokens between runs: one item per service (the purpose) and
// keychain account (the web server). Main thread only.
class TokenStore
{
public:
    virtual ~TokenStore() = default;

    // The stored token; none when missing, empty, unreadable or the store is unavailable.
    virtual std::optional<QString> load(const QString &service, const QString &account) = 0;
    // Whether the store took it.
    virtual bool save(const QString &service, const QString &account, const QString &token) = 0;
    virtual void remove(const QString &service, const QString &account) = 0;

    // The process's store: the desktop keyring, or memory only under tests (QF_TEST set), so a
    // test run never reads or writes the player's keyring.
    static TokenStore &shared();

    // "Quillfield.session" for the online account, "Quillfield.premium" for the premium one.
    static QString service(Account::Purpose purpose);
    // The web base's host and ":port" when it has one; the whole address when it has no host.
    static QString keychainAccount(const QUrl &webBase);
};
