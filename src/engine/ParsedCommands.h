#pragma once

#include "engine/CoreRuntime.h"

#include <QString>

#include <expected>

// The answer of the core's instruction readers ("parseCommand", "parseVoice"): an object with
// "ok", "commands" and "error".
struct ParsedCommands
{
    static QString couldNotRead() { return QStringLiteral("Couldn't read that."); }
    // The player's seat changed while the core read the line: what it made of it is not sent.
    static QString positionChanged() { return QStringLiteral("Your position changed \u2014 nothing was sent."); }
    // A line read for one aircraft that names another.
    static QString forAnother(const QString &named, const QString &own)
    {
        return QStringLiteral("Not sent: that line is for %1, not %2.").arg(named, own);
    }

    // The JSON text of "commands" to send (as the core wrote them; "[]" when they are no
    // array or object), or the text to show: the core's "error", else "Couldn't read that.".
    static std::expected<QString, QString> read(const CoreAnswer &answer);
};
