#include "account/WebAccount.h"

#include "account/TokenStore.h"
#include "engine/WebBase.h"

#include <QPointer>

WebAccount::WebAccount(const QUrl &engineURL, Purpose purpose, TokenStore &store, WebTransport::Send transport,
                       QObject *parent)
    : Account(engineURL, purpose, parent)
    , m_api(AuthAPI::forAccount(*this, std::move(transport)))
    , m_store(store)
    , m_service(TokenStore::service(purpose))
    , m_keychainAccount(TokenStore::keychainAccount(WebBase::httpBase(engineURL)))
{
    setToken(m_store.load(m_service, m_keychainAccount));
}

void WebAccount::refresh()
{
    const std::optional<QString> asked = token();
    if (!asked || checking())
        return;
    setChecking(true);
    const QPointer<WebAccount> self(this);
    m_api.check(*asked, [self, asked](const std::expected<AuthAPI::TokenCheck, AuthAPI::Failure> &result) {
        if (!self)
            return;
        // Signed out or in again while the check ran: the answer is about another token.
        if (self->token() == asked && result) {
            if (*result)
                self->setUser(**result);
            else
                self->expire();
        }
        self->setChecking(false);
    });
}

void WebAccount::keepToken(const QString &token)
{
    // A refused save leaves the sign-in for this run only.
    m_store.save(m_service, m_keychainAccount, token);
}

void WebAccount::forgetToken()
{
    m_store.remove(m_service, m_keychainAccount);
    Account::forgetToken();
}

void WebAccount::tellServerSignedOut(const QString &token)
{
    m_api.logout(token);
}
