#include "account/TokenStore.h"

#include "account/KeychainTokenStore.h"
#include "account/MemoryTokenStore.h"

#include <QtGlobal>

QString TokenStore::service(Account::Purpose purpose)
{
    return purpose == Account::Purpose::online ? QStringLiteral("Quillfield.session")
                                               : QStringLiteral("Quillfield.premium");
}

QString TokenStore::keychainAccount(const QUrl &webBase)
{
    if (webBase.host().isEmpty())
        return webBase.toString(QUrl::FullyEncoded);
    if (webBase.port() >= 0)
        return webBase.host() + QLatin1Char(':') + QString::number(webBase.port());
    return webBase.host();
}

TokenStore &TokenStore::shared()
{
    static MemoryTokenStore memory;
    static KeychainTokenStore keychain;
    static TokenStore &store = qEnvironmentVariableIsSet("QF_TEST") ? static_cast<TokenStore &>(memory)
                                                                     : static_cast<TokenStore &>(keychain);
    return store;
}
