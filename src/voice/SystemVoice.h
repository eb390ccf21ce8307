#pragma once

#include <QList>
#include <QString>

#include <optional>

// One installed synthesizer voice as the voice list reports it.
struct SystemVoice
{
    QString identifier; // what the synthesizer is asked for, e.g. "en-us+m3"
    QString language;   // e.g. "en-us"
    bool enhanced = false;
    bool novelty = false;

    bool operator==(const SystemVoice &) const = default;
};

// The installed voices; the real list comes from the synthesizer, tests fill their own.
class SystemVoiceList
{
public:
    virtual ~SystemVoiceList() = default;
    virtual QList<SystemVoice> voices() const = 0;
    // The synthesizer's own voice for a language ("en-US"), if any.
    virtual std::optional<SystemVoice> voiceFor(const QString &language) const = 0;
};
