#pragma once

#include "instructions/LineReadings.h"
#include "protocol/AircraftState.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class EngineSession;
class ScopeInput;

// What Return does with the scope's typed line (ScopeInput::typed): the short answers to an
// offered hand-off ("a", "r") and "take", alone or after a callsign, a bare callsign that
// selects, an empty Return that ends the relief briefing, coordination lines for the session's
// landline reader, and instructions read by the core. One per scope input, so a line still being read finishes (and is sent)
// even after the command bar that took it has left the screen.
class CommandLine : public QObject
{
    Q_OBJECT
public:
    // The host's aircraft selection.
    struct Selection
    {
        // The selected aircraft's id, none when nothing is selected.
        std::function<std::optional<QString>()> selectedId;
        // Stores the given id (or none) as the selection.
        std::function<void(const std::optional<QString> &)> select;
    };

    // A line not answered within this many seconds is given up: Return can send it again and
    // its late answer is dropped.
    static constexpr double readingLimitSec = LineReadings::limitSec;

    static const QStringList &acceptWords();
    static const QStringList &rejectWords();

    // The command line of `input` (made on first use, owned by the input).
    static CommandLine *of(EngineSession *session, ScopeInput *input);

    // The selected aircraft in the latest snapshot.
    static std::optional<AircraftState> selectedAircraft(const EngineSession &session, const Selection &selection);
    // The placeholder of the line for the session and selection as they are now.
    static QString prompt(const EngineSession &session, const std::optional<AircraftState> &selected);
    // A typed line of the seat's own kind, for the prompts ("AAL1960 l180 a50" at a radar seat).
    static QString exampleLine(const EngineSession &session);
    // The seat's commands as typed, a few (`all` false) or the usual set.
    static QString seatCommands(const EngineSession &session, bool all);

    // A short answer to an offered hand-off or an inherited aircraft: the aircraft it is for
    // and the coordination message it sends.
    struct ShortAnswer
    {
        AircraftState aircraft;
        QJsonObject payload;
    };
    // "a", "r" or "take" alone for `current`, or after the callsign of any aircraft; none when
    // the line is no such answer or the aircraft can't take it now.
    static std::optional<ShortAnswer> shortAnswer(const EngineSession &session, const QString &line,
                                                  const std::optional<AircraftState> &current);

    // Return in the line.
    void submit(const Selection &selection);
    // Sends the short answer the typed line is (see shortAnswer) and empties the line; false,
    // with nothing done, when the line is no short answer. Also for the dock's own line.
    bool answer(const QString &typed, const std::optional<AircraftState> &current, const Selection &selection);
    // Lines handed to the core and not yet answered.
    qsizetype readingCount() const { return m_readings.size(); }
    // The line (trimmed) is being read, for whichever aircraft.
    bool readsLine(const QString &line) const;
    // Return is selecting the aircraft the line names; its line is read next.
    bool selecting() const { return m_selecting; }
    // A line read elsewhere (a dock since closed) failed: shown as this line's failures are,
    // while the line still holds it.
    void tellFailure(const QString &line, const QString &message) { lineFailed(line, message); }

signals:
    // What the error line shows after a line was acted on (none) or failed (the text). A line
    // that failed is back in the input, to be corrected or typed over.
    void errorShown(const std::optional<QString> &error);

private:
    CommandLine(EngineSession *session, ScopeInput *input);

    // A line handed to the core, from Return until its answer.
    struct Reading
    {
        quint64 id = 0;
        QString line;
        double since = 0;
        Selection selection;
        std::optional<QString> selectedAtReturn;
        // The aircraft the line was entered for: the one its first word names, else the
        // selection at Return.
        std::optional<QString> subjectId;
        std::optional<QString> subjectCallsign;
        // The first word named it: the answer goes to it whatever is selected later.
        bool named = false;
        // The same line was entered again (for another aircraft) while this one was read.
        bool enteredAgain = false;
    };
    // Where a reading stands when its answer comes in.
    enum class Standing { current, gone, timedOut, selectionLost };

    // The line was acted on: it empties, unless the player has typed something else since.
    void lineDone(const QString &line);
    void lineFailed(const QString &line, const QString &message);
    void showFailure(const QString &message);
    void clearFailure();
    // The line went out as the numbered message `seq` (when the session took that number); the
    // engine may still refuse it.
    void awaitVerdict(qint64 seq, const QString &line);
    void verdict(qint64 seq, bool ok, const QString &reason);

    void startReading(const QString &line, const std::optional<AircraftState> &named,
                      const std::optional<AircraftState> &current, const Selection &selection);
    void readInstruction(quint64 id, const QString &line, const AircraftState &aircraft);
    void readSpoken(quint64 id, const QString &line, const std::optional<AircraftState> &subject,
                    const QSet<QString> &allowed, bool orNamedInLine);
    void readSpokenWith(quint64 id, const QString &line, const std::optional<AircraftState> &subject,
                        const QSet<QString> &allowed, bool orNamedInLine, const QHash<QString, QString> &spoken);
    // Whether the answer still goes out: in time, and (for a line that relied on the
    // selection) the selection is what it was at Return, or the line was entered again since.
    Standing standing(quint64 id) const;
    // The answer may not go out: the reading ends, and the line says why (a timed-out or
    // unselected line), or nothing (the command line is going).
    std::optional<QString> notSent(quint64 id, Standing standing);
    void finishReading(quint64 id);
    // The same line for the same aircraft is being read.
    bool isReading(const QString &line, const std::optional<QString> &subjectId);

    QPointer<EngineSession> m_session;
    bool m_selecting = false;
    ScopeInput *m_input;
    QList<Reading> m_readings;
    quint64 m_nextReading = 0;
    // Lines sent and not yet answered by the engine, by the sequence number they went out with.
    QHash<qint64, QString> m_sent;
    // While a failure shows: the first sequence number after it.
    std::optional<qint64> m_failedBefore;
    QStringList m_heldSectors;
};
