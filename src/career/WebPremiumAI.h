#pragma once

#include "career/PremiumAPI.h"
#include "engine/PremiumAI.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

class Account;
class SettingsStore;

// The AI-credits state over the premium account: the player's switch, the credit status and
// packs as far as known, and the daily limit sent to the service. Main thread only.
class WebPremiumAI : public PremiumAI
{
    Q_OBJECT
public:
    // Listens to `account` (both must outlive this); the switch lives in `store`.
    WebPremiumAI(Account &account, SettingsStore &store, PremiumAPI api, QObject *parent = nullptr);

    static constexpr const char *enabledKey = "premiumAI";

    Account &account() const { return m_account; }
    bool enabled() const { return m_enabled; }
    // Stores the choice, also when unchanged, and empties pinnedToDevice.
    void setEnabled(bool enabled);
    const std::optional<PremiumAPI::Status> &status() const { return m_status; }
    void setStatus(const std::optional<PremiumAPI::Status> &status);
    const QList<PremiumAPI::Pack> &packs() const { return m_packs; }
    void setPacks(const QList<PremiumAPI::Pack> &packs);
    const std::optional<QString> &notice() const { return m_notice; }
    void setNotice(const std::optional<QString> &notice);
    QDateTime restUntil() const { return m_restUntil; }
    qint64 misses() const { return m_misses; }
    const QSet<QString> &pinnedToDevice() const { return m_pinned; }
    void setPinnedToDevice(const QSet<QString> &pinned) { m_pinned = pinned; }

    // No status request exists: returns at once and changes nothing.
    void refresh() {}
    // Asks the service for a new daily limit; without a token nothing happens.
    void setDailyCap(qint64 credits);

signals:
    void changed();

private:
    Account &m_account;
    SettingsStore &m_store;
    PremiumAPI m_api;
    bool m_enabled = true;
    std::optional<PremiumAPI::Status> m_status;
    QList<PremiumAPI::Pack> m_packs;
    std::optional<QString> m_notice;
    QDateTime m_restUntil;
    qint64 m_misses = 0;
    QSet<QString> m_pinned;
};
