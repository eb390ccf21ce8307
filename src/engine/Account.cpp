/*
 * Holds the process-wide choice of premium account and the wording for an expired sign-in.
 */
#include "engine/Account.h"

#include "engine/EngineEndpoint.h"

namespace {
Account *&installedPremium()
{
    static Account *account = nullptr;
    return account;
}
} // namespace

Account &Account::premiumShared()
{
    Account *installed = installedPremium();
    if (installed)
        return *installed;
    // Built on the first call that finds nothing installed, then kept; installing null later
    // brings this same object back.
    static Account fallback(EngineEndpoint::hostedURL(), Purpose::premium);
    return fallback;
}

void Account::installPremium(Account *account)
{
    installedPremium() = account;
}

QString Account::expiryText(Purpose purpose)
{
    return purpose == Purpose::online
               ? QStringLiteral("Your sign-in has expired. Sign in again to take a position.")
               : QStringLiteral("Your sign-in has expired. Please sign in again.");
}
