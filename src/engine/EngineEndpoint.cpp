/*
 * Works out which server address a session talks to, and gives each endpoint its id, label and
 * icon name. serverURL has overrideURL judge the setting's text and falls back to the built-in
 * address when it is refused. refusedOverrideText runs the same check, so the message shown agrees
 * with the address used.
 */
#include "engine/EngineEndpoint.h"

#include "protocol/ShownText.h"

#include <QHostAddress>

#ifndef QF_HOSTED_URL
// A build may define its own value; it has to be a string literal, because QStringLiteral takes it
// in hostedURL.
#define QF_HOSTED_URL "wss://live.quillfield.app"
#endif

bool EngineEndpoint::isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1StringView("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // QHostAddress parses numeric addresses and looks up no names, so a host name other than
    // localhost becomes a null address and counts as not loopback.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QString EngineEndpoint::id() const
{
    switch (m_value) {
    case onDevice: return QStringLiteral("onDevice");
    case thisMac: return QStringLiteral("thisMac");
    case online: return QStringLiteral("online");
    }
    return {};
}

QString EngineEndpoint::label() const
{
    switch (m_value) {
    case onDevice: return QStringLiteral("In the app");
    case thisMac: return QStringLiteral("On this computer");
    case online: return QStringLiteral("Online");
    }
    return {};
}

QString EngineEndpoint::symbol() const
{
    return m_value == online ? QStringLiteral("globe") : QStringLiteral("desktopcomputer");
}

QUrl EngineEndpoint::hostedURL()
{
    static const QUrl url(QStringLiteral(QF_HOSTED_URL));
    return url;
}

std::optional<QUrl> EngineEndpoint::overrideURL(const QString &engineURLSetting)
{
    // QUrl lower-cases the scheme, so the exact spelling is checked on the raw text.
    const bool secure = engineURLSetting.startsWith(QLatin1StringView("wss://"));
    const bool plain = engineURLSetting.startsWith(QLatin1StringView("ws://"));
    if (!secure && !plain)
        return std::nullopt;
    const QUrl url(engineURLSetting, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    // The hello carries the account token and the web API derives http from this address:
    // plain text only where it never leaves this computer.
    if (plain && !isLoopbackHost(url.host()))
        return std::nullopt;
    return url;
}

std::optional<QString> EngineEndpoint::refusedOverrideText(const QString &engineURLSetting)
{
    // An empty setting asks for no override, so there is nothing to tell the player.
    if (engineURLSetting.isEmpty() || overrideURL(engineURLSetting))
        return std::nullopt;
    return QStringLiteral("The \"engineURL\" setting (%1) isn't used: it must be a wss:// address, or a ws:// "
                          "address on this computer. The built-in server and the engine on this computer "
                          "are used instead.")
        .arg(ShownText::cut(engineURLSetting));
}

QUrl EngineEndpoint::serverURL(const QString &engineURLSetting)
{
    return overrideURL(engineURLSetting).value_or(hostedURL());
}
