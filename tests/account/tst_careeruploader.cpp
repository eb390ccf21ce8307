/*
 * Runs CareerUploader against a profile in memory and a transport the test answers by hand. A test
 * gives the account a token and the profile some shifts, starts an upload, reads the batch back
 * from the recorded request and chooses the reply. Accepted ids flow back into the profile, so
 * unsentShifts() shows what got through, while lastSent() and sending() show the uploader's own
 * state. Batches follow one another from inside answer(), whereas an upload caused by a sign-in
 * starts only once the event loop runs. The JSON of a single shift is checked apart, with no
 * upload.
 */
#include "account/CareerUploader.h"
#include "engine/Account.h"

#include "common/FakeTransport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

namespace {

// A career in memory whose shifts the test sets.
struct MemoryProfile : Profile
{
    using Profile::setRecentShifts;
    int marks = 0;
    void markSent(const QSet<QUuid> &ids) override
    {
        ++marks;
        Profile::markSent(ids);
    }
};

// Opens setToken so that a test can hold a token without going through signedIn(), which would
// start an upload of its own.
struct TestAccount : Account
{
    TestAccount() : Account(QUrl("ws://127.0.0.1:1"), Purpose::premium) {}
    using Account::setToken;
};

// The number fixes both id and end time: shift(7) has an id ending in 000000000007 and ended at
// 10:00:07 UTC. A higher number is thus a later shift, and calling it again with the same number
// gives the id to expect.
Profile::Shift shift(int n, const std::optional<QString> &breakdown = std::nullopt)
{
    Profile::Shift s;
    s.id = QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
    s.ended = QDateTime(QDate(2026, 12, 16), QTime(10, 0), QTimeZone::utc()).addSecs(n);
    s.positionLabel = "SoCal Final";
    s.durationSec = 600;
    s.points = 5;
    s.breakdown = breakdown;
    return s;
}

QString idText(const Profile::Shift &s) { return s.id.toString(QUuid::WithoutBraces).toLower(); }

// `count` shifts, newest first as the career keeps them.
QList<Profile::Shift> shifts(int count)
{
    // Counts down because a higher number ended later: shifts(3) is 3, 2, 1.
    QList<Profile::Shift> list;
    for (int n = count; n >= 1; --n)
        list.append(shift(n));
    return list;
}

QJsonArray sentRecords(const WebRequest &request)
{
    return QJsonDocument::fromJson(request.body).object().value("shifts").toArray();
}

// Builds the server's reply to a batch by echoing the id of each record under "accepted".
QByteArray acceptAll(const QJsonArray &records, bool upper = false)
{
    QJsonArray ids;
    for (const QJsonValue &r : records)
        ids.append(upper ? r.toObject().value("id").toString().toUpper() : r.toObject().value("id").toString());
    return QJsonDocument(QJsonObject{{"accepted", ids}}).toJson(QJsonDocument::Compact);
}

// The order of the members matters: the uploader is built from the three above it, so it must come
// after them, and it is destroyed first.
struct Fixture
{
    TestAccount account;
    MemoryProfile profile;
    FakeTransport transport;
    CareerUploader uploader{account, profile, AccountAPI(QUrl("http://127.0.0.1:1"), transport.send())};
};

} // namespace

class TestCareerUploader : public QObject
{
    Q_OBJECT

private slots:
    void nothingToDo();
    void batchesInOrderStopOnFailure_data();
    void batchesInOrderStopOnFailure();
    void acceptedIdsAnyCase();
    void staleTokenDoesNotExpireTheNewOne_data();
    void staleTokenDoesNotExpireTheNewOne();
    void signInStartsAnUpload();
    void shiftRecords();
};

// An upload needs both a token and unsent shifts. The first fixture lacks the token, the second
// the shifts; neither may send a request or stay in the sending state.
void TestCareerUploader::nothingToDo()
{
    Fixture f;
    f.profile.setRecentShifts(shifts(2));
    f.uploader.upload(); // no token
    QCOMPARE(f.transport.waiting(), 0);
    QVERIFY(!f.uploader.sending());

    Fixture g;
    g.account.setToken(QString("T"));
    g.uploader.upload(); // nothing waiting
    QCOMPARE(g.transport.waiting(), 0);
    QVERIFY(!g.uploader.sending());
    QCOMPARE(g.uploader.lastSent(), std::nullopt);
}

