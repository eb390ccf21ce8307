#pragma once

#include "account/TokenStore.h"

// Tokens in the desktop's secret service. Each call starts a keyring job and answers when the
// job finishes: a locked keyring may be prompting meanwhile, and the program goes on.
// Never falls back to a plain-text file.
class KeychainTokenStore : public TokenStore
{
public:
    void load(const QString &service, const QString &account, Loaded done) override;
    void save(const QString &service, const QString &account, const QString &token, Saved done) override;
    void remove(const QString &service, const QString &account, Removed done) override;
};
