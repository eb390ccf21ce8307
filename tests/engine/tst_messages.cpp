/*
 * Drives Messages, the log of landline traffic between sectors, through add() and checks what it
 * derives: unread and waiting state, eviction when full, the list of targets and the choice of
 * whom to answer. The helpers build Landline and Target values, and each test starts from a fresh
 * Messages. A Landline's seq ties the pieces together: a request waits under its seq until an
 * answered or lapsed line with the same seq arrives, so the order of add() calls matters
 * throughout.
 */
#include "engine/Messages.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// The time is derived from seq, so a test can predict it: seq 7 gives 100 + 7 = 107. The receiver
// is fixed to ME, so a test of the player's own calls has to overwrite toSectorId.
Landline line(const QString &outcome, qint64 seq = 0, const QString &from = QStringLiteral("S1"),
              const QString &text = {}, const QString &tag = {})
{
    Landline l;
    l.seq = seq;
    l.worldTimeSec = 100 + seq;
    l.fromSectorId = from;
    l.toSectorId = QStringLiteral("ME");
    l.outcome = outcome;
    l.text = text;
    l.tag = tag;
    return l;
}

// Aggregate initialisation, so the values must follow the member order of Messages::Target. The
// label differs from the id, while the short label equals it.
Messages::Target target(const QString &id, const QStringList &sectors, bool suggested = false)
{
    return Messages::Target{id, sectors, id + QStringLiteral(" label"), id, QStringLiteral("computer"), suggested};
}

// Keeps the log's order, oldest entry first.
QStringList texts(const Messages &m)
{
    QStringList out;
    for (const Messages::Entry &e : m.log())
        out.append(e.text);
    return out;
}

} // namespace

class TestMessages : public QObject
{
    Q_OBJECT
private slots:
    void entryByOutcome_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<bool>("fromYou");
        QTest::addColumn<QString>("sector");
        QTest::addColumn<bool>("hasRequestId");
        QTest::addColumn<QString>("ask");
        QTest::addColumn<bool>("seen");
        QTest::addColumn<bool>("waitingAfter");

