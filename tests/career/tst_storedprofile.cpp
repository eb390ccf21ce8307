/*
 * Checks a career record that is kept in memory and saved as a JSON file: shifts, missions and the
 * player's name go in through a StoredProfile, and the results are read from its data, from the
 * file's text or from a second StoredProfile on the same path. A fixed clock makes the stored
 * dates predictable. The later tests start from a bad state instead: a damaged file, a pipe, a
 * folder or an oversized file at the path, or a place where no save can work. They expect a fresh
 * career, the old content moved aside, and saving that works again once it can.
 */
#include "career/StoredProfile.h"
#include "common/ExpectedCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>

#include <sys/stat.h>

namespace {

// Other tests spell this moment out as 2026-12-16T15:04:05Z, both as an expected value and as text
// to replace in a file, so a change here must be made there too.
const QDateTime fixedNow = QDateTime(QDate(2026, 12, 16), QTime(15, 4, 5), Qt::UTC);

// The breakdown is pasted in as it is, without escaping, so callers must pass complete JSON.
QString scoreSync(const QString &breakdown)
{
    return QStringLiteral(R"({"breakdown":%1})").arg(breakdown);
}

// A career whose file lives in a folder of the test's own.
struct Career
{
    // The members build on one another in this order: the path needs the folder and the profile
    // needs the path. Destruction runs backwards, so the folder goes last.
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("profile.json"));
    std::unique_ptr<StoredProfile> profile = std::make_unique<StoredProfile>(path, [] { return fixedNow; });
    // Lets career->x() reach the profile while career.x stays with the folder, the path and the
    // helpers below.
    StoredProfile *operator->() { return profile.get(); }
    // A missing file gives empty bytes, so "nothing was written" can be checked by comparing
    // before and after even when no file exists yet.
    QByteArray file() const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Opens a second profile while the first is still alive, so it sees only what has already been
    // saved. It gets no fixed clock, as it is used just for reading.
    std::unique_ptr<StoredProfile> reopen() const { return std::make_unique<StoredProfile>(path); }
};

// Gives a status in one of the two finished states; a test that needs an unfinished one changes
// the state afterwards.
MissionStatus finished(const QString &id, bool passed, double seconds, qint64 stars)
{
    MissionStatus s;
    s.missionId = id;
    s.state = passed ? MissionStatus::State::passed : MissionStatus::State::failed;
    s.elapsedSec = seconds;
    s.stars = stars;
    return s;
}

} // namespace

// Tests that use Career start with an empty folder of their own, so no test depends on what
// another has saved.
class TestStoredProfile : public QObject
{
    Q_OBJECT
private slots:
    void recordShift_data();
    void recordShift();
    void thirtyFirstShiftDropsTheOldest();
    void unsentAndMarkSent();
    void recordMission();
    void rename_data();
    void rename();
    void resetKeepsTheName();
    void roundTrip();
    void unreadableFile_data();
    void unreadableFile();
    void notAFileOrTooLarge_data();
    void notAFileOrTooLarge();
    void unwritableFolderThenGoodSave();
};

