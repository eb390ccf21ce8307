#pragma once

#include "account/TokenStore.h"

#include <QHash>

// Tokens kept for this run only: what tests use in place of the keyring. Every job answers at
// once.
class MemoryTokenStore : public TokenStore
{
public:
    void load(const QString &service, const QString &account, Loaded done) override { done(load(service, account)); }
    void save(const QString &service, const QString &account, const QString &token, Saved done) override
    {
        done(save(service, account, token));
    }
    void remove(const QString &service, const QString &account, Removed done) override
    {
        m_items.remove(key(service, account));
        done(true);
    }

    // What the store holds now.
    std::optional<QString> load(const QString &service, const QString &account) const
    {
        const QString token = m_items.value(key(service, account));
        return token.isEmpty() ? std::nullopt : std::optional<QString>(token);
    }
    bool save(const QString &service, const QString &account, const QString &token)
    {
        if (!accepts)
            return false;
        m_items.insert(key(service, account), token);
        return true;
    }

    // False makes every save fail (a refused keyring).
    bool accepts = true;
    qsizetype size() const { return m_items.size(); }

private:
    static QString key(const QString &service, const QString &account) { return service + QChar(0) + account; }
    QHash<QString, QString> m_items;
};