// A batch holds at most 200 shifts, so 450 go as 200, 200 and 50. When the second fails, the first
// 200 stay marked and the third is never sent, which makes two requests.
void TestCareerUploader::batchesInOrderStopOnFailure_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("failAt"); // batch index that fails, -1 none
    QTest::addColumn<int>("requests");
    QTest::addColumn<int>("marked");
    QTest::newRow("one batch") << 30 << -1 << 1 << 30;
    QTest::newRow("exactly 200") << 200 << -1 << 1 << 200;
    QTest::newRow("201 in two") << 201 << -1 << 2 << 201;
    QTest::newRow("450 in three") << 450 << -1 << 3 << 450;
    QTest::newRow("second of three fails") << 450 << 1 << 2 << 200;
    QTest::newRow("first fails") << 450 << 0 << 1 << 0;
}

void TestCareerUploader::batchesInOrderStopOnFailure()
{
    QFETCH(int, count);
    QFETCH(int, failAt);
    QFETCH(int, requests);
    QFETCH(int, marked);
    Fixture f;
    f.account.setToken(QString("T"));
    f.profile.setRecentShifts(shifts(count));
    f.uploader.upload();
    QVERIFY(f.uploader.sending());
    int answered = 0;
    int expectedFirst = 1; // oldest first
    // Answering a batch sends the next before answer() returns, so the loop ends exactly when the
    // uploader has finished or given up.
    while (f.transport.waiting() > 0) {
        QCOMPARE(f.transport.waiting(), 1); // one batch at a time
        const QJsonArray records = sentRecords(f.transport.requests().last());
        QVERIFY(records.size() <= 200);
        // The profile lists newest first but the uploader sends oldest first: with 450 shifts the
        // batches begin at shifts 1, 201 and 401.
        QCOMPARE(records.first().toObject().value("id").toString(), idText(shift(expectedFirst)));
        expectedFirst += records.size();
        f.uploader.upload(); // a trigger while sending is dropped
        if (answered == failAt)
            f.transport.answer(500, "{}");
        else
            f.transport.answer(200, acceptAll(records));
        ++answered;
    }
    QCOMPARE(answered, requests);
    QVERIFY(!f.uploader.sending());
    QCOMPARE(count - f.profile.unsentShifts().size(), marked);
    // One batch that got through is enough to set the time, even if a later one fails. Only a
    // failure of the very first leaves it empty.
    QCOMPARE(f.uploader.lastSent().has_value(), failAt != 0);
}

void TestCareerUploader::acceptedIdsAnyCase()
{
    Fixture f;
    f.account.setToken(QString("T"));
    f.profile.setRecentShifts(shifts(3));
    f.uploader.upload();
    f.transport.answer(200, acceptAll(sentRecords(f.transport.requests().last()), true));
    QVERIFY(f.profile.unsentShifts().isEmpty());

    // Without "accepted": nothing marked, but the batch went through.
    f.profile.setRecentShifts(shifts(2));
    f.uploader.upload();
    f.transport.answer(200, "{}");
    QCOMPARE(f.profile.unsentShifts().size(), 2);
    QVERIFY(f.uploader.lastSent().has_value());

    // "ok": false is a failure: nothing marked, lastSent unchanged.
    Fixture g;
    g.account.setToken(QString("T"));
    g.profile.setRecentShifts(shifts(2));
    g.uploader.upload();
    // The id named here is one of the two sent, so only "ok": false can be what keeps it unmarked.
    g.transport.answer(200, R"({"ok":false,"accepted":["00000000-0000-4000-8000-000000000001"]})");
    QCOMPARE(g.profile.unsentShifts().size(), 2);
    QCOMPARE(g.uploader.lastSent(), std::nullopt);
}

void TestCareerUploader::staleTokenDoesNotExpireTheNewOne_data()
{
    QTest::addColumn<bool>("tokenReplaced");
    QTest::newRow("same token: expires") << false;
    QTest::newRow("signed in again meanwhile: kept") << true;
}