void TestStoredProfile::recordShift_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<qint64>("startPoints"); // the career's points before
    QTest::addColumn<bool>("recorded");
    QTest::addColumn<qint64>("careerPoints");
    QTest::addColumn<qint64>("shiftPoints");
    QTest::addColumn<qint64>("landings");
    QTest::addColumn<QString>("label");
    QTest::addColumn<double>("duration");

    const QString nothing = scoreSync(R"({"totalPoints":0,"counts":{}})");
    // With nothing scored the length decides: 19.9 s is dropped and 20 s, in the next row, is
    // kept, so the limit itself counts as long enough.
    QTest::newRow("19.9 s, nothing scored") << nothing << 19.9 << qint64(0) << false << qint64(0) << qint64(0) << qint64(0) << "" << 0.0;
    QTest::newRow("20 s, nothing scored") << nothing << 20.0 << qint64(0) << true << qint64(0) << qint64(0) << qint64(0) << "" << 20.0;
    // A single landing is enough to keep a shift of 5 s, even with zero points.
    QTest::newRow("short but scored") << scoreSync(R"({"totalPoints":0,"counts":{"landingsWorked":1}})") << 5.0 << qint64(0)
                                      << true << qint64(0) << qint64(0) << qint64(1) << "" << 5.0;
    // The career's total stops at zero: 30 - 50 would be -20 and becomes 0. The shift keeps its
    // own -50.
    QTest::newRow("-50 on 30 points") << scoreSync(R"({"totalPoints":-50,"positionLabel":"SoCal Approach"})") << 600.0
                                      << qint64(30) << true << qint64(0) << qint64(-50) << qint64(0) << "SoCal Approach" << 600.0;
    // Fractions are cut, not rounded: 12.9 becomes 12 and 3.7 becomes 3, where rounding would give
    // 13 and 4.
    QTest::newRow("fraction cut off") << scoreSync(R"({"totalPoints":12.9,"counts":{"landingsWorked":3.7}})") << 60.0
                                      << qint64(0) << true << qint64(12) << qint64(12) << qint64(3) << "" << 60.0;
    QTest::newRow("no counts, no label") << scoreSync(R"({"totalPoints":40})") << 60.0 << qint64(0) << true << qint64(40)
                                         << qint64(40) << qint64(0) << "" << 60.0;
    // Optional members of the wrong type count as absent: the landings are 0 and the label is
    // empty, but the 5 points are still recorded.
    QTest::newRow("counts not an object, label a number")
        << scoreSync(R"({"totalPoints":5,"counts":[1],"positionLabel":7})") << 60.0 << qint64(0) << true << qint64(5)
        << qint64(5) << qint64(0) << "" << 60.0;
    // This and the next two rows have no breakdown object at the expected place, so nothing is
    // recorded, although 60 s would be long enough.
    QTest::newRow("not JSON") << QStringLiteral("{\"breakdown\":") << 60.0 << qint64(0) << false << qint64(0) << qint64(0)
                              << qint64(0) << "" << 0.0;
    QTest::newRow("breakdown not an object") << QStringLiteral(R"({"breakdown":"big"})") << 60.0 << qint64(0) << false
                                             << qint64(0) << qint64(0) << qint64(0) << "" << 0.0;
    QTest::newRow("an array") << QStringLiteral(R"([{"breakdown":{}}])") << 60.0 << qint64(0) << false << qint64(0) << qint64(0)
                              << qint64(0) << "" << 0.0;
    // Beyond 64 bits: held at the end of the range, never a wrapped or undefined value.
    QTest::newRow("1e300 points") << scoreSync(R"({"totalPoints":1e300,"counts":{"landingsWorked":-1e300}})") << 60.0
                                  << qint64(5) << true << std::numeric_limits<qint64>::max()
                                  << std::numeric_limits<qint64>::max() << std::numeric_limits<qint64>::min() << "" << 60.0;
    // Here each number fits and only the sum doesn't. The total has to stay at the maximum; plain
    // signed addition would overflow, which C++ leaves undefined.
    QTest::newRow("sum past 64 bits") << scoreSync(R"({"totalPoints":9223372036854775807})") << 60.0
                                      << std::numeric_limits<qint64>::max() << true << std::numeric_limits<qint64>::max()
                                      << std::numeric_limits<qint64>::max() << qint64(0) << "" << 60.0;
    // A length that is no number counts as none, so the file stays writable.
    QTest::newRow("length not a number, scored") << scoreSync(R"({"totalPoints":10})") << std::nan("") << qint64(0) << true
                                                 << qint64(10) << qint64(10) << qint64(0) << "" << 0.0;
    // The infinite length becomes 0 before it is compared with the 20 s limit. Compared as it is,
    // it would pass and the empty shift would be recorded.
    QTest::newRow("infinite length, nothing scored") << nothing << std::numeric_limits<double>::infinity() << qint64(0)
                                                     << false << qint64(0) << qint64(0) << qint64(0) << "" << 0.0;
}

