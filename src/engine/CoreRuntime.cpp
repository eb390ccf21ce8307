/*
 * Adds conveniences on top of call(): completions tied to an object's lifetime, calls without a
 * completion, and log lines with known tokens blanked out. noteSecrets collects the tokens that
 * redacted() later replaces.
 */
#include "engine/CoreRuntime.h"

#include <QObject>

Q_LOGGING_CATEGORY(lcCore, "quillfield.core")

void CoreRuntime::callAsync(const QString &method, const CoreArgs &args, const QObject *context, CoreCompletion done)
{
    QPointer<const QObject> guard(context);
    // A QPointer is null both for no context and for a destroyed one; this flag tells them apart,
    // so calls without a context still get their answer.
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

void CoreRuntime::writeLogLine(const QString &line)
{
    qCInfo(lcCore).noquote() << QStringLiteral("[core] ") + line;
}

void CoreRuntime::noteSecrets(const QString &method, const CoreArgs &args)
{
    if (method != CoreCall::hello || args.size() < 2)
        return;
    const auto *token = std::get_if<QString>(&args.at(1));
    // A very short token would also match inside ordinary words and blot out the log, so under
    // four characters it is not recorded.
    if (!token || token->size() < 4 || m_secrets.contains(*token))
        return;
    m_secrets.append(*token);
    // A sign-out and a new sign-in leave the old token behind; keep only the last few.
    while (m_secrets.size() > 4)
        m_secrets.removeFirst();
}

QString CoreRuntime::redacted(QString line) const
{
    for (const QString &secret : m_secrets)
        line.replace(secret, QStringLiteral("[redacted]"));
    return line;
}

void CoreRuntime::deliverLog(const QString &line)
{
    if (onLog)
        onLog(redacted(line));
}
