#include "engine/Profile.h"

namespace {
Profile *&installed()
{
    static Profile *profile = nullptr;
    return profile;
}
} // namespace

Profile &Profile::shared()
{
    static Profile fallback;
    Profile *p = installed();
    return p ? *p : fallback;
}

void Profile::install(Profile *profile)
{
    installed() = profile;
}
