#pragma once

#include "account/TokenStore.h"

#include <chrono>

// Tokens in the desktop's secret service. Each call waits for its job in a local loop that
// takes no user input, at most `wait` (a locked keyring may be prompting); past it the call
// gives up and the account starts signed out. Never falls back to a plain-text file.
class KeychainTokenStore : public TokenStore
{
public:
    explicit KeychainTokenStore(std::chrono::milliseconds wait = std::chrono::seconds(5)) : m_wait(wait) {}

    std::optional<QString> load(const QString &service, const QString &account) override;
    bool save(const QString &service, const QString &account, const QString &token) override;
    void remove(const QString &service, const QString &account) override;

private:
    std::chrono::milliseconds m_wait;
};