void TestStoredProfile::recordShift()
{
    QFETCH(QString, text);
    QFETCH(double, seconds);
    QFETCH(qint64, startPoints);
    QFETCH(bool, recorded);
    QFETCH(qint64, careerPoints);
    QFETCH(qint64, shiftPoints);
    QFETCH(qint64, landings);
    QFETCH(QString, label);
    QFETCH(double, duration);
    Career career;
    // Earlier points are brought in by recording a shift of that size, so in these rows the list
    // already holds one shift before the tested one.
    if (startPoints > 0) {
        career->recordShift(scoreSync(QStringLiteral(R"({"totalPoints":%1})").arg(startPoints)), std::nullopt, 60);
        QCOMPARE(career->data().atcPoints, startPoints);
    }
    const qsizetype before = career->data().recent.size();
    const QByteArray fileBefore = career.file();
    career->recordShift(text, QStringLiteral("m1"), seconds);

    QCOMPARE(career->data().recent.size(), before + (recorded ? 1 : 0));
    if (!recorded) {
        // If there was no earlier shift both sides are empty: a dropped shift must not even create
        // the file.
        QCOMPARE(career.file(), fileBefore); // nothing written
        // For a dropped shift the remaining columns are only fillers and must not be compared.
        return;
    }
    QCOMPARE(career->data().atcPoints, careerPoints);
    // The newest shift stands first, so this is the one just recorded and not the one that
    // supplied the starting points.
    const Profile::Shift &shift = career->data().recent.first();
    QCOMPARE(shift.points, shiftPoints);
    QCOMPARE(shift.counts.landingsWorked, landings);
    QCOMPARE(shift.positionLabel, label);
    QCOMPARE(shift.durationSec, duration);
    QCOMPARE(shift.missionId, std::optional<QString>(QStringLiteral("m1")));
    // A new shift has no sent value at all, rather than false, and so the file has no such key
    // either.
    QCOMPARE(shift.sent, std::nullopt);
    QCOMPARE(shift.ended, fixedNow);
    QVERIFY(shift.breakdown);
    // Equal to the length of the list only because these rows stay far below its limit; past that
    // the two part.
    QCOMPARE(career->data().shiftsWorked, qint64(before + 1));
    // What was recorded is on disk and reads back the same.
    QCOMPARE(career.reopen()->data(), career->data());
}

// The shifts are worth 1 to 31 points, so the points tell which shift is which.
void TestStoredProfile::thirtyFirstShiftDropsTheOldest()
{
    Career career;
    for (int i = 1; i <= 31; ++i)
        career->recordShift(scoreSync(QStringLiteral(R"({"totalPoints":%1})").arg(i)), std::nullopt, 60);
    const QList<Profile::Shift> recent = career->data().recent;
    QCOMPARE(recent.size(), 30);
    QCOMPARE(recent.first().points, 31);
    QCOMPARE(recent.last().points, 2); // the first, unsent, is gone and never offered again
    QCOMPARE(career->unsentShifts().size(), 30);
    // Unsent shifts come oldest first, the reverse of the recent list: 2 points lead here, 31
    // points lead there.
    QCOMPARE(career->unsentShifts().first().points, 2);
    QCOMPARE(career->data().shiftsWorked, 31);
    // The totals still count the shift that fell out of the list: 1 + 2 + ... + 31 = 496, where
    // the 30 that are left add up to 495.
    QCOMPARE(career->data().atcPoints, 31 * 32 / 2);

    // A breakdown bigger than 64 KiB isn't kept; the shift is.
    const QString big = QString(70 * 1024, QLatin1Char('x'));
    // The note alone has 71,680 characters, above the 65,536 bytes of 64 KiB. Points are read from
    // the same text, so they must be taken even when the text itself isn't kept.
    career->recordShift(scoreSync(QStringLiteral(R"({"totalPoints":1,"note":"%1"})").arg(big)), std::nullopt, 60);
    QCOMPARE(career->data().recent.first().breakdown, std::nullopt);
    QCOMPARE(career->data().recent.first().points, 1);
}

