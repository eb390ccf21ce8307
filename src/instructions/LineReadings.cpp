/*
 * Keeps track of typed lines that wait for an answer, and words the refusals shown when a line's
 * commands can't go out. start gives a line an id and a start time; the reply is judged by answer
 * or current with that id, and finish removes the reading. No timer runs here: time comes in as
 * `now`, in seconds, and an overdue reading leaves the list only when a later call looks. refusal
 * works apart from that list, on the callsigns commandCallsigns takes from a reply.
 */
#include "instructions/LineReadings.h"

#include "engine/ParsedCommands.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

bool isBlank(QChar c)
{
    // Line breaks are control characters, not space separators, so trim leaves them in place.
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

} // namespace

QString LineReadings::trim(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QString LineReadings::noAircraft()
{
    return QStringLiteral("Couldn't tell which aircraft that's for — start the line with its callsign.");
}

QString LineReadings::notSentFor(const QString &callsign)
{
    return QStringLiteral("Not sent: that reads as an instruction for %1. Start the line with its callsign or select it.")
        .arg(callsign);
}

QString LineReadings::tookTooLong()
{
    return QStringLiteral("Not sent: the line took too long to read. Press Return to send it again.");
}

std::optional<QStringList> LineReadings::commandCallsigns(const QString &commandsJson)
{
    const QJsonDocument doc = QJsonDocument::fromJson(commandsJson.toUtf8());
    QJsonArray commands;
    if (doc.isArray())
        commands = doc.array();
    else if (doc.isObject())
        commands.append(doc.object());
    else
        return std::nullopt;
    QStringList out;
    for (const QJsonValue &c : std::as_const(commands)) {
        const QString callsign = c.toObject().value(QLatin1StringView("callsign")).toString();
        // One command without a callsign voids the whole reply, so refusal never judges just a
        // part of it.
        if (callsign.isEmpty())
            return std::nullopt;
        out.append(callsign);
    }
    return out;
}

QString LineReadings::noSuchAircraft(const QString &callsign)
{
    return QStringLiteral("Not sent: there's no %1 on your scope.").arg(callsign);
}

QString LineReadings::notOnFrequency(const QString &callsign)
{
    return QStringLiteral("Not sent: %1 isn't on your frequency.").arg(callsign);
}

QString LineReadings::notAcceptedYet(const QString &callsign)
{
    // One arg call replaces both %1 marks with the same callsign.
    return QStringLiteral("Not sent: %1 is being handed off to you. Accept it first (\"%1 a\").").arg(callsign);
}

QString LineReadings::notTakenYet(const QString &callsign)
{
    return QStringLiteral("Not sent: the controller you relieved still works %1. Take it first (\"%1 take\").").arg(callsign);
}

std::optional<QString> LineReadings::refusal(const QString &commandsJson, const QString &own,
                                             const std::function<std::optional<QString>(const QString &callsign)> &other)
{
    const auto callsigns = commandCallsigns(commandsJson);
    if (!callsigns)
        return noAircraft();
    for (const QString &callsign : *callsigns) {
        if (callsign.compare(own, Qt::CaseInsensitive) == 0)
            continue;
        // Without a check from the caller, a command for another aircraft is refused outright.
        if (!other)
            return ParsedCommands::forAnother(callsign, own);
        // The first refusal is the text shown; later commands are not looked at.
        if (auto refused = other(callsign))
            return refused;
    }
    return std::nullopt;
}

void LineReadings::dropOverdue(double now)
{
    // The limit itself is overdue: a reading begun at 5 is dropped at 15.
    m_readings.removeIf([now](const Reading &r) { return now - r.since >= limitSec; });
}

bool LineReadings::isReading(const QString &line, double now)
{
    // Overdue lines go first, otherwise an unanswered line would block its own retry in start.
    dropOverdue(now);
    return std::any_of(m_readings.cbegin(), m_readings.cend(), [&line](const Reading &r) { return r.line == line; });
}

std::optional<quint64> LineReadings::start(const QString &line, double now)
{
    if (isReading(line, now))
        return std::nullopt;
    // Ids count up from 1 and are not reused, so a late answer can't be taken for a newer reading
    // of the same line.
    m_readings.append(Reading{++m_next, line, now});
    return m_next;
}

bool LineReadings::current(quint64 id, double now)
{
    return answer(id, now) == Standing::current;
}

LineReadings::Standing LineReadings::answer(quint64 id, double now)
{
    const auto it = std::find_if(m_readings.begin(), m_readings.end(), [id](const Reading &r) { return r.id == id; });
    if (it == m_readings.end())
        return Standing::gone;
    if (now - it->since >= limitSec) {
        // Erased here, so the same id answers overdue once and gone after that. If start or
        // isReading dropped it earlier, the answer is gone straight away.
        m_readings.erase(it);
        return Standing::overdue;
    }
    return Standing::current;
}

QStringList LineReadings::lines() const
{
    QStringList out;
    // New readings are appended, which keeps the oldest first. Overdue ones are still listed until
    // another call drops them.
    for (const Reading &r : m_readings)
        out.append(r.line);
    return out;
}

void LineReadings::finish(quint64 id)
{
    m_readings.removeIf([id](const Reading &r) { return r.id == id; });
}
