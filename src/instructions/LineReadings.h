#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The typed lines handed to the core and not yet answered, for one typed line (the command
// line's or the dock's). The same line is read once at a time, so a second Return while it is
// read sends nothing; a line the core has not answered within `limitSec` is given up, so Return
// works again and the late answer is dropped.
class LineReadings
{
public:
    static constexpr double limitSec = 10.0;

    // Blanks and tabs (the Unicode space separators and U+0009) trimmed at both ends.
    static QString trim(const QString &text);
    // The typed text still holds the line that was read: only then may an answer empty it or
    // show its failure (the player may have typed something else meanwhile).
    static bool stillHolds(const QString &typed, const QString &line) { return trim(typed) == line; }
    // The callsign of each command the speech reader made (their JSON text: a list, or one
    // command); none when that is no command or a command names no aircraft.
    static std::optional<QStringList> commandCallsigns(const QString &commandsJson);
    // Why the speech reader's commands don't go out.
    static QString noAircraft();
    static QString notSentFor(const QString &callsign);
    // Why a line given up at the limit did not go out; Return sends it again.
    static QString tookTooLong();
    // Why a line that names another aircraft does not go to it.
    static QString noSuchAircraft(const QString &callsign);
    static QString notOnFrequency(const QString &callsign);
    static QString notAcceptedYet(const QString &callsign);
    static QString notTakenYet(const QString &callsign);
    // The check for a line typed in one aircraft's own line: every command is for `own`, or for
    // an aircraft `other` lets through (it answers none; else the text to show). None lets them
    // go; else the text to show.
    static std::optional<QString> refusal(const QString &commandsJson, const QString &own,
                                          const std::function<std::optional<QString>(const QString &callsign)> &other);

    // Starts reading `line` at `now`; none while the same line is being read.
    std::optional<quint64> start(const QString &line, double now);
    bool isReading(const QString &line, double now);
    // The reading still counts at `now`; one given up is forgotten.
    bool current(quint64 id, double now);
    // Where an answer for the reading stands: still counted, past the limit (then forgotten: the
    // answer is the one that tells), or long gone.
    enum class Standing { current, overdue, gone };
    Standing answer(quint64 id, double now);
    // The lines being read, oldest first.
    QStringList lines() const;
    void finish(quint64 id);
    qsizetype count() const { return m_readings.size(); }

private:
    struct Reading
    {
        quint64 id = 0;
        QString line;
        double since = 0;
    };
    void dropOverdue(double now);

    QList<Reading> m_readings;
    quint64 m_next = 0;
};