void TestStoredProfile::unsentAndMarkSent()
{
    Career career;
    for (int i = 1; i <= 3; ++i) // A, B, C; stored newest first: C, B, A
        career->recordShift(scoreSync(QStringLiteral(R"({"totalPoints":%1})").arg(i)), std::nullopt, 60);
    // Ids are random, so they are picked up by position: index 2 is the oldest shift, A.
    const QUuid a = career->data().recent.at(2).id;
    const QUuid b = career->data().recent.at(1).id;
    const QUuid c = career->data().recent.at(0).id;
    career->markSent({b});
    QCOMPARE(career->data().recent.at(1).sent, std::optional<bool>(true));
    QCOMPARE(career->data().recent.at(0).sent, std::nullopt);
    QList<QUuid> order;
    for (const Profile::Shift &s : career->unsentShifts())
        order.append(s.id);
    // With the middle one sent, A and C remain, still oldest first, so marking one shift doesn't
    // disturb the order of the rest.
    QCOMPARE(order, (QList<QUuid>{a, c}));

    // An empty set writes nothing; ids that match nothing still rewrite the file.
    QFile::remove(career.path);
    // The file was deleted just before, so its return shows whether a call wrote it, even when the
    // content would be the same.
    career->markSent({});
    QVERIFY(!QFile::exists(career.path));
    QSignalSpy changed(career.profile.get(), &Profile::changed);
    // A random id matches no shift: the record stays as it was and changed isn't emitted, but the
    // save still happens.
    career->markSent({QUuid::createUuid()});
    QVERIFY(QFile::exists(career.path));
    QCOMPARE(changed.size(), 0);
    career->markSent({a, c});
    // Two shifts marked in one call give one signal, not one for each id.
    QCOMPARE(changed.size(), 1);
    QVERIFY(career->unsentShifts().isEmpty());
    QVERIFY(career.reopen()->unsentShifts().isEmpty());
}

void TestStoredProfile::recordMission()
{
    Career career;
    // A failed try counts as an attempt and sets the date, but leaves the best time unset; 50 s
    // would otherwise look like a record.
    career->recordMission(finished(QStringLiteral("m1"), false, 50, 0));
    Profile::MissionRecord r = career->missionRecord(QStringLiteral("m1"));
    QCOMPARE(r.attempts, 1);
    QCOMPARE(r.passes, 0);
    QCOMPARE(r.bestStars, 0);
    QCOMPARE(r.bestTimeSec, std::nullopt);
    QCOMPARE(r.lastPlayed, std::optional<QDateTime>(fixedNow));

    career->recordMission(finished(QStringLiteral("m1"), true, 80, 3));
    // Slower and with fewer stars than the pass before: 95 s and 2 stars must not replace 80 s and
    // 3 stars.
    career->recordMission(finished(QStringLiteral("m1"), true, 95, 2));
    r = career->missionRecord(QStringLiteral("m1"));
    QCOMPARE(r.attempts, 3);
    QCOMPARE(r.passes, 2);
    QCOMPARE(r.bestStars, 3);
    QCOMPARE(r.bestTimeSec, std::optional<double>(80));

    // A status that isn't finished records nothing; a mission never flown is the empty record.
    MissionStatus running = finished(QStringLiteral("m1"), true, 10, 3);
    // Its 10 s would beat the best time of 80 s, so it would show in the record if an unfinished
    // status were counted.
    running.state = MissionStatus::State::running;
    career->recordMission(running);
    QCOMPARE(career->missionRecord(QStringLiteral("m1")).attempts, 3);
    // Asking for an unknown mission returns default values, so callers needn't check first whether
    // it was ever flown.
    QCOMPARE(career->missionRecord(QStringLiteral("m9")), Profile::MissionRecord{});
    QCOMPARE(career.reopen()->missionRecord(QStringLiteral("m1")), r);
}

