#pragma once

#include "account/TokenStore.h"

// Tokens in the desktop's secret service. Each call starts a keyring job and answers when the
// job finishes; the program goes on meanwhile. Never falls back to a plain-text file.
//
// The keychain library runs its jobs one at a time, so none is started while the default
// collection is locked: a read waits for an unlock prompt of our own instead, and a sign-in
// made meanwhile is kept at once in the keyring's session collection (memory only, never
// locked), where the next launch finds it, and written to the default collection once it
// opens. A sign-out made meanwhile deletes that copy and answers that the stored item is still
// there, so the account remembers to drop it.
class KeychainTokenStore : public TokenStore
{
public:
    void load(const QString &service, const QString &account, Loaded done) override;
    void save(const QString &service, const QString &account, const QString &token, Saved done) override;
    void remove(const QString &service, const QString &account, Removed done) override;
};
