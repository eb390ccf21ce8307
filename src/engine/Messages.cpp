/*
 * Keeps a bounded log of landline events beside the set of request numbers still open, and works
 * out from both whom the player is addressing and which request a reply answers. add feeds the
 * two; a logged request counts as waiting only while its number is in the set, so closing it needs
 * no edit of its old entry. The chosen target is stored as a bare id and looked up anew in the
 * list each caller passes in.
 */
#include "engine/Messages.h"

const QSet<QString> &Messages::unseenOutcomes()
{
    static const QSet<QString> outcomes{
        QStringLiteral("request"), QStringLiteral("unable"),  QStringLiteral("say_again"), QStringLiteral("callback"),
        QStringLiteral("message"), QStringLiteral("approved"), QStringLiteral("cancelled"),
    };
    return outcomes;
}

void Messages::setTo(const std::optional<QString> &to)
{
    if (m_to == to)
        return;
    m_to = to;
    emit toChanged();
}

void Messages::setWaiting(const QSet<qint64> &waiting)
{
    if (m_waiting == waiting)
        return;
    m_waiting = waiting;
    emit waitingChanged();
}

void Messages::add(const Landline &line, const QString &who, bool ownAnswer)
{
    const bool request = line.outcome == QLatin1String("request");
    const bool closing = line.outcome == QLatin1String("answered") || line.outcome == QLatin1String("lapsed");
    // A request stays the neighbour's even with `ownAnswer` set, so it is filed under the sector
    // it came from.
    const bool call = line.outcome == QLatin1String("call") || (ownAnswer && !request);

    QSet<qint64> waiting = m_waiting;
    if (request)
        waiting.insert(line.seq);
    else if (closing)
        waiting.remove(line.seq);
    // Must precede the trimming below, which asks isWaitingRequest: a request just answered may
    // then be dropped, and a new one is already protected.
    setWaiting(waiting);

    Entry entry;
    entry.id = QUuid::createUuid();
    entry.atSec = line.worldTimeSec;
    entry.fromYou = call;
    entry.sector = call ? line.toSectorId : line.fromSectorId;
    entry.who = who;
    entry.text = line.text;
    entry.outcome = line.outcome;
    if (request || closing)
        entry.requestId = line.seq;
    if (request && !line.tag.isEmpty())
        entry.ask = line.tag;
    entry.seen = !unseenOutcomes().contains(line.outcome);
    m_log.append(entry);

    if (m_log.size() > capacity) {
        // Waiting requests outlive everything else; the newest entry may be the one to go.
        qsizetype drop = 0;
        // With 80 waiting requests and one plain message added, the scan stops at index 80 and the
        // message itself goes. If all 81 wait, `drop` stays 0 and the oldest goes.
        for (qsizetype i = 0; i < m_log.size(); ++i) {
            if (!isWaitingRequest(m_log.at(i))) {
                drop = i;
                break;
            }
        }
        m_log.removeAt(drop);
    }
    emit logChanged();
}

void Messages::reset()
{
    if (!m_log.isEmpty()) {
        m_log.clear();
        emit logChanged();
    }
    setWaiting({});
    setTo(std::nullopt);
}

qsizetype Messages::unreadCount() const
{
    return std::count_if(m_log.cbegin(), m_log.cend(), [](const Entry &e) { return !e.seen; });
}

bool Messages::isWaitingRequest(const Entry &entry) const
{
    // The outcome is tested too, because "answered" and "lapsed" entries carry the same number as
    // their request.
    return entry.outcome == QLatin1String("request") && entry.requestId && m_waiting.contains(*entry.requestId);
}

bool Messages::isActive(const Entry &entry) const
{
    return !entry.seen || isWaitingRequest(entry);
}

QList<Messages::Target> Messages::targets(const QList<Target> &base) const
{
    QList<Target> out = base;
    for (const Entry &entry : m_log) {
        // Searches `out`, not `base`, so a sector met twice in the log gets one target only.
        const bool covered = std::any_of(out.cbegin(), out.cend(), [&](const Target &t) { return t.covers(entry.sector); });
        if (covered)
            continue;
        out.append(Target{entry.sector, {entry.sector}, entry.who, entry.who, QString(), false});
    }
    return out;
}

std::optional<Messages::Target> Messages::effectiveTarget(const QList<Target> &targets) const
{
    // An id that no target has falls through to the defaults but stays stored, and counts again
    // once such a target is back in the list.
    if (m_to) {
        for (const Target &t : targets) {
            if (t.id == *m_to)
                return t;
        }
    }
    for (const Target &t : targets) {
        if (t.suggested)
            return t;
    }
    if (targets.isEmpty())
        return std::nullopt;
    return targets.first();
}

void Messages::keepTarget(const QList<Target> &targets)
{
    if (const auto current = effectiveTarget(targets)) {
        const bool needsPlayer = std::any_of(m_log.cbegin(), m_log.cend(), [&](const Entry &e) {
            return isActive(e) && current->covers(e.sector);
        });
        if (needsPlayer)
            return;
    }
    // Two passes, so that a waiting request wins over an unread message that is older: unread at
    // index 0 and waiting at index 3 choose index 3.
    const Entry *chosen = nullptr;
    for (const Entry &e : m_log) {
        if (isWaitingRequest(e)) {
            chosen = &e;
            break;
        }
    }
    if (!chosen) {
        for (const Entry &e : m_log) {
            if (!e.seen) {
                chosen = &e;
                break;
            }
        }
    }
    if (!chosen)
        return;
    for (const Target &t : targets) {
        if (t.covers(chosen->sector)) {
            setTo(t.id);
            return;
        }
    }
}

void Messages::markSeen(const std::optional<Target> &target)
{
    if (!target)
        return;
    bool changed = false;
    for (Entry &e : m_log) {
        if (!e.seen && target->covers(e.sector)) {
            e.seen = true;
            changed = true;
        }
    }
    if (changed)
        emit logChanged();
}

std::optional<qint64> Messages::requestToAnswer(const QStringList &targetSectors) const
{
    for (const Entry &e : m_log) {
        if (isWaitingRequest(e) && targetSectors.contains(e.sector))
            return e.requestId;
    }
    // With only 7 open, 7 is returned whatever the sectors; with 7 and 9 open and neither from
    // these sectors, nothing is.
    if (m_waiting.size() == 1)
        return *m_waiting.cbegin();
    return std::nullopt;
}

// An empty `ask` equals none of the kinds and so gets the general wording.
QString Messages::outcomeLabel(const std::optional<QString> &ask)
{
    if (ask == QLatin1String("PO"))
        return QStringLiteral("Point out approved");
    if (ask == QLatin1String("REL"))
        return QStringLiteral("Released");
    if (ask == QLatin1String("CTL"))
        return QStringLiteral("Your control");
    return QStringLiteral("Approved");
}
