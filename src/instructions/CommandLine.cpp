#include "instructions/CommandLine.h"

#include "engine/EngineSession.h"
#include "instructions/DockHandOff.h"
#include "instructions/InstructionRules.h"
#include "protocol/JsonText.h"
#include "radar/ScopeInput.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QScopedValueRollback>
#include <QRegularExpression>

#include <algorithm>

Q_LOGGING_CATEGORY(lcCommandLine, "quillfield.commandline")

namespace {

// What a dropped answer hands back to the session instead of sending; never shown.
const QString kStale = QStringLiteral("stale");

QStringList wordsOf(const QString &line)
{
    return line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The line's words, lower-cased, between single blanks: " american nineteen sixty ".
QString spokenWords(const QString &text)
{
    static const QRegularExpression separators(QStringLiteral("[^\\p{L}\\p{N}]+"));
    return QLatin1Char(' ') + text.toLower().split(separators, Qt::SkipEmptyParts).join(QLatin1Char(' ')) + QLatin1Char(' ');
}

// The line names the aircraft: a word of it is the callsign, the callsign split in two
// ("AAL 1960"), the number the callsign ends with ("american 1960"), or the callsign as it is
// spoken (`spoken`, the core's "spokenCallsigns" form: "american nineteen sixty").
bool lineNames(const QString &line, const QString &callsign, const QString &spoken)
{
    static const QRegularExpression separators(QStringLiteral("[^\\p{L}\\p{N}]+"));
    static const QRegularExpression digits(QStringLiteral("^\\p{Nd}+$"));
    const QString wanted = callsign.toUpper();
    const QStringList words = line.toUpper().split(separators, Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString &w = words.at(i);
        if (w == wanted || (i + 1 < words.size() && w + words.at(i + 1) == wanted))
            return true;
        if (digits.match(w).hasMatch() && wanted.size() > w.size() && wanted.endsWith(w)
            && !wanted.at(wanted.size() - w.size() - 1).isDigit())
            return true;
    }
    const QString form = spokenWords(spoken);
    return form.size() > 2 && spokenWords(line).contains(form);
}

} // namespace

const QStringList &CommandLine::acceptWords()
{
    static const QStringList words{QStringLiteral("a"), QStringLiteral("acc"), QStringLiteral("accept")};
    return words;
}

const QStringList &CommandLine::rejectWords()
{
    static const QStringList words{QStringLiteral("r"), QStringLiteral("rej"), QStringLiteral("reject"),
                                   QStringLiteral("unable")};
    return words;
}

CommandLine::CommandLine(EngineSession *session, ScopeInput *input)
    : QObject(input), m_session(session), m_input(input)
{
    if (!session)
        return;
    connect(session, &EngineSession::commandAnswered, this, &CommandLine::verdict);
    // A message belongs to its seat: another position starts without the last one's.
    m_heldSectors = session->mySectorIds();
    connect(session, &EngineSession::mySectorIdsChanged, this, [this] {
        if (!m_session || m_session->mySectorIds() == m_heldSectors)
            return;
        m_heldSectors = m_session->mySectorIds();
        clearFailure();
    });
}

void CommandLine::showFailure(const QString &message)
{
    // Instructions numbered from here on are the lines after this one.
    m_failedBefore = m_session ? m_session->nextSeq() : 0;
    emit errorShown(message);
}

void CommandLine::clearFailure()
{
    m_failedBefore.reset();
    emit errorShown(std::nullopt);
}

CommandLine *CommandLine::of(EngineSession *session, ScopeInput *input)
{
    for (CommandLine *line : input->findChildren<CommandLine *>(Qt::FindDirectChildrenOnly)) {
        if (line->m_session == session)
            return line;
    }
    return new CommandLine(session, input);
}

std::optional<AircraftState> CommandLine::selectedAircraft(const EngineSession &session, const Selection &selection)
{
    const auto id = selection.selectedId ? selection.selectedId() : std::nullopt;
    if (!id)
        return std::nullopt;
    for (const AircraftState &a : session.aircraft()) {
        if (a.id == *id)
            return a;
    }
    return std::nullopt;
}

QString CommandLine::prompt(const EngineSession &session, const std::optional<AircraftState> &selected)
{
    if (session.reliefSecondsLeft() > 0)
        return QStringLiteral("Return when you have the position · Tab through your traffic · or a callsign and instruction");
    if (selected) {
        if (InstructionRules::offeredToMe(session, *selected))
            return selected->callsign + QStringLiteral(": a to accept · r to reject · or a callsign and instruction");
        if (session.isMine(*selected) && !selected->inheritedBy.isEmpty())
            return selected->callsign + QStringLiteral(": take to work it now · or a callsign and instruction");
    }
    return QStringLiteral("Callsign and instruction: ") + exampleLine(session)
        + QStringLiteral(" · Tab for your traffic · hold Space to talk");
}

QString CommandLine::exampleLine(const EngineSession &session)
{
    return QStringLiteral("AAL1960 ") + seatCommands(session, false);
}

QString CommandLine::seatCommands(const EngineSession &session, bool all)
{
    // The examples name runways of the seat's own field, as the header lists them in use
    // (landing ones first): one taken off from to taxi to, one landed on to cross.
    const auto seat = session.seatField();
    QStringList runways;
    if (seat) {
        static const QRegularExpression runway(QStringLiteral("^(0[1-9]|[12][0-9]|3[0-6])[LCR]?$"));
        const auto wx = session.airportWx().constFind(seat->first);
        if (wx != session.airportWx().cend())
            for (const QString &part : wx->runwaysInUse.split(QLatin1Char('/')))
                if (runway.match(part.trimmed()).hasMatch())
                    runways.append(part.trimmed());
    }
    const QString taxiTo = runways.isEmpty() ? QStringLiteral("24L") : runways.at(runways.size() / 2);
    const QString landOn = runways.isEmpty() ? QStringLiteral("24R") : runways.first();

    // The field seats' own commands: a ground or tower seat has nothing to turn or climb.
    if (seat && seat->second == SeatKind::ground)
        return all ? QStringLiteral("push / taxi %1 / hold / continue / x%2 / ho").arg(taxiTo, landOn)
                   : QStringLiteral("taxi %1 / hold / continue").arg(taxiTo);
    if (seat && seat->second == SeatKind::tower)
        return all ? QStringLiteral("luaw / cto / ctl / rel / x%1 / ho").arg(landOn) : QStringLiteral("luaw / cto / ctl");
    return all ? QStringLiteral("l180 a50 s210 dSLI c%1 ho").arg(landOn) : QStringLiteral("l180 a50");
}

void CommandLine::lineDone(const QString &line)
{
    if (LineReadings::stillHolds(m_input->typed(), line))
        m_input->setTyped(QString());
    clearFailure();
}

void CommandLine::lineFailed(const QString &line, const QString &message)
{
    // A failure of a line the player has since replaced would stand under the wrong text.
    if (LineReadings::stillHolds(m_input->typed(), line))
        showFailure(message);
}

void CommandLine::awaitVerdict(qint64 seq, const QString &line)
{
    // Nothing went out when the session's counter hasn't moved past the number.
    if (m_session && m_session->nextSeq() > seq)
        m_sent.insert(seq, line);
}

void CommandLine::verdict(qint64 seq, bool ok, const QString &reason)
{
    // Any later instruction that went through (typed, spoken, from the dock) makes the
    // message of a failed line old news.
    if (ok && m_failedBefore && seq >= *m_failedBefore)
        clearFailure();
    const auto it = m_sent.constFind(seq);
    if (it == m_sent.cend())
        return;
    const QString line = it.value();
    m_sent.erase(it);
    // A refused line comes back to be mended, selected so that typing replaces it, with the
    // reason under it; unless the player has started another line, and the reason then stays
    // on the scope's notice line.
    if (ok || !LineReadings::trim(m_input->typed()).isEmpty())
        return;
    if (m_session && m_session->lastMessage() == reason)
        m_session->setLastMessage(std::nullopt);
    m_input->setTyped(line);
    showFailure(reason.isEmpty() ? QStringLiteral("Couldn't read that.") : reason);
}

void CommandLine::submit(const Selection &selection)
{
    if (!m_session)
        return;
    EngineSession &session = *m_session;
    const QString line = LineReadings::trim(m_input->typed());

    if (line.isEmpty()) {
        // "I have the position": ends the relief briefing at once.
        if (session.reliefSecondsLeft() > 0)
            DockHandOff::haveThePosition(session);
        return;
    }

    const QStringList words = wordsOf(line);
    const std::optional<AircraftState> current = selectedAircraft(session, selection);

    if (answer(line, current, selection))
        return;

    const std::optional<AircraftState> named = InstructionRules::resolveCallsign(words.first(), session);
    // The same line once per aircraft: a second Return while the core still reads it for
    // the same aircraft sends nothing more.
    const std::optional<AircraftState> &subject = named ? named : current;
    if (isReading(line, subject ? std::optional(subject->id) : std::nullopt))
        return;
    if (named) {
        if (selection.select) {
            const QScopedValueRollback<bool> selecting(m_selecting, true);
            selection.select(named->id);
        }
        if (words.size() == 1) {
            m_input->setTyped(QString());
            clearFailure();
            return;
        }
    }
    startReading(line, named, current, selection);
}

std::optional<CommandLine::ShortAnswer> CommandLine::shortAnswer(const EngineSession &session, const QString &line,
                                                                  const std::optional<AircraftState> &current)
{
    // "a", "r" or "take" alone for the current aircraft, or after the callsign of any.
    const QStringList words = wordsOf(LineReadings::trim(line));
    std::optional<AircraftState> answered;
    if (current && words.size() == 1)
        answered = current;
    else if (words.size() == 2)
        answered = InstructionRules::resolveCallsign(words.first(), session);
    if (!answered)
        return std::nullopt;
    const QString w = words.last().toLower();
    if (InstructionRules::offeredToMe(session, *answered)) {
        if (acceptWords().contains(w))
            return ShortAnswer{*answered, QJsonObject{{QStringLiteral("acceptHandoff"), answered->callsign}}};
        if (rejectWords().contains(w))
            return ShortAnswer{*answered, QJsonObject{{QStringLiteral("rejectHandoff"), answered->callsign}}};
    }
    if (session.isMine(*answered) && !answered->inheritedBy.isEmpty() && w == QLatin1String("take"))
        return ShortAnswer{*answered, QJsonObject{{QStringLiteral("takeAircraft"), answered->callsign}}};
    return std::nullopt;
}

bool CommandLine::answer(const QString &typed, const std::optional<AircraftState> &current, const Selection &selection)
{
    if (!m_session)
        return false;
    EngineSession &session = *m_session;
    const QString line = LineReadings::trim(typed);
    const std::optional<ShortAnswer> found = shortAnswer(session, line, current);
    if (!found)
        return false;
    if (isReading(line, found->aircraft.id))
        return true;
    if (found->aircraft.id != (current ? std::optional(current->id) : std::nullopt) && selection.select) {
        const QScopedValueRollback<bool> selecting(m_selecting, true);
        selection.select(found->aircraft.id);
    }
    const qint64 seq = session.nextSeq();
    session.sendCoordinate(found->payload);
    awaitVerdict(seq, line);
    m_input->setTyped(QString());
    clearFailure();
    return true;
}

bool CommandLine::readsLine(const QString &line) const
{
    if (!m_session)
        return false;
    const double now = m_session->wallNow();
    return std::any_of(m_readings.cbegin(), m_readings.cend(),
                       [&](const Reading &r) { return r.line == line && now - r.since < readingLimitSec; });
}

bool CommandLine::isReading(const QString &line, const std::optional<QString> &subjectId)
{
    const double now = m_session->wallNow();
    // Lines the core never answered are given up, so they can be sent again.
    m_readings.removeIf([now](const Reading &r) { return now - r.since >= readingLimitSec; });
    return std::any_of(m_readings.cbegin(), m_readings.cend(),
                       [&](const Reading &r) { return r.line == line && r.subjectId == subjectId; });
}

CommandLine::Standing CommandLine::standing(quint64 id) const
{
    const auto it = std::find_if(m_readings.cbegin(), m_readings.cend(), [id](const Reading &r) { return r.id == id; });
    if (it == m_readings.cend() || !m_session)
        return Standing::gone;
    if (m_session->wallNow() - it->since >= readingLimitSec)
        return Standing::timedOut;
    if (it->named || it->enteredAgain)
        return Standing::current;
    const auto selectedNow = it->selection.selectedId ? it->selection.selectedId() : std::nullopt;
    return selectedNow == it->selectedAtReturn ? Standing::current : Standing::selectionLost;
}

std::optional<QString> CommandLine::notSent(quint64 id, Standing standing)
{
    const auto it = std::find_if(m_readings.cbegin(), m_readings.cend(), [id](const Reading &r) { return r.id == id; });
    if (it == m_readings.cend())
        return kStale;
    const Reading reading = *it;
    finishReading(id);
    QString message;
    if (standing == Standing::timedOut)
        message = QStringLiteral("Not sent: the line took too long to read. Press Return to send it again.");
    else if (standing == Standing::selectionLost && reading.subjectCallsign)
        message = QStringLiteral("Not sent: %1 is no longer selected.").arg(*reading.subjectCallsign);
    else if (standing == Standing::selectionLost)
        message = QStringLiteral("Not sent: the selection changed while the line was read.");
    else
        return kStale;
    qCDebug(lcCommandLine) << "not sending the late answer for" << reading.line << ":" << message;
    lineFailed(reading.line, message);
    return message;
}

void CommandLine::finishReading(quint64 id)
{
    m_readings.removeIf([id](const Reading &r) { return r.id == id; });
}

void CommandLine::startReading(const QString &line, const std::optional<AircraftState> &named,
                               const std::optional<AircraftState> &current, const Selection &selection)
{
    const quint64 id = ++m_nextReading;
    // The selection as it stands after a named aircraft was selected.
    const auto selectedId = selection.selectedId ? selection.selectedId() : std::nullopt;
    const std::optional<AircraftState> subject = named ? named : current;
    // The line entered again for another aircraft: the earlier Return was meant too.
    for (Reading &r : m_readings) {
        if (r.line == line)
            r.enteredAgain = true;
    }
    Reading reading{id, line, m_session->wallNow(), selection, selectedId, {}, {}, named.has_value()};
    if (subject) {
        reading.subjectId = subject->id;
        reading.subjectCallsign = subject->callsign;
    }
    m_readings.append(reading);

    // Coordination first: replies to a neighbour's request, landline calls, release requests.
    QPointer<CommandLine> self(this);
    m_session->classifyTypedLine(line, subject, [self, id, line, named, current](EngineSession::TypedLineResult result) {
        if (!self)
            return;
        if (result.handled) {
            // Coordination went out (or failed) whichever aircraft is selected now.
            self->finishReading(id);
            if (result.message)
                self->lineFailed(line, *result.message);
            else
                self->lineDone(line);
            return;
        }
        const Standing standing = self->standing(id);
        if (standing == Standing::gone || standing == Standing::timedOut) {
            self->notSent(id, standing);
            return;
        }
        if (named) {
            if (InstructionRules::canInstruct(*self->m_session, *named))
                self->readInstruction(id, line, *named);
            else
                self->readSpoken(id, line, named, {named->callsign.toUpper()}, false);
            return;
        }
        // Whether the selection still holds is asked once the reader has said whom the line is for.
        QSet<QString> allowed;
        if (current)
            allowed.insert(current->callsign.toUpper());
        self->readSpoken(id, line, current, allowed, true);
    });
}

void CommandLine::readInstruction(quint64 id, const QString &line, const AircraftState &aircraft)
{
    const QString rest = wordsOf(line).mid(1).join(QLatin1Char(' '));
    QPointer<CommandLine> self(this);
    m_session->previewCommand(rest, aircraft, [self, id, line, aircraft](EngineSession::Preview preview) {
        if (!self)
            return;
        if (const Standing standing = self->standing(id); standing != Standing::current) {
            self->notSent(id, standing);
            return;
        }
        if (preview) {
            self->finishReading(id);
            const qint64 seq = self->m_session->nextSeq();
            self->m_session->sendInstruction(*preview, aircraft);
            self->awaitVerdict(seq, line);
            self->lineDone(line);
            return;
        }
        // The command parser's failure is never shown: the speech reader gets its turn.
        self->readSpoken(id, line, aircraft, {aircraft.callsign.toUpper()}, false);
    });
}

void CommandLine::readSpoken(quint64 id, const QString &line, const std::optional<AircraftState> &subject,
                             const QSet<QString> &allowed, bool orNamedInLine)
{
    if (!orNamedInLine) {
        readSpokenWith(id, line, subject, allowed, false, {});
        return;
    }
    // The line may name its aircraft in words: the spoken callsigns of the aircraft the
    // reader chooses from, to tell whether the line names the one it chose.
    QStringList callsigns;
    for (const AircraftState &a : m_session->talkCandidates(subject))
        callsigns.append(a.callsign);
    QPointer<CommandLine> self(this);
    m_session->core().callAsync(CoreCall::spokenCallsigns, {jsonText(QJsonArray::fromStringList(callsigns))}, this,
                                [self, id, line, subject, allowed, callsigns](CoreAnswer answer) {
                                    if (!self)
                                        return;
                                    QHash<QString, QString> spoken;
                                    const QJsonArray forms = QJsonDocument::fromJson(answer.value_or(QString()).toUtf8()).array();
                                    if (forms.size() == callsigns.size()) {
                                        for (qsizetype i = 0; i < callsigns.size(); ++i)
                                            spoken.insert(callsigns.at(i).toUpper(), forms.at(i).toString());
                                    }
                                    self->readSpokenWith(id, line, subject, allowed, true, spoken);
                                });
}

void CommandLine::readSpokenWith(quint64 id, const QString &line, const std::optional<AircraftState> &subject,
                                 const QSet<QString> &allowed, bool orNamedInLine, const QHash<QString, QString> &spoken)
{
    QPointer<CommandLine> self(this);
    // Runs when the core's commands are in, before they are sent: each goes to an aircraft
    // the line names, or to the one selected at Return while it still is.
    auto check = [self, id, line, allowed, orNamedInLine, spoken](const QString &commandsJson) -> std::optional<QString> {
        if (!self)
            return kStale;
        const Standing standing = self->standing(id);
        if (standing == Standing::gone || standing == Standing::timedOut)
            return self->notSent(id, standing);
        const auto callsigns = LineReadings::commandCallsigns(commandsJson);
        if (!callsigns)
            return LineReadings::noAircraft();
        bool reliesOnSelection = false;
        for (const QString &callsign : *callsigns) {
            const QString upper = callsign.toUpper();
            if (orNamedInLine && lineNames(line, callsign, spoken.value(upper)))
                continue;
            if (!allowed.contains(upper))
                return LineReadings::notSentFor(callsign);
            reliesOnSelection = reliesOnSelection || orNamedInLine;
        }
        if (reliesOnSelection && standing == Standing::selectionLost)
            return self->notSent(id, standing);
        return std::nullopt;
    };
    m_session->parseSpoken(
        line, subject,
        [self, id, line](std::optional<QString> message) {
            if (!self)
                return;
            const Standing standing = self->standing(id);
            if (standing == Standing::gone)
                return;
            if (standing == Standing::timedOut) {
                self->notSent(id, standing);
                return;
            }
            self->finishReading(id);
            if (message) {
                self->lineFailed(line, *message);
                return;
            }
            // Sent just now, with the session's last number.
            self->awaitVerdict(self->m_session->nextSeq() - 1, line);
            self->lineDone(line);
        },
        check);
}