// Names are cut to 40 characters as a reader sees them, not to 40 QString code units; the rows lie
// on either side of that limit.
void TestStoredProfile::rename_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    const QString forty = QString(40, QLatin1Char('a'));
    QTest::newRow("short") << "  Ana  " << "  Ana  "; // no trimming
    QTest::newRow("50 characters") << QString(50, QLatin1Char('b')) << QString(40, QLatin1Char('b'));
    // An emoji, or a letter with its combining accent, is one character even as several code units.
    const QString flag = QString::fromUtf8("\U0001F1FA\U0001F1F8");
    // The flag is two code points and four UTF-16 units. It is the 40th character, so it is kept
    // whole and the name has 43 units; only "dd" goes.
    QTest::newRow("emoji at 40") << QString(39, QLatin1Char('c')) + flag + QStringLiteral("dd") << QString(39, QLatin1Char('c')) + flag;
    // As the 41st character the flag is dropped completely. Cutting by units or code points could
    // leave half of it behind.
    QTest::newRow("emoji at 41") << forty + flag << forty;
    const QString accented = QStringLiteral("e\u0301");
    // The accent is a separate code unit, so the kept name has 41 units. A cut at 40 units would
    // leave the bare letter.
    QTest::newRow("combining accent at 40") << QString(39, QLatin1Char('e')) + accented + QStringLiteral("x")
                                            << QString(39, QLatin1Char('e')) + accented;
    QTest::newRow("empty") << "" << "";
}

void TestStoredProfile::rename()
{
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    Career career;
    career->rename(typed);
    QCOMPARE(career->data().displayName, kept);
    // Reading the name back from disk also shows that the file holds the shortened name and not
    // what was typed.
    QCOMPARE(career.reopen()->data().displayName, kept);
}

// A shift and a mission are recorded first, so the points, counts, recent shifts and missions all
// have something to lose.
void TestStoredProfile::resetKeepsTheName()
{
    Career career;
    career->rename(QStringLiteral("Ana"));
    career->recordShift(scoreSync(R"({"totalPoints":40,"counts":{"goArounds":2}})"), std::nullopt, 600);
    career->recordMission(finished(QStringLiteral("m1"), true, 80, 3));
    career->reset();
    CareerRecord fresh;
    fresh.displayName = QStringLiteral("Ana");
    // Compared with a new record that has only the name set, so whatever else survived the reset
    // fails the test.
    QCOMPARE(career->data(), fresh);
    QCOMPARE(career.reopen()->data(), fresh);
}

void TestStoredProfile::roundTrip()
{
    Career career;
    // The quotes need escaping in JSON and the ü takes two bytes in UTF-8, so a slip in either
    // shows when the name is read back.
    career->rename(QStringLiteral("Ana \"Ace\" ü"));
    career->recordShift(scoreSync(R"({"totalPoints":40,"positionLabel":"LAX Tower","counts":{"goArounds":2}})"),
                        std::nullopt, 612.5);
    career->recordMission(finished(QStringLiteral("m1"), false, 10, 0));
    const QByteArray text = career.file();
    const QJsonObject root = QJsonDocument::fromJson(text).object();
    const QJsonObject shift = root.value("recent").toArray().at(0).toObject();
    // Ids upper case, dates to the second with Z, optional members left out, indented.
    QCOMPARE(shift.value("id").toString(), career->data().recent.first().id.toString(QUuid::WithoutBraces).toUpper());
    QCOMPARE(shift.value("ended").toString(), QStringLiteral("2026-12-16T15:04:05Z"));
    // This shift was recorded without a mission and isn't sent, and the failed mission below has
    // no best time. Their keys must be missing, not present with a null.
    QVERIFY(!shift.contains("missionId"));
    QVERIFY(!shift.contains("sent"));
    const QJsonObject mission = root.value("missions").toObject().value("m1").toObject();
    QVERIFY(!mission.contains("bestTimeSec"));
    QCOMPARE(mission.value("lastPlayed").toString(), QStringLiteral("2026-12-16T15:04:05Z"));
    // Four spaces mark a member of the outermost object. The damaged-file rows search for text
    // with this spacing, so another layout would break them as well.
    QVERIFY(text.contains("\n    \"atcPoints\": 40"));
    // QJsonObject gives its keys sorted, so this checks which keys exist and not their order in
    // the file.
    QCOMPARE(root.keys(), (QStringList{"atcPoints", "counts", "displayName", "missions", "recent", "secondsWorked",
                                       "shiftsWorked", "version"}));
    // Decodes the text directly, so a fault in the format shows apart from a fault in opening or
    // reading the file.
    const auto back = CareerRecord::decode(text);
    QF_VERIFY_EXPECTED(back);
    QCOMPARE(*back, career->data());
    QCOMPARE(career.reopen()->problem(), std::nullopt);
}

