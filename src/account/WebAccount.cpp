#include "account/WebAccount.h"

#include "account/TokenStore.h"
#include "engine/WebBase.h"

#include <QPointer>

#include <memory>
#include <utility>

WebAccount::WebAccount(const QUrl &engineURL, Purpose purpose, TokenStore &store, WebTransport::Send transport,
                       QObject *parent)
    : Account(engineURL, purpose, parent)
    , m_api(AuthAPI::forAccount(*this, std::move(transport)))
    , m_store(store)
    , m_service(TokenStore::service(purpose))
    , m_keychainAccount(TokenStore::keychainAccount(WebBase::httpBase(engineURL)))
{
    // Not queued with the writes: a locked keyring may hold this read at its unlock prompt,
    // and a sign-in or sign-out made meanwhile is stored without waiting for it.
    const QPointer<WebAccount> self(this);
    const quint64 asked = m_changes;
    m_store.load(m_service, m_keychainAccount, [self, asked](const std::optional<QString> &stored) {
        if (!self)
            return;
        self->m_loading = false;
        // A sign-in or sign-out since the read began decides.
        if (stored && self->m_changes == asked && !self->token()) {
            self->setToken(stored);
            self->notify();
        }
        emit self->loadingChanged();
    });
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
                self->expireToken(*asked);
        }
        self->setChecking(false);
    });
}

void WebAccount::keepToken(const QString &token)
{
    ++m_changes;
    const QPointer<WebAccount> self(this);
    queue([self, token](std::function<void()> finished) {
        // A refused save leaves the sign-in for this run only.
        self->m_store.save(self->m_service, self->m_keychainAccount, token, [finished](bool) { finished(); });
    });
}

void WebAccount::dropStoredToken()
{
    ++m_changes;
    const QPointer<WebAccount> self(this);
    queue([self](std::function<void()> finished) {
        self->m_store.remove(self->m_service, self->m_keychainAccount, finished);
    });
}

void WebAccount::tellServerSignedOut(const QString &token)
{
    m_api.logout(token);
}

void WebAccount::queue(StoreJob job)
{
    m_jobs.push_back(std::move(job));
    if (!m_jobRunning)
        nextJob();
}

void WebAccount::nextJob()
{
    // A job that answers at once lets the next one start from this loop, not inside its own
    // answer.
    if (m_startingJobs)
        return;
    m_startingJobs = true;
    const QPointer<WebAccount> self(this);
    while (self && !m_jobs.empty() && !m_jobRunning) {
        StoreJob job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_jobRunning = true;
        auto ran = std::make_shared<bool>(false);
        job([self, ran] {
            if (std::exchange(*ran, true) || !self)
                return;
            self->m_jobRunning = false;
            self->nextJob();
        });
    }
    if (!self)
        return;
    m_startingJobs = false;
    if (!storing())
        emit stored();
}
