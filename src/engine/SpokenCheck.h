#pragma once

#include "engine/CoreRuntime.h"
#include "protocol/AircraftState.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Whether a line heard over Hold to Talk may go out as the instructions the core read from
// it. A recognizer picks the nearest thing its grammar allows, so a misheard line still reads
// as a valid instruction: the line goes out only when its readings agree, it names an aircraft
// on the frequency and says nothing a controller never says. Lines refused here were not heard
// well enough and are shown with "Say again"; what the seat may give and the aircraft can fly
// is the world's rule, refused in its words as a typed line is. Either way the line waits in the
// command line to be put right.
struct SpokenCheck
{
    // Below this the recognizer itself doubts its reading.
    static constexpr double leastConfidence = 0.5;

    // Another reading the recognizer made of the same audio, and what the core read from it
    // (none when it read no instruction).
    struct Reading
    {
        QString heard;
        std::optional<QString> commandsJson;
    };

    struct Line
    {
        QString heard;                       // the recognizer's words
        std::optional<double> confidence;    // 0…1; none when the recognizer can't say
        QStringList callsignForms;           // the spoken callsigns the recognizer was given
        QString commandsJson;                // what the core read, as it would be sent
        QList<AircraftState> onFrequency;    // the aircraft the player may address
        QList<Reading> otherReadings;        // the line heard otherwise; each must send the same
    };

    // What becomes of a heard line: the commands to send, or the reason it isn't sent.
    struct Decision
    {
        CoreAnswer answer;                   // the core's reading of the line
        std::optional<QString> commandsJson; // to send
        QString reason;                      // why not: the core's words, or the checks' reason
        bool refusedByCheck = false;         // the checks above refused it (shown with "Say again")
    };
    // The one road from a heard line to a decision, for the game and the benchmark alike: the
    // core reads the line and each other reading in `contextJson` (the game's voice context),
    // then the checks run. `done` runs on `receiver`'s thread while it lives.
    static void decide(CoreRuntime &core, const QObject *receiver, const QString &contextJson, Line line,
                       const QStringList &readings, std::function<void(Decision)> done);

    // The reason the line is not sent, or none when it may go.
    static std::optional<QString> refusal(const Line &line);

    // "Say again" with the reason, as the bubble shows it.
    static QString sayAgain(const QString &reason);

    // The heard line starts with (or holds) one of the callsign forms, in any of its spoken
    // variants ("niner", digits one by one, or in groups).
    static bool namesCallsign(const QString &heard, const QStringList &callsignForms);

    // The words of a line with each run of number words as one digit string ("delta eighty
    // eight" and "delta eight eight" both give "delta 88").
    static QStringList normalizedWords(const QString &text);

    // The number of a run of spoken number words ("one niner six zero", "nineteen sixty",
    // "three forty one", "two hundred") as digits; none when the words are not a number.
    static std::optional<QString> digitsOf(const QStringList &words);
};