        // For the player's own call the sector is the receiver's, and the entry counts as seen
        // from the start.
        QTest::newRow("own call") << "call" << "" << true << "TO" << false << "" << true << false;
        // Only a request turns its tag into an ask and joins the waiting set.
        QTest::newRow("request") << "request" << "PO" << false << "FROM" << true << "PO" << false << true;
        QTest::newRow("request without tag") << "request" << "" << false << "FROM" << true << "" << false << true;
        // Closing lines carry the request's id but arrive already seen, so they never raise the
        // unread count.
        QTest::newRow("answered") << "answered" << "" << false << "FROM" << true << "" << true << false;
        QTest::newRow("lapsed") << "lapsed" << "" << false << "FROM" << true << "" << true << false;
        QTest::newRow("unable") << "unable" << "" << false << "FROM" << false << "" << false << false;
        QTest::newRow("say again") << "say_again" << "" << false << "FROM" << false << "" << false << false;
        // The tag REL is set here, yet the ask stays empty because the outcome is not a request.
        QTest::newRow("approved") << "approved" << "REL" << false << "FROM" << false << "" << false << false;
        QTest::newRow("cancelled") << "cancelled" << "" << false << "FROM" << false << "" << false << false;
        // An unrecognised outcome is still logged, but as seen, so it does not ask for attention.
        QTest::newRow("unknown outcome") << "chatter" << "" << false << "FROM" << false << "" << true << false;
    }

    void entryByOutcome()
    {
        QFETCH(QString, outcome);
        QFETCH(QString, tag);
        QFETCH(bool, fromYou);
        QFETCH(QString, sector);
        QFETCH(bool, hasRequestId);
        QFETCH(QString, ask);
        QFETCH(bool, seen);
        QFETCH(bool, waitingAfter);

        Messages m;
        // Sender and receiver differ, so the sector column shows which side was taken. Seq 7
        // serves both as the expected request id and as the source of the expected time.
        Landline l = line(outcome, 7, QStringLiteral("FROM"), QStringLiteral("hello"), tag);
        l.toSectorId = QStringLiteral("TO");
        l.callsign = QStringLiteral("AAL1");
        m.add(l, QStringLiteral("who"));

        QCOMPARE(m.log().size(), 1);
        const Messages::Entry &e = m.log().first();
        QCOMPARE(e.fromYou, fromYou);
        QCOMPARE(e.sector, sector);
        QCOMPARE(e.requestId.has_value(), hasRequestId);
        // Dereferencing an empty optional is undefined, so the id is compared only in rows that
        // expect one.
        if (hasRequestId)
            QCOMPARE(*e.requestId, 7);
        // An absent ask and an empty one compare equal here, so the rows with no ask do not tell
        // the two apart.
        QCOMPARE(e.ask.value_or(QString()), ask);
        QCOMPARE(e.seen, seen);
        QCOMPARE(e.who, QStringLiteral("who"));
        QCOMPARE(e.atSec, 107.0);
        QCOMPARE(m.waiting().contains(7), waitingAfter);
        QCOMPARE(m.unreadCount(), seen ? 0 : 1);
    }

    // Closing a request appends a new entry and leaves the old one as it was. Whether a request
    // still waits follows from the waiting set, not from its stored outcome.
    void requestLifecycle()
    {
        Messages m;
        m.add(line("request", 3), "A");
        m.add(line("lapsed", 9), "A"); // for a request that never waited
        QCOMPARE(m.waiting(), QSet<qint64>{3});
        QVERIFY(m.isWaitingRequest(m.log().at(0)));

        m.add(line("answered", 3), "A");
        QVERIFY(m.waiting().isEmpty());
        QCOMPARE(m.log().size(), 3);
        QCOMPARE(m.log().at(0).outcome, QStringLiteral("request"));
        QVERIFY(!m.isWaitingRequest(m.log().at(0)));
        // Both entries come from seq 3, so the entry id has to be something other than seq.
        QCOMPARE(m.log().at(0).id == m.log().at(2).id, false);
    }

    // The log holds 80 entries; one more removes the oldest that is no waiting request.
    void eviction_data()
    {
        QTest::addColumn<int>("requests"); // the first n of the 80 entries are waiting requests
        QTest::addColumn<QString>("outcome");
        // The value 500 lies outside the 1 to 80 used for filling, so the extra line matches no
        // earlier request. The cast is needed because QTest checks each value against the exact
        // column type.
        QTest::addColumn<qint64>("seq");
        QTest::addColumn<QString>("gone");
        QTest::addColumn<bool>("newKept");

        QTest::newRow("messages only") << 0 << "message" << qint64(500) << "e1" << true;
        // With three requests, e1 to e3 are protected, which makes e4 the oldest entry that can
        // go.
        QTest::newRow("older waiting requests survive") << 3 << "message" << qint64(500) << "e4" << true;
        QTest::newRow("new request, older ones survive") << 3 << "request" << qint64(500) << "e4" << true;
        QTest::newRow("all waiting: a further request drops the oldest") << 80 << "request" << qint64(500) << "e1" << true;
        // The new message is the only entry that is not a waiting request, so it is the one
        // removed.
        QTest::newRow("all waiting: a message goes at once") << 80 << "message" << qint64(500) << "new" << false;
        // The answer takes seq 5 out of the waiting set before room is made. That leaves e5 as the
        // oldest removable entry, and the answer itself stays.
        QTest::newRow("all waiting: an answer frees its own request") << 80 << "answered" << qint64(5) << "e5" << true;
    }

    void eviction()
    {
        QFETCH(int, requests);
        QFETCH(QString, outcome);
        QFETCH(qint64, seq);
        QFETCH(QString, gone);
        QFETCH(bool, newKept);

        Messages m;
        // The same i is used for seq and text, so a row can address entry e5 by seq 5.
        for (int i = 1; i <= 80; ++i)
            m.add(line(i <= requests ? "request" : "message", i, "S1", QStringLiteral("e%1").arg(i)), "A");
        QCOMPARE(m.log().size(), 80);

        m.add(line(outcome, seq, "S1", "new"), "A");
        QCOMPARE(m.log().size(), Messages::capacity);
        const QStringList now = texts(m);
        QVERIFY2(!now.contains(gone), qPrintable(gone));
        QCOMPARE(now.contains(QStringLiteral("new")), newKept);
        // Checks that no waiting request other than the expected one was lost.
        for (int i = 1; i <= requests; ++i) {
            const QString request = QStringLiteral("e%1").arg(i);
            if (request != gone)
                QVERIFY2(now.contains(request), qPrintable(request));
        }
    }

    void targetsFromLog()
    {
        Messages m;
        m.add(line("message", 1, "B"), "Bravo");
        m.add(line("message", 2, "A"), "Alpha");
        m.add(line("message", 3, "B"), "Bravo again");
        m.add(line("message", 4, "C"), "Charlie");

        // Without base targets each sector yields one target, in order of first appearance: B, A,
        // C. The label comes from the sector's first entry, so "Bravo again" changes nothing.
        const auto fromLog = m.targets({});
        QCOMPARE(fromLog.size(), 3);
        QCOMPARE(fromLog.at(0), (Messages::Target{"B", {"B"}, "Bravo", "Bravo", "", false}));
        QCOMPARE(fromLog.at(1).id, QStringLiteral("A"));
        QCOMPARE(fromLog.at(2).shortLabel, QStringLiteral("Charlie"));

        // A base target covering a sector (by id or among its sectors) takes its entries.
        const auto withBase = m.targets({target("X", {"X", "A"}), target("C", {"C2"})});
        QCOMPARE(withBase.size(), 3);
        QCOMPARE(withBase.at(2).id, QStringLiteral("B"));
    }

    void keepTarget_data()
    {
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("withTargets");

        // Log: unread message from B, then a waiting request from C, then a seen call to A.
        QTest::newRow("follows the oldest waiting request") << "" << "C" << true;
        QTest::newRow("stays on a target with something unread") << "B" << "B" << true;
        // A has only a seen call, so nothing holds the choice there.
        QTest::newRow("moves off a quiet target") << "A" << "C" << true;
        QTest::newRow("no targets, no change") << "A" << "A" << false;
    }

    void keepTarget()
    {
        QFETCH(QString, to);
        QFETCH(QString, expected);
        QFETCH(bool, withTargets);

        Messages m;
        m.add(line("message", 1, "B"), "B");
        m.add(line("request", 2, "C"), "C");
        Landline call = line("call", 3);
        call.toSectorId = QStringLiteral("A");
        m.add(call, "A");
        // An empty column value means that no target was ever chosen, which differs from choosing
        // an empty id.
        if (!to.isEmpty())
            m.setTo(to);

        const QList<Messages::Target> targets =
            withTargets ? QList<Messages::Target>{target("A", {"A"}), target("B", {"B"}), target("C", {"C0", "C"})}
                        : QList<Messages::Target>{};
        m.keepTarget(targets);
        QCOMPARE(m.to().value_or(QString()), expected);
    }

    // With nothing waiting or unread, keepTarget() must neither choose a target nor emit a signal.
    void keepTargetLeavesQuietLogAlone()
    {
        Messages m;
        Landline call = line("call", 3);
        call.toSectorId = QStringLiteral("A");
        m.add(call, "A");
        QSignalSpy toChanged(&m, &Messages::toChanged);
        m.keepTarget({target("A", {"A"}), target("B", {"B"})});
        QVERIFY(!m.to());
        QCOMPARE(toChanged.count(), 0);

        // The suggested target has an unread entry: the effective target needs the player already.
        m.add(line("message", 4, "B"), "B");
        m.keepTarget({target("A", {"A"}), target("B", {"B"}, true)});
        QVERIFY(!m.to());
    }

    void markSeenAndReset()
    {
        Messages m;
        m.add(line("message", 1, "A"), "A");
        m.add(line("unable", 2, "B"), "B");
        m.add(line("request", 3, "A2"), "A");
        QCOMPARE(m.unreadCount(), 3);

        // Without a target nothing is marked.
        m.markSeen(std::nullopt);
        QCOMPARE(m.unreadCount(), 3);
        // The target covers A and A2, so two of the three entries become seen and only B's remains
        // unread.
        m.markSeen(target("A", {"A", "A2"}));
        QCOMPARE(m.unreadCount(), 1);
        QVERIFY(!m.log().at(1).seen);
        // Still waiting: seen requests stay active until answered.
        QVERIFY(m.isActive(m.log().at(2)));

        m.setTo(QStringLiteral("B"));
        // The spies are created after the first setTo(), so they count only the repeated setTo(),
        // which must stay silent, and the reset, which emits each signal once.
        QSignalSpy logChanged(&m, &Messages::logChanged);
        QSignalSpy toChanged(&m, &Messages::toChanged);
        m.setTo(QStringLiteral("B"));
        QCOMPARE(toChanged.count(), 0);
        m.reset();
        QVERIFY(m.log().isEmpty());
        QVERIFY(m.waiting().isEmpty());
        QVERIFY(!m.to());
        QCOMPARE(logChanged.count(), 1);
        QCOMPARE(toChanged.count(), 1);
    }

    void outcomeLabel_data()
    {
        QTest::addColumn<QString>("ask");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("label");
        QTest::newRow("point out") << "PO" << true << "Point out approved";
        QTest::newRow("release") << "REL" << true << "Released";
        QTest::newRow("control") << "CTL" << true << "Your control";
        QTest::newRow("other") << "XYZ" << true << "Approved";
        // Codes are matched case-sensitively, and any unmatched code falls back to the general
        // label.
        QTest::newRow("lower case is another code") << "po" << true << "Approved";
        QTest::newRow("none") << "" << false << "Approved";
    }

    void outcomeLabel()
    {
        QFETCH(QString, ask);
        QFETCH(bool, present);
        QFETCH(QString, label);
        QCOMPARE(Messages::outcomeLabel(present ? std::optional(ask) : std::nullopt), label);
    }

    // A typed answer must name the request it answers.
    void requestToAnswer()
    {
        Messages m;
        QVERIFY(!m.requestToAnswer({"A"}));

        m.add(line("request", 11, "A"), "A");
        // A lone waiting request is chosen even though it came from A and the list names B.
        QCOMPARE(m.requestToAnswer({"B"}), std::optional<qint64>(11)); // the only one waiting
        m.add(line("request", 12, "B"), "B");
        m.add(line("request", 13, "B"), "B");
        QCOMPARE(m.requestToAnswer({"B"}), std::optional<qint64>(12)); // the target's oldest
        // One matching sector in the list is enough, so X does no harm.
        QCOMPARE(m.requestToAnswer({"X", "A"}), std::optional<qint64>(11));
        // Three requests wait and none is from C, so there is no single candidate and no guess is
        // made.
        QVERIFY(!m.requestToAnswer({"C"}));                            // ambiguous
        QVERIFY(!m.requestToAnswer({}));
        // Closing 12 moves the choice on to B's next oldest request.
        m.add(line("answered", 12, "B"), "B");
        QCOMPARE(m.requestToAnswer({"B"}), std::optional<qint64>(13));
    }
};

QTEST_GUILESS_MAIN(TestMessages)
#include "tst_messages.moc"