void TestCareerUploader::staleTokenDoesNotExpireTheNewOne()
{
    QFETCH(bool, tokenReplaced);
    Fixture f;
    f.account.setToken(QString("OLD"));
    // 250 shifts make two batches, so an uploader that went on after the 401 would show up as a
    // waiting request.
    f.profile.setRecentShifts(shifts(250));
    f.uploader.upload();
    // The request is already out with OLD when the account changes to NEW, so the 401 below speaks
    // of a token no longer in use.
    if (tokenReplaced) {
        f.account.signOut();
        f.account.signedIn({"NEW", {}});
    }
    f.transport.answer(401, "{}");
    // The event loop hasn't run since signedIn(), so the upload that the new sign-in asks for
    // can't be counted here yet.
    QCOMPARE(f.transport.waiting(), 0);
    QCOMPARE(f.account.token(), tokenReplaced ? std::optional<QString>("NEW") : std::nullopt);
    // The sign-in sheet comes up only when the refused token is still the account's own; otherwise
    // the player would be asked to sign in twice.
    QCOMPARE(f.account.sheetShown(), !tokenReplaced);
    QCOMPARE(f.profile.unsentShifts().size(), 250);
}

void TestCareerUploader::signInStartsAnUpload()
{
    Fixture f;
    f.profile.setRecentShifts(shifts(1));
    f.account.signedIn({"T", {}});
    QCOMPARE(f.transport.waiting(), 0); // started from the event loop, not inside the notification
    QTRY_COMPARE(f.transport.waiting(), 1);
    QCOMPARE(f.transport.requests()[0].header("Authorization"), QByteArray("Bearer T"));
    f.transport.answer(200, acceptAll(sentRecords(f.transport.requests()[0])));
    f.account.signOut(); // no token: nothing starts
    // Gives a wrongly queued upload time to run; without the wait the count below would pass
    // before it could start.
    QTest::qWait(20);
    QCOMPARE(f.transport.requests().size(), 1);
}

void TestCareerUploader::shiftRecords()
{
    // A stored breakdown with a role goes as stored.
    const QJsonObject kept = CareerUploader::shiftJSON(shift(1, QString(R"({"role":"tower","totalPoints":9})")));
    QCOMPARE(kept.value("breakdown").toObject(), (QJsonObject{{"role", "tower"}, {"totalPoints", 9}}));
    QCOMPARE(kept.value("id").toString(), QString("00000000-0000-4000-8000-000000000001"));
    // Shift 1 ended one second after ten, written in UTC with a Z and no fraction.
    QCOMPARE(kept.value("ended").toString(), QString("2026-12-16T10:00:01Z"));
    QCOMPARE(kept.value("positionLabel").toString(), QString("SoCal Final"));
    QVERIFY(!kept.contains("sent") && !kept.contains("missionId"));
    // Without a role: "atc" is added.
    QCOMPARE(CareerUploader::shiftJSON(shift(1, QString(R"({"totalPoints":9})"))).value("breakdown").toObject().value("role").toString(),
             QString("atc"));

    // No usable breakdown: made from the shift.
    for (const std::optional<QString> &stored : {std::optional<QString>(), std::optional<QString>("[1]"), std::optional<QString>("{bad")}) {
        Profile::Shift s = shift(1, stored);
        // A total below zero goes wholly to the negative side: -15 gives 0 positive and -15
        // negative points.
        s.points = -15;
        s.durationSec = 120.5;
        s.counts.goArounds = 2;
        const QJsonObject made = CareerUploader::shiftJSON(s).value("breakdown").toObject();
        QCOMPARE(made.value("role").toString(), QString("atc"));
        QCOMPARE(made.value("totalPoints").toInteger(), -15);
        QCOMPARE(made.value("positivePoints").toInteger(), 0);
        QCOMPARE(made.value("negativePoints").toInteger(), -15);
        const qint64 endedMs = s.ended.toMSecsSinceEpoch();
        // The start is worked back from the end, keeping the half second: 120.5 s is 120,500 ms.
        QCOMPARE(made.value("startedAtMs").toInteger(), endedMs - 120'500);
        // All ten counts are written, including those still at zero; only goArounds was set here.
        QCOMPARE(made.value("counts").toObject().size(), 10);
        QCOMPARE(made.value("counts").toObject().value("goArounds").toInteger(), 2);
        QCOMPARE(made.value("counts").toObject().value("violations").toInteger(), 0);
        QCOMPARE(made.value("recentEvents").toArray().size(), 0);
    }
}

QTEST_GUILESS_MAIN(TestCareerUploader)
#include "tst_careeruploader.moc"
