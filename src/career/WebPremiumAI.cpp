/*
 * Keeps the AI-credits state and emits changed() when a setter finds a different value. The
 * enabled switch is read from the store once at construction and written back on each setEnabled.
 * An account notification clears the status and the pinned set, while setDailyCap sends a limit
 * and folds the service's answer into the known status.
 */
#include "career/WebPremiumAI.h"

#include "engine/Account.h"
#include "engine/SettingsStore.h"

#include <QPointer>
#include <QTimeZone>

namespace {
const QDateTime distantPast = QDateTime::fromMSecsSinceEpoch(-62135596800000LL, QTimeZone::utc());
}

WebPremiumAI::WebPremiumAI(Account &account, SettingsStore &store, PremiumAPI api, QObject *parent)
    : PremiumAI(parent)
    , m_account(account)
    , m_store(store)
    , m_api(std::move(api))
    , m_enabled(store.boolValue(QString::fromLatin1(enabledKey), true))
    , m_restUntil(distantPast)
{
    const QPointer<WebPremiumAI> self(this);
    // Account listeners cannot be removed and the account outlives this object, so the callback
    // holds a QPointer and does nothing once this is destroyed.
    m_account.addListener([self] {
        if (!self)
            return;
        // Another account, or none: what was known of the old one goes.
        self->setStatus(std::nullopt);
        self->m_pinned.clear();
        self->refresh();
    });
}

void WebPremiumAI::setEnabled(bool enabled)
{
    m_store.setValue(QString::fromLatin1(enabledKey), enabled);
    m_pinned.clear();
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    emit changed();
}

void WebPremiumAI::setStatus(const std::optional<PremiumAPI::Status> &status)
{
    if (m_status == status)
        return;
    m_status = status;
    emit changed();
}

void WebPremiumAI::setPacks(const QList<PremiumAPI::Pack> &packs)
{
    if (m_packs == packs)
        return;
    m_packs = packs;
    emit changed();
}

void WebPremiumAI::setNotice(const std::optional<QString> &notice)
{
    if (m_notice == notice)
        return;
    m_notice = notice;
    emit changed();
}

void WebPremiumAI::setDailyCap(qint64 credits)
{
    const std::optional<QString> token = m_account.token();
    if (!token)
        return;
    const QPointer<WebPremiumAI> self(this);
    m_api.setDailyCap(*token, credits, [self](const std::expected<qint64, PremiumAPI::Failure> &answer) {
        // A failure changes nothing and says nothing.
        if (!self || !answer)
            return;
        if (self->m_status) {
            // Edits a copy: changed in place, the status would equal itself in setStatus and
            // changed() would not fire. The limit kept is the one answered, not the one requested.
            PremiumAPI::Status status = *self->m_status;
            status.dailyCapCredits = *answer;
            self->setStatus(status);
        }
        // Has no signal of its own, so it is set before setNotice, whose changed() then finds it
        // updated.
        self->m_restUntil = distantPast;
        self->setNotice(std::nullopt);
    });
}
