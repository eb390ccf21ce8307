#pragma once

#include "account/AuthAPI.h"
#include "engine/Account.h"

#include <deque>
#include <functional>

class TokenStore;

// An account of the web service: its token kept in the token store under its purpose's
// service and the server's keychain account, checked with the server on request. The store's
// writes run one at a time, in the order the account asked for them, beside the launch's read;
// the account never waits for one: its token in memory is what counts while they run. The
// game waits for them, for a while, before it exits. A sign-out is also noted in the settings
// at once, until the store says the token is gone: the next launch starts signed out and
// deletes it, even when a locked keyring kept it past the quit.
class WebAccount : public Account
{
    Q_OBJECT
public:
    // Starts reading the stored token, unless the player signed out of it; makes no request.
    // Signed out until the read answers (at once for a store that answers at once). `store`
    // must outlive the account.
    WebAccount(const QUrl &engineURL, Purpose purpose, TokenStore &store, WebTransport::Send transport = {},
               QObject *parent = nullptr);

    const AuthAPI &api() const { return m_api; }
    QString keychainService() const { return m_service; }
    QString keychainAccount() const { return m_keychainAccount; }
    // The stored token has not been read yet.
    bool loading() const { return m_loading; }
    // A sign-in or sign-out is still being written to the store.
    bool storing() const { return m_jobRunning || !m_jobs.empty(); }

    void refresh() override;

signals:
    void loadingChanged();
    // The last pending write has been answered.
    void stored();

protected:
    void keepToken(const QString &token) override;
    void dropStoredToken() override;
    void tellServerSignedOut(const QString &token) override;

private:
    // A store job; it calls its argument once the store has answered.
    using StoreJob = std::function<void(std::function<void()> finished)>;
    void queue(StoreJob job);
    void nextJob();
    // Whether the stored item is one the player signed out of (noted in the settings).
    bool signedOutItemKept() const;
    void setSignedOutItemKept(bool kept);

    AuthAPI m_api;
    TokenStore &m_store;
    QString m_service;
    QString m_keychainAccount;
    std::deque<StoreJob> m_jobs;
    bool m_jobRunning = false;
    bool m_startingJobs = false;
    bool m_loading = true;
    // Counts the sign-ins and sign-outs: the stored token read at launch is stale once the
    // player changed the sign-in meanwhile.
    quint64 m_changes = 0;
};