void TestStoredProfile::unreadableFile_data()
{
    QTest::addColumn<QByteArray>("change"); // "from|to" replaced in a good file, or a whole file
    QTest::newRow("junk") << QByteArray("=not json");
    // The twelve spaces choose the counts inside the shift: the career's own counts are indented
    // by only four and stay good. One bad shift makes the whole file unreadable.
    QTest::newRow("a shift without counts") << QByteArray("            \"counts\"|            \"kounts\"");
    // Nothing follows the bar, so the key goes together with its comma. The rest is still valid
    // JSON and only the missing key can be the cause.
    QTest::newRow("missing key") << QByteArray("\"shiftsWorked\": 1,|");
    QTest::newRow("points as text") << QByteArray("\"atcPoints\": 40|\"atcPoints\": \"40\"");
    QTest::newRow("fractional points") << QByteArray("\"atcPoints\": 40|\"atcPoints\": 40.5");
    // The offset names the same moment as Z and is refused all the same, as is a fraction of a
    // second: only the exact form that is written can be read.
    QTest::newRow("date with an offset") << QByteArray("15:04:05Z|15:04:05+00:00");
    QTest::newRow("date with a fraction") << QByteArray("15:04:05Z|15:04:05.250Z");
    QTest::newRow("date alone") << QByteArray("2026-12-16T15:04:05Z|2026-12-16");
    // Puts an x in front of the id, which leaves a valid text that is no longer a UUID.
    QTest::newRow("id not a UUID") << QByteArray("\"id\": \"|\"id\": \"x");
    // Adds a key that is normally left out: an optional member may be missing, but if present it
    // must have the right type.
    QTest::newRow("sent as text") << QByteArray("\"positionLabel\"|\"sent\": \"yes\", \"positionLabel\"");
}

void TestStoredProfile::unreadableFile()
{
    QFETCH(QByteArray, change);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("profile.json"));
    QByteArray text;
    {
        // The good file comes from the profile itself, so the rows damage what is really written.
        // The block ends this profile and closes the file before the text is changed.
        StoredProfile good(path, [] { return fixedNow; });
        good.recordShift(scoreSync(R"({"totalPoints":40,"counts":{"goArounds":2}})"), std::nullopt, 600);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        text = f.readAll();
    }
    if (change.contains('|')) {
        const QList<QByteArray> parts = change.split('|');
        // A pattern that isn't found would leave the file good and test nothing, so it has to be
        // there before it is replaced.
        QVERIFY2(text.contains(parts[0]), parts[0].constData());
        text.replace(parts[0], parts[1]);
    } else {
        text = change;
    }
    {
        QFile f(path);
        // This block closes the file, and so flushes the text, before the next profile reads the
        // path.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    // The copy's name holds the second of the move, and this profile has no fixed clock. The times
    // before and after enclose it, so each second between them is tried below.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    StoredProfile profile(path);
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    QCOMPARE(profile.problem(), std::nullopt); // the notice tells it
    QCOMPARE(profile.data(), CareerRecord{});
    // Set aside under its exact name, bytes untouched; nothing else written.
    QStringList aside;
    for (qint64 t = before; t <= after; ++t) {
        const QString name = QStringLiteral("profile.unreadable-%1.json").arg(t);
        if (QFile::exists(dir.filePath(name)))
            aside.append(name);
    }
    QCOMPARE(aside.size(), 1);
    QFile kept(dir.filePath(aside.first()));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), text);
    // The file was moved, not copied: the path is free, and a fresh career isn't saved until
    // something changes.
    QVERIFY(!QFile::exists(path));
    // The notice says where the copy lies, and goes on saying it after a save and a restart.
    QCOMPARE(profile.setAside(), dir.filePath(aside.first()));
    QVERIFY2(profile.setAsideNotice().contains(dir.filePath(aside.first())), qPrintable(profile.setAsideNotice()));

    profile.rename(QStringLiteral("Ana"));
    QCOMPARE(profile.problem(), std::nullopt);
    QVERIFY(QFile::exists(path));
    QCOMPARE(profile.setAside(), dir.filePath(aside.first()));
    // The file at the path is good by now, so the place of the copy can't come from finding damage
    // again; it has to be known after a restart too.
    StoredProfile restarted(path);
    QCOMPARE(restarted.data().displayName, QStringLiteral("Ana"));
    QCOMPARE(restarted.setAside(), dir.filePath(aside.first()));
}

