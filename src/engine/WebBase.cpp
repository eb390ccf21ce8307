/*
 * Turns the engine's address into the base for web requests and builds request addresses on it.
 * `fromSettings` resolves the stored override through `EngineEndpoint` and hands it to `httpBase`;
 * `join` then adds a path to the result.
 */
#include "engine/WebBase.h"

#include "engine/EngineEndpoint.h"
#include "engine/SettingsStore.h"

#include <QCoreApplication>

QUrl WebBase::httpBase(const QUrl &engineURL)
{
    // Starting from a copy keeps the engine's host and port.
    QUrl base = engineURL;
    // Plain http only where it never leaves this computer.
    const bool plain = engineURL.scheme() == QLatin1StringView("ws") && EngineEndpoint::isLoopbackHost(engineURL.host());
    base.setScheme(plain ? QStringLiteral("http") : QStringLiteral("https"));
    base.setUserInfo(QString());
    base.setPath(QString());
    base.setQuery(QString());
    base.setFragment(QString());
    if (!base.isValid())
        return engineURL;
    return base;
}

QUrl WebBase::fromSettings(const SettingsStore &store)
{
    return httpBase(EngineEndpoint::serverURL(store.stringValue(QStringLiteral("engineURL"))));
}

QUrl WebBase::join(const QUrl &base, const QString &path)
{
    QUrl url = base;
    QString joined = base.path();
    // Exactly one slash is added when needed: "a/b" on a base with an empty path gives "/a/b".
    if (!joined.endsWith(QLatin1Char('/')))
        joined += QLatin1Char('/');
    url.setPath(joined + path);
    return url;
}

QString WebBase::clientTag()
{
    const QString version = QCoreApplication::applicationVersion();
    return QStringLiteral("mac/") + (version.isEmpty() ? QStringLiteral("dev") : version);
}
