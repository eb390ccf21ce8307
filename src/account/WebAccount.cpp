#include "account/WebAccount.h"

#include "account/TokenStore.h"
#include "engine/SettingsStore.h"
#include "engine/WebBase.h"

#include <QPointer>

#include <memory>
#include <utility>

namespace {

// The keyring items that still hold a token the player signed out of (or that expired): a
// locked keyring may keep one past the quit. Names only, never a token.
const QString signedOutKey = QStringLiteral("keyring.signedOut");

} // namespace

WebAccount::WebAccount(const QUrl &engineURL, Purpose purpose, TokenStore &store, WebTransport::Send transport,
                       QObject *parent)
    : Account(engineURL, purpose, parent)
    , m_api(AuthAPI::forAccount(*this, std::move(transport)))
    , m_store(store)
    , m_service(TokenStore::service(purpose))
    , m_keychainAccount(TokenStore::keychainAccount(WebBase::httpBase(engineURL)))
{
    if (signedOutItemKept()) {
        // Signed out last time, and the keyring may still hold that token: it is never read.
        m_loading = false;
        dropStoredToken();
        return;
    }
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
    const quint64 change = ++m_changes;
    const QPointer<WebAccount> self(this);
    queue([self, token, change](std::function<void()> finished) {
        // A refused save leaves the sign-in for this run only (and a sign-out before it kept).
        self->m_store.save(self->m_service, self->m_keychainAccount, token, [self, change, finished](bool kept) {
            if (self && kept && self->m_changes == change)
                self->setSignedOutItemKept(false);
            finished();
        });
    });
}

void WebAccount::dropStoredToken()
{
    // Kept at once, so the sign-out holds however soon the game ends.
    setSignedOutItemKept(true);
    const quint64 change = ++m_changes;
    const QPointer<WebAccount> self(this);
    queue([self, change](std::function<void()> finished) {
        self->m_store.remove(self->m_service, self->m_keychainAccount, [self, change, finished](bool gone) {
            if (self && gone && self->m_changes == change)
                self->setSignedOutItemKept(false);
            finished();
        });
    });
}

bool WebAccount::signedOutItemKept() const
{
    return SettingsStore::instance().stringListValue(signedOutKey).contains(m_service + QLatin1Char('/') + m_keychainAccount);
}

void WebAccount::setSignedOutItemKept(bool kept)
{
    if (signedOutItemKept() == kept)
        return;
    SettingsStore &settings = SettingsStore::instance();
    QStringList items = settings.stringListValue(signedOutKey);
    const QString item = m_service + QLatin1Char('/') + m_keychainAccount;
    if (kept)
        items.append(item);
    else
        items.removeAll(item);
    if (items.isEmpty())
        settings.remove(signedOutKey);
    else
        settings.setValue(signedOutKey, items);
    settings.sync();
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