void TestStoredProfile::notAFileOrTooLarge_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("named pipe") << "fifo";
    QTest::newRow("folder") << "folder";
    QTest::newRow("300 MiB") << "huge";
}

// Only a regular file of sensible size is read: a pipe would hold the start for good, a huge
// file stall it. Each is moved aside like a damaged one and a fresh career starts.
void TestStoredProfile::notAFileOrTooLarge()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("profile.json"));
    if (kind == "fifo") {
        // mkfifo is a C call and wants the path in the file system's own encoding, which
        // encodeName gives.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == "folder") {
        QVERIFY(QDir().mkdir(path));
    } else {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 300 MiB is 314,572,800 bytes, all reading as zero.
        QVERIFY(f.resize(300LL * 1024 * 1024)); // sparse: no disk used
    }
    StoredProfile profile(path, [] { return fixedNow; });
    QCOMPARE(profile.data(), CareerRecord{});
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(!profile.setAside().isEmpty());
    QVERIFY(QFileInfo(profile.setAside()).fileName().startsWith(QStringLiteral("profile.unreadable-")));
    // The pipe and the folder are moved as what they are; only the huge file is still a regular
    // file under its new name.
    QCOMPARE(QFileInfo(profile.setAside()).isFile(), kind == "huge");
    // The path must be usable again after the move: this save has to create a normal file there,
    // which the last check reads back.
    profile.recordShift(scoreSync(R"({"totalPoints":40})"), std::nullopt, 600);
    QCOMPARE(profile.problem(), std::nullopt);
    QCOMPARE(StoredProfile(path).data().atcPoints, 40);
}

void TestStoredProfile::unwritableFolderThenGoodSave()
{
    // A file where the folder should be: no save can succeed, whatever rights the test runs with.
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Quillfield"));
    {
        // The block closes the file again. It has the name of the folder the profile needs, so no
        // path below it can be created.
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    StoredProfile profile(folder + QStringLiteral("/profile.json"), [] { return fixedNow; });
    QCOMPARE(profile.problem(), std::nullopt); // nothing written at start
    QSignalSpy problems(&profile, &StoredProfile::problemChanged);
    profile.recordShift(scoreSync(R"({"totalPoints":40})"), std::nullopt, 600);
    const QString prefix = QStringLiteral("Your profile couldn't be saved: ");
    QVERIFY(profile.problem());
    // The prefix alone isn't enough: some reason has to follow it.
    QVERIFY2(profile.problem()->startsWith(prefix) && profile.problem()->size() > prefix.size(), qPrintable(*profile.problem()));
    QCOMPARE(profile.data().atcPoints, 40); // kept in memory
    // The same problem again notifies nobody.
    profile.rename(QStringLiteral("A"));
    // Two saves have failed by now, but the problem's text stayed the same, so only the first one
    // was announced.
    QCOMPARE(problems.size(), 1);

    QVERIFY(QFile::remove(folder));
    QVERIFY(QDir().mkpath(folder));
    // The good save writes the whole record, not just the new name: the 40 points that so far were
    // only in memory reach the file with it.
    profile.rename(QStringLiteral("Ana"));
    QCOMPARE(profile.problem(), std::nullopt);
    // Clearing the problem is a change as well, so the count goes from 1 to 2.
    QCOMPARE(problems.size(), 2);
    StoredProfile reread(folder + QStringLiteral("/profile.json"));
    QCOMPARE(reread.data().atcPoints, 40);
    QCOMPARE(reread.data().displayName, QStringLiteral("Ana"));
}

// These tests show no windows, so a plain QCoreApplication without a display is enough.
QTEST_GUILESS_MAIN(TestStoredProfile)
#include "tst_storedprofile.moc"
