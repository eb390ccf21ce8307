#include "engine/CoreRuntime.h"

#include <QObject>

void CoreRuntime::callAsync(const QString &method, const CoreArgs &args, const QObject *context, CoreCompletion done)
{
    QPointer<const QObject> guard(context);
    const bool guarded = context != nullptr;
    call(method, args, [guard, guarded, done = std::move(done)](CoreAnswer answer) {
        if (guarded && !guard)
            return;
        if (done)
            done(std::move(answer));
    });
}

void CoreRuntime::post(const QString &method, const CoreArgs &args)
{
    call(method, args, {});
}
