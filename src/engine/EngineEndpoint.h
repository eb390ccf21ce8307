#pragma once

#include <QString>
#include <QUrl>

#include <array>
#include <optional>

// Where the traffic is simulated: in the in-process core, in the local engine process on this
// computer, or on the hosted live network. Never persisted.
class EngineEndpoint
{
public:
    enum Value { onDevice, thisMac, online };

    constexpr EngineEndpoint(Value value = onDevice) : m_value(value) {}
    constexpr operator Value() const { return m_value; }
    constexpr Value value() const { return m_value; }

    static constexpr std::array<Value, 3> all{onDevice, thisMac, online};

    QString id() const;     // "onDevice", "thisMac", "online"
    QString label() const;  // "In the app", "On this computer", "Online"
    QString symbol() const; // icon name: "desktopcomputer" or "globe"

    // The built-in hosted server address (wss, a host, no path).
    static QUrl hostedURL();
    // "localhost" or a loopback address: the only hosts plain ws/http may reach.
    static bool isLoopbackHost(const QString &host);
    // The "engineURL" setting's override, or none. Accepted: "wss" with a host, and "ws" only
    // towards this computer (localhost, 127.0.0.0/8, ::1), because the hello carries the
    // account token and the web API derives http from it. Schemes are case-sensitive.
    static std::optional<QUrl> overrideURL(const QString &engineURLSetting);
    // What the player is told about a set "engineURL" that overrideURL refuses; none when the
    // setting is empty or accepted.
    static std::optional<QString> refusedOverrideText(const QString &engineURLSetting);
    // The override when present, else the built-in address.
    static QUrl serverURL(const QString &engineURLSetting);

private:
    Value m_value;
};
