#pragma once

#include "account/TokenStore.h"

#include <QHash>

// Tokens kept for this run only: what tests use in place of the keyring.
class MemoryTokenStore : public TokenStore
{
public:
    std::optional<QString> load(const QString &service, const QString &account) override
    {
        const QString token = m_items.value(key(service, account));
        return token.isEmpty() ? std::nullopt : std::optional<QString>(token);
    }
    bool save(const QString &service, const QString &account, const QString &token) override
    {
        if (!accepts)
            return false;
        m_items.insert(key(service, account), token);
        return true;
    }
    void remove(const QString &service, const QString &account) override { m_items.remove(key(service, account)); }

    // False makes every save fail (a refused keyring).
    bool accepts = true;
    qsizetype size() const { return m_items.size(); }

private:
    static QString key(const QString &service, const QString &account) { return service + QChar(0) + account; }
    QHash<QString, QString> m_items;
};
