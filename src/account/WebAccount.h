#pragma once

#include "account/AuthAPI.h"
#include "engine/Account.h"

class TokenStore;

// An account of the web service: its token kept in the token store under its purpose's
// service and the server's keychain account, checked with the server on request.
class WebAccount : public Account
{
    Q_OBJECT
public:
    // Reads the stored token now; makes no request. `store` must outlive the account.
    WebAccount(const QUrl &engineURL, Purpose purpose, TokenStore &store, WebTransport::Send transport = {},
               QObject *parent = nullptr);

    const AuthAPI &api() const { return m_api; }
    QString keychainService() const { return m_service; }
    QString keychainAccount() const { return m_keychainAccount; }

    void refresh() override;

protected:
    void keepToken(const QString &token) override;
    void forgetToken() override;
    void tellServerSignedOut(const QString &token) override;

private:
    AuthAPI m_api;
    TokenStore &m_store;
    QString m_service;
    QString m_keychainAccount;
};
