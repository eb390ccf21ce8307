#pragma once

#include "engine/WebTransport.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// "Check for Updates…": asks the web API which version is current and says what it found. A
// Debian install is updated by its package manager, so nothing is downloaded or run here; at
// most an https download page opens in the browser. Checks only when the player asks.
class AppUpdater : public QObject
{
    Q_OBJECT
public:
    // What a check found.
    struct Outcome
    {
        enum class Kind { newer, current, failed };
        Kind kind = Kind::failed;
        QString version; // newer: the version on offer
        QString notes;   // newer: shown as plain text
        std::optional<QUrl> url; // newer: the https download page, when it gave one
    };

    struct Parts
    {
        WebTransport::Send transport;  // default: the network
        std::function<QUrl()> base;    // default: the web base of the settings
        // Shows the outcome; default: the update dialog.
        std::function<void(const Outcome &)> present;
    };

    explicit AppUpdater(Parts parts, QObject *parent = nullptr);
    static AppUpdater &shared();

    // False while a check runs.
    bool canCheck() const { return !m_checking; }
    void checkForUpdates();

    // The feed's answer against the running version.
    static Outcome read(const WebAnswer &answer, const QString &runningVersion);

    static QString text(const Outcome &outcome);

signals:
    void canCheckChanged(bool canCheck);

private:
    Parts m_parts;
    bool m_checking = false;
};
