#pragma once

#include "protocol/Landline.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// The landline log with the neighbouring positions: the player's own calls, neighbours'
// requests that wait for an answer, their answers and lapses, and other coordination lines.
// Main thread only; every field change notifies through its signal.
class Messages : public QObject
{
    Q_OBJECT
public:
    static constexpr qsizetype capacity = 80;

    struct Entry
    {
        QUuid id;
        double atSec = 0;
        bool fromYou = false;            // the player's own call
        QString sector;                  // the other party's sector
        QString who;                     // short label of the other party's position
        QString text;
        QString outcome;
        std::optional<qint64> requestId; // for "request", "answered" and "lapsed"
        std::optional<QString> ask;      // a request's kind ("PO", "REL", "CTL")
        bool seen = false;
    };

    // One position the player can message.
    struct Target
    {
        QString id;           // the sector id that addresses the position
        QStringList sectors;  // every sector the position works, in its order
        QString label;
        QString shortLabel;   // the short form of the label
        QString workedBy;     // empty for a target made from the log
        bool suggested = false;

        // The sector belongs to this target (one of its sectors, or its id).
        bool covers(const QString &sector) const { return id == sector || sectors.contains(sector); }
        friend bool operator==(const Target &, const Target &) = default;
    };

    // Outcomes that arrive unread.
    static const QSet<QString> &unseenOutcomes();

    using QObject::QObject;

    const QList<Entry> &log() const { return m_log; }
    // Sequence numbers of neighbours' requests still waiting for the player's answer.
    const QSet<qint64> &waiting() const { return m_waiting; }
    // Sector id of the chosen message target.
    const std::optional<QString> &to() const { return m_to; }
    void setTo(const std::optional<QString> &to);

    // Records one landline event; `who` names the other party's position. `ownAnswer`: the
    // line comes from the player's own sector (the player's answer to a neighbour's ask), so it
    // is the player's and belongs with the neighbour it went to.
    void add(const Landline &line, const QString &who, bool ownAnswer = false);
    // Empties the log and the waiting set and forgets the chosen target.
    void reset();

    qsizetype unreadCount() const;
    bool isWaitingRequest(const Entry &entry) const;
    // A waiting request or an unread entry.
    bool isActive(const Entry &entry) const;

    // The base targets, then one target per further sector met in the log (first entry order).
    QList<Target> targets(const QList<Target> &base) const;
    // The target whose id is `to`, else the first suggested one, else the first.
    std::optional<Target> effectiveTarget(const QList<Target> &targets) const;
    // Moves `to` to the neighbour whose request has waited longest (else the oldest unread
    // message), unless the current target itself has something waiting or unread.
    void keepTarget(const QList<Target> &targets);
    void markSeen(const std::optional<Target> &target);

    // The request that a reply typed to the chosen target answers: the oldest waiting request
    // from one of `targetSectors`, else the only waiting request; none when that is ambiguous
    // or nothing waits.
    std::optional<qint64> requestToAnswer(const QStringList &targetSectors) const;

    // The words for an approved request of that kind.
    static QString outcomeLabel(const std::optional<QString> &ask);

signals:
    void logChanged();
    void waitingChanged();
    void toChanged();

private:
    void setWaiting(const QSet<qint64> &waiting);

    QList<Entry> m_log;
    QSet<qint64> m_waiting;
    std::optional<QString> m_to;
};
