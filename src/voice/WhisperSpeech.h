#pragma once

#include <QList>
#include <QString>

#include <functional>

// The on-device recognizer's text handling: the prompt it is primed with and the clean-up of
// what it hears (tags, stock phrases and filler dropped, split numbers joined, spelled
// letters parted from the word before them).
class WhisperSpeech
{
public:
    // Shorter clips aren't worth transcribing.
    static constexpr qint64 minDurationMs = 600;
    static constexpr qsizetype promptTokenLimit = 220;

    static QString clean(const QString &transcript);
    // The prompt's tokens: " " + prompt encoded, special tokens (ids from `firstSpecial`
    // on) dropped, then the first 220.
    static QList<int> promptTokens(const QString &prompt, const std::function<QList<int>(const QString &)> &encode,
                                   int firstSpecial);
    static bool longEnough(qint64 durationMs) { return durationMs >= minDurationMs; }
};
