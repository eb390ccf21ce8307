#pragma once

#include "engine/CoreRuntime.h"

#include <QTest>

// Calls the core and spins the main loop until the answer is in; a time-out answers nothing and
// says which call went unanswered.
inline CoreAnswer askCore(CoreRuntime &core, const QString &method, const CoreArgs &args = {}, int timeoutMs = 20000)
{
    bool answered = false;
    CoreAnswer result;
    core.call(method, args, [&](CoreAnswer a) {
        answered = true;
        result = std::move(a);
    });
    if (!QTest::qWaitFor([&] { return answered; }, timeoutMs))
        qWarning("no answer to %s", qPrintable(method));
    return result;
}
