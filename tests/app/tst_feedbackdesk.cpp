/*
 * Exercises the feedback store from saving a report to mailing it. A desk reads its folder in the
 * background and signals when done, while a save writes one JSON file and puts the report at the
 * front of the list. Most tests therefore wait for the read first, then save, and often open a
 * second desk on the same folder to prove what reached the disk. Each test works in its own
 * temporary folder, so they share no reports. The mail, context and version tests check exact
 * text.
 */
#include "app/FeedbackDesk.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTest>
#include <QUrlQuery>

#include <sys/stat.h>
#include <unistd.h>

using Kind = FeedbackDesk::Kind;
using Report = FeedbackDesk::Report;

namespace {

// A failed QVERIFY here returns only from this helper; the calling test is marked failed but
// carries on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The baseline that the loading tests spoil one field at a time. It has no rating, because a
// report without one is valid.
QJsonObject validReport(const QString &id, const QString &created)
{
    return QJsonObject{
        {"id", id},
        {"created", created},
        {"kind", "idea"},
        {"message", "More fixes"},
        {"reasons", QJsonArray{}},
        {"context", QJsonObject{{"engine", "this computer"}}},
        {"app", "0.1.0 (3) Linux"},
        {"sent", false},
    };
}

QByteArray json(const QJsonObject &o)
{
    return QJsonDocument(o).toJson();
}

// A desk over `folder` whose background read has finished.
std::unique_ptr<FeedbackDesk> loadedDesk(const QString &folder)
{
    auto desk = std::make_unique<FeedbackDesk>(folder);
    QSignalSpy loaded(desk.get(), &FeedbackDesk::loaded);
    // If the read has already ended there is no signal left to wait for. The spy is attached
    // before this check, so a later signal is not missed.
    if (desk->isLoading())
        loaded.wait(5000);
    return desk;
}

QStringList ids(const QList<Report> &reports)
{
    QStringList out;
    for (const Report &r : reports)
        out << r.id;
    return out;
}

} // namespace

// Qt Test calls a slot ending in _data first and then runs the slot of the same name once for each
// row it added.
class TestFeedbackDesk : public QObject
{
    Q_OBJECT

private slots:
    void roundTripInTemporaryHome();
    void deletedWhileReading();
    void idsAreFormattedAndUnique();
    void messageIsTrimmedAndLimited_data();
    void messageIsTrimmedAndLimited();
    void loadingSkipsBadFilesNewestFirst();
    void newReportGoesFirstAndLoadDoesNotDuplicate();
    void unwritableFolderSaysSoAndNeverFallsBack();
    void mailBody_data();
    void mailBody();
    void mailLinkEncodesEverything();
    void sessionContext();
    void appVersion_data();
    void appVersion();
};

void TestFeedbackDesk::deletedWhileReading()
{
    // A desk closed before its folder was read must not be called back when the read ends.
    QTemporaryDir dir;
    // Opening for writing creates each file and the temporary QFile closes it at once. The files
    // stay empty, so none of them holds a report.
    for (int i = 0; i < 20; ++i)
        QFile(dir.filePath(QStringLiteral("r%1.json").arg(i))).open(QIODevice::WriteOnly);
    // Each desk is destroyed straight after its construction, when its read may be waiting,
    // running or just finished. Twenty rounds make it likely that several of these cases occur.
    for (int i = 0; i < 20; ++i)
        std::make_unique<FeedbackDesk>(dir.path()).reset();
    // Lets the reads left in the global thread pool end before the event loop is run.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(10000));
    // Delivers what the finished reads may have queued. A call aimed at a destroyed desk would
    // show up here.
    QCoreApplication::processEvents();
    auto desk = loadedDesk(dir.path());
    QVERIFY(desk->saved().isEmpty());
}

void TestFeedbackDesk::roundTripInTemporaryHome()
{
    QTemporaryDir home;
    // Must be set before defaultFolder() is called, so that the test uses the temporary home and
    // leaves the user's real reports alone.
    qputenv("QF_SUPPORT_DIR", home.path().toUtf8());
    const QString folder = FeedbackDesk::defaultFolder();
    QCOMPARE(folder, home.path() + "/feedback");

    auto desk = loadedDesk(folder);
    // Nothing has been saved yet, so opening the desk is already enough to create the folder.
    QVERIFY(QFileInfo(folder).isDir());
    QVERIFY(desk->saved().isEmpty());

    const FeedbackDesk::Context context{{"engine", "this computer"}, {"seat", "SCT-A,SCT-B"}};
    const auto rated = desk->save(Kind::Debrief, 4, "  Great mission \n", {}, context);
    QVERIFY(rated);
    const auto plain = desk->save(Kind::Leaving, std::nullopt, "", {"Too hard"}, {});
    QVERIFY(plain);
    QVERIFY(!desk->problem());
    QCOMPARE(rated->message, "Great mission");
    QCOMPARE(rated->created.timeSpec(), Qt::UTC);
    // The file stores whole seconds. Dropping the milliseconds at creation is what lets a report
    // read back compare equal to the one returned by save().
    QCOMPARE(rated->created.time().msec(), 0);
    QVERIFY(!rated->sent);

    // The file: named after the id, keys sorted, no "rating" key without a rating.
    QFile file(folder + "/" + plain->id + ".json");
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject stored = QJsonDocument::fromJson(file.readAll()).object();
    QCOMPARE(stored.keys(), (QStringList{"app", "context", "created", "id", "kind", "message", "reasons", "sent"}));
    QVERIFY(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$").match(stored["created"].toString()).hasMatch());
    QCOMPARE(stored["kind"].toString(), "leaving");

    // Another run reads both back, equal field for field.
    auto again = loadedDesk(folder);
    QCOMPARE(again->saved().size(), 2);
    // Both saves can fall within the same second, so their order after a reload is not relied on;
    // the rated report is found by its id.
    const Report readRated = again->saved().at(again->saved().at(0).id == rated->id ? 0 : 1);
    QCOMPARE(readRated, *rated);
    QCOMPARE(readRated.rating, std::optional<int>(4));
    // Cleared while the temporary home still exists, so that later code does not resolve to a
    // deleted folder.
    qunsetenv("QF_SUPPORT_DIR");
}

void TestFeedbackDesk::idsAreFormattedAndUnique()
{
    QTemporaryDir dir;
    auto desk = loadedDesk(dir.path());
    // The id is the creation time, the kind and six upper-case hex digits, for example
    // 2026-03-05T14-07-09Z-bug-0A1B2C. The time is captured for the comparison below.
    const QRegularExpression form("^(\\d{4}-\\d\\d-\\d\\dT\\d\\d-\\d\\d-\\d\\dZ)-bug-[0-9A-F]{6}$");
    QSet<QString> seen;
    for (int i = 0; i < 25; ++i) {
        const auto report = desk->save(Kind::Bug, std::nullopt, "again", {}, {});
        QVERIFY(report);
        const auto match = form.match(report->id);
        QVERIFY2(match.hasMatch(), qPrintable(report->id));
        // The id must carry the report's own time, with hyphens for colons because the id is also
        // the file name: 14:07:09 becomes 14-07-09.
        QCOMPARE(match.captured(1), report->created.toString(Qt::ISODate).replace(':', '-'));
        seen.insert(report->id);
    }
    // Same second, same kind: the suffix keeps every name apart.
    QCOMPARE(seen.size(), 25);
    // Counts files as well as ids: a clash would overwrite an earlier report and leave fewer than
    // 25.
    QCOMPARE(QDir(dir.path()).entryList({"*.json"}, QDir::Files).size(), 25);
}

// Each row pairs the text typed with the text expected after trimming and limiting to 4000
// characters.
void TestFeedbackDesk::messageIsTrimmedAndLimited_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("stored");
    const QString four = QString(4000, 'a');
    QTest::newRow("4000 kept whole") << four << four;
    QTest::newRow("4001 cut to 4000") << four + "b" << four;
    QTest::newRow("spaces and line breaks only") << " \n\t \r\n " << "";
    // The order matters. Cutting first would count the three leading blanks, and trimming
    // afterwards would leave only 3997 letters.
    QTest::newRow("trimmed before cutting") << "\n  " + four + "b  \n" << four;
    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80"); // two UTF-16 units, one character
    // 3999 letters and one face make 4000 characters but 4001 UTF-16 units. The first face must
    // stay whole and the second must go; a cut by units would split the first face in half.
    QTest::newRow("characters, not code units") << QString(3999, 'a') + face + face << QString(3999, 'a') + face;
    const QString accented = QString::fromUtf8("e\xCC\x81"); // e + combining acute
    // The letter and its accent are two code points but count as one character, the 4000th. The z
    // is the 4001st and is dropped.
    QTest::newRow("combining marks stay with their letter") << QString(3999, 'a') + accented + "z"
                                                            << QString(3999, 'a') + accented;
}

void TestFeedbackDesk::messageIsTrimmedAndLimited()
{
    QFETCH(QString, message);
    QFETCH(QString, stored);
    QTemporaryDir dir;
    auto desk = loadedDesk(dir.path());
    const auto report = desk->save(Kind::Idea, std::nullopt, message, {}, {});
    QVERIFY(report);
    QCOMPARE(report->message, stored);
    // A second desk reads the file, so the limit is proved for what is stored and not only for the
    // returned report.
    auto again = loadedDesk(dir.path());
    QCOMPARE(again->saved().value(0).message, stored);
}

void TestFeedbackDesk::loadingSkipsBadFilesNewestFirst()
{
    QTemporaryDir dir;
    const QString d = dir.path();
    writeFile(d + "/old.json", json(validReport("old", "2026-01-01T10:00:00Z")));
    writeFile(d + "/new.json", json(validReport("new", "2026-03-05T14:07:09Z")));
    // Carries an offset: 08:00 at +01:00 is 07:00 UTC, which is checked after the load.
    writeFile(d + "/mid.json", json(validReport("mid", "2026-02-01T08:00:00+01:00")));
    QJsonObject nullRating = validReport("nullRating", "2025-12-31T23:59:59Z");
    // An explicit null counts as no rating and the report is kept, unlike the fractional rating
    // further down.
    nullRating["rating"] = QJsonValue::Null;
    writeFile(d + "/nullRating.json", json(nullRating));

    // Each of these is skipped.
    writeFile(d + "/upper.JSON", json(validReport("upper", "2026-04-01T00:00:00Z")));
    // Only the ending keeps this valid report out, and upper.JSON above shows that the match is
    // case-sensitive.
    writeFile(d + "/notes.txt", json(validReport("txt", "2026-04-01T00:00:00Z")));
    // These keys are required, so a report lacking one of them is refused as a whole. The bad
    // reports are dated later than the good ones, so one that slipped through would stand at the
    // top of the list.
    for (const char *key : {"sent", "reasons", "app", "context", "message", "id", "created"}) {
        QJsonObject o = validReport(QString("no-") + key, "2026-04-01T00:00:00Z");
        o.remove(key);
        writeFile(d + "/no-" + key + ".json", json(o));
    }
    QJsonObject unknownKind = validReport("unknownKind", "2026-04-01T00:00:00Z");
    unknownKind["kind"] = "rant";
    writeFile(d + "/unknownKind.json", json(unknownKind));
    QJsonObject halfRating = validReport("halfRating", "2026-04-01T00:00:00Z");
    // A rating must be a whole number. A fraction is not rounded; it rejects the file.
    halfRating["rating"] = 3.5;
    writeFile(d + "/halfRating.json", json(halfRating));
    QJsonObject numberContext = validReport("numberContext", "2026-04-01T00:00:00Z");
    // Context values must be strings, so a number here rejects the whole report.
    numberContext["context"] = QJsonObject{{"simTimeSec", 12}};
    writeFile(d + "/numberContext.json", json(numberContext));
    writeFile(d + "/badDate.json", json(validReport("badDate", "5 March 2026")));
    writeFile(d + "/garbage.json", "{\"id\": ");
    writeFile(d + "/array.json", "[1, 2, 3]");
    QJsonObject huge = validReport("huge", "2026-04-01T00:00:00Z");
    // The message alone is as long as the size limit, so the surrounding JSON pushes the file over
    // it. Apart from its size the report is valid.
    huge["message"] = QString(int(FeedbackDesk::maxReportFileBytes), 'x');
    writeFile(d + "/huge.json", json(huge));
    // A directory whose name matches the pattern must not be taken for a report.
    QVERIFY(QDir(d).mkdir("folder.json"));
    QVERIFY(QFile::link(d + "/gone.json", d + "/dangling.json")); // unreadable even for root
    // Opening a pipe for reading waits until someone writes to it, so the loader has to recognise
    // it before opening. Otherwise the test would hang here.
    QCOMPARE(::mkfifo(QFile::encodeName(d + "/pipe.json").constData(), 0600), 0); // would block a reader
    // Root ignores permission bits, so for root this file would be readable, load as a valid
    // report and break the expected list.
    if (geteuid() != 0) {
        writeFile(d + "/locked.json", json(validReport("locked", "2026-04-01T00:00:00Z")));
        QFile::setPermissions(d + "/locked.json", QFileDevice::Permissions());
    }

    // The static reader works synchronously, so its result can be checked without an event loop.
    const QList<Report> reports = FeedbackDesk::readFolder(d);
    // Order is by instant, newest first: March, February, January, then the last second of 2025.
    QCOMPARE(ids(reports), (QStringList{"new", "mid", "old", "nullRating"}));
    QCOMPARE(reports.at(1).created, QDateTime(QDate(2026, 2, 1), QTime(7, 0), Qt::UTC));
    QVERIFY(!reports.at(3).rating);

    // The store reads the same, in the background.
    FeedbackDesk desk(d);
    // Checked straight after construction, before the event loop has run: the constructor must
    // return without waiting for the read.
    QVERIFY(desk.isLoading());
    QSignalSpy loaded(&desk, &FeedbackDesk::loaded);
    QVERIFY(loaded.wait(5000));
    QCOMPARE(ids(desk.saved()), (QStringList{"new", "mid", "old", "nullRating"}));
    // Skipped files are passed over quietly and do not count as a problem for the user.
    QVERIFY(!desk.problem());
}

void TestFeedbackDesk::newReportGoesFirstAndLoadDoesNotDuplicate()
{
    QTemporaryDir dir;
    // Dated far ahead, so sorting by date alone would put this report before the one saved now.
    writeFile(dir.path() + "/future.json", json(validReport("future", "2099-01-01T00:00:00Z")));
    FeedbackDesk desk(dir.path());
    QSignalSpy loaded(&desk, &FeedbackDesk::loaded);
    // Saved while the folder is still being read: it must appear once, in front.
    const auto report = desk.save(Kind::Love, std::nullopt, "Nice", {}, {});
    QVERIFY(report);
    // The saved file may already lie in the folder when the background read reaches it, so the
    // same report can arrive from memory and from disk.
    if (desk.isLoading())
        QVERIFY(loaded.wait(5000));
    // A single entry for the id shows that the two sources were merged, and its place in front
    // shows that the load did not reorder by date.
    QCOMPARE(ids(desk.saved()), (QStringList{report->id, "future"}));
    const auto second = desk.save(Kind::Bug, std::nullopt, "Crash", {}, {});
    QCOMPARE(ids(desk.saved()), (QStringList{second->id, report->id, "future"}));
}

void TestFeedbackDesk::unwritableFolderSaysSoAndNeverFallsBack()
{
    QTemporaryDir home;
    // A plain file where the folder should be: the folder can't be made.
    writeFile(home.path() + "/feedback", "not a folder");
    // The place where a fallback would leave a report. Files may be there from before, so the test
    // compares the count before and after and does not expect zero.
    const QString tempReports = QDir::tempPath() + "/Quillfield/feedback";
    const qsizetype tempBefore = QDir(tempReports).entryList({"*.json"}, QDir::Files).size();

    auto desk = loadedDesk(home.path() + "/feedback");
    QSignalSpy problemChanged(desk.get(), &FeedbackDesk::problemChanged);
    // A failed save returns no report, so a caller cannot mistake it for a stored one.
    QVERIFY(!desk->save(Kind::Bug, std::nullopt, "Lost?", {}, {}));
    QVERIFY(desk->problem());
    QVERIFY2(desk->problem()->startsWith("The report couldn't be saved: "), qPrintable(*desk->problem()));
    // The text names the folder, so the user can tell which place could not be written.
    QVERIFY(desk->problem()->contains(home.path() + "/feedback"));
    QCOMPARE(problemChanged.count(), 1);
    // A report that did not reach the disk must not appear in the list either.
    QVERIFY(desk->saved().isEmpty());
    QCOMPARE(QDir(tempReports).entryList({"*.json"}, QDir::Files).size(), tempBefore);

    // Once the folder can be made, the next save succeeds and clears the problem.
    QVERIFY(QFile::remove(home.path() + "/feedback"));
    // The same desk is used again: the folder is made at the time of the save, so recovery needs
    // no restart.
    const auto report = desk->save(Kind::Bug, std::nullopt, "Now it works", {}, {});
    QVERIFY(report);
    QVERIFY(!desk->problem());
    QCOMPARE(desk->saved().size(), 1);

    // Root can write despite the permission bits, so the read-only case can only be tested as an
    // ordinary user.
    if (geteuid() != 0) {
        // Read and execute without write: the folder can still be listed and entered, but no file
        // can be created in it.
        QFile::setPermissions(home.path() + "/feedback", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        QVERIFY(!desk->save(Kind::Bug, std::nullopt, "Read-only", {}, {}));
        QVERIFY(desk->problem()->startsWith("The report couldn't be saved: "));
        QCOMPARE(desk->saved().size(), 1);
        // Counted without a *.json filter, so a leftover with another ending would be noticed too.
        QCOMPARE(QDir(home.path() + "/feedback").entryList(QDir::Files).size(), 1); // no partial file
        // Write permission is restored so that the temporary home can be removed with its
        // contents.
        QFile::setPermissions(home.path() + "/feedback", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}

void TestFeedbackDesk::mailBody_data()
{
    // The kind travels through the table as an int and is cast back in mailBody().
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("rating"); // -1: none
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("reasons");
    QTest::addColumn<QString>("body");

    // With a rating the first line is the title followed by the score out of five. Message,
    // signature and context come after it.
    QTest::newRow("rated") << int(Kind::Debrief) << 4 << "Good coaching" << QStringList()
                           << QString::fromUtf8("Mission rating \u00B7 4/5\n\nGood coaching\n\n\u2014\n"
                                                "Quillfield 1.2 (9) Linux\n"
                                                "aircraftOnScope: 12\nengine: this computer\nmissionElapsedSec: 80\n"
                                                "missionStars: 2\nsimTime: 14:05\nsimTimeSec: 50700\ntrafficLevel: real");
    // With no message and no reasons, their paragraphs vanish along with their blank lines, so the
    // dash follows the title directly.
    QTest::newRow("empty") << int(Kind::Bug) << -1 << "" << QStringList()
                           << QString::fromUtf8("Something's wrong\n\n\u2014\nQuillfield 1.2 (9) Linux\n"
                                                "aircraftOnScope: 12\nengine: this computer\nmissionElapsedSec: 80\n"
                                                "missionStars: 2\nsimTime: 14:05\nsimTimeSec: 50700\ntrafficLevel: real");
    // Reasons are joined with a semicolon on one line of their own.
    QTest::newRow("reasons") << int(Kind::Leaving) << -1 << "" << QStringList{"Too busy", "Lost"}
                             << QString::fromUtf8("Why I left a mission\n\nReasons: Too busy; Lost\n\n\u2014\n"
                                                  "Quillfield 1.2 (9) Linux\n"
                                                  "aircraftOnScope: 12\nengine: this computer\nmissionElapsedSec: 80\n"
                                                  "missionStars: 2\nsimTime: 14:05\nsimTimeSec: 50700\ntrafficLevel: real");
}

void TestFeedbackDesk::mailBody()
{
    QFETCH(int, kind);
    QFETCH(int, rating);
    QFETCH(QString, message);
    QFETCH(QStringList, reasons);
    QFETCH(QString, body);
    Report r;
    r.id = "x";
    r.kind = Kind(kind);
    // A value of -1 leaves the optional empty, which is not the same as a rating of zero.
    if (rating >= 0)
        r.rating = rating;
    r.message = message;
    r.reasons = reasons;
    r.app = "1.2 (9) Linux";
    // Given out of order: the body sorts by key.
    r.context = {{"trafficLevel", "real"}, {"simTimeSec", "50700"}, {"simTime", "14:05"}, {"missionStars", "2"},
                 {"missionElapsedSec", "80"}, {"engine", "this computer"}, {"aircraftOnScope", "12"}};
    QCOMPARE(FeedbackDesk::mailBody(r), body);

    QTemporaryDir dir;
    // The body comes from a static function, but the link needs a desk because the support address
    // is held by each one.
    FeedbackDesk desk(dir.path());
    const auto url = desk.mailURL(r);
    QVERIFY(url);
    QCOMPARE(url->scheme(), "mailto");
    QCOMPARE(url->path(), desk.supportAddress());
    const QUrlQuery query(*url);
    // Only subject and body are allowed; an unescaped ampersand in the text would add a third
    // item.
    QCOMPARE(query.queryItems(QUrl::FullyDecoded).size(), 2);
    QCOMPARE(query.queryItems().at(0).first, "subject");
    QCOMPARE(query.queryItemValue("subject", QUrl::FullyDecoded), "Quillfield feedback: " + FeedbackDesk::title(Kind(kind)));
    // Decoded fully, since line breaks and other reserved characters are percent-encoded inside
    // the link.
    QCOMPARE(query.queryItemValue("body", QUrl::FullyDecoded), body);
}

void TestFeedbackDesk::mailLinkEncodesEverything()
{
    QTemporaryDir dir;
    FeedbackDesk desk(dir.path());
    Report r;
    r.kind = Kind::Idea;
    // Holds characters with a meaning of their own in a link: & separates items, = ends a name, #
    // starts the fragment and % starts an escape. The line break, spaces and accented letter need
    // encoding too.
    r.message = "a&b=c+d#e%f?g\nnext line, 100% \u00E9";
    r.app = "? (?) Linux";
    const auto url = desk.mailURL(r);
    QVERIFY(url);
    const QByteArray encoded = url->toEncoded();
    QVERIFY2(!encoded.contains(' ') && !encoded.contains('\n') && !encoded.contains('#'), encoded.constData());
    // Parses the encoded bytes again, as a mail program would, and expects the body back
    // unchanged.
    QCOMPARE(QUrlQuery(QUrl::fromEncoded(encoded)).queryItemValue("body", QUrl::FullyDecoded), FeedbackDesk::mailBody(r));

    desk.setSupportAddress("");
    QVERIFY(!desk.mailURL(r));
    // Text that is not an address gives no link at all, so the caller has to handle an empty
    // result.
    desk.setSupportAddress("not an address");
    QVERIFY(!desk.mailURL(r));
}

void TestFeedbackDesk::sessionContext()
{
    using Facts = FeedbackDesk::SessionFacts;
    Facts facts;
    facts.engine = Facts::Engine::OnDevice;
    facts.simClockText = "--:--";
    // Seconds are cut, not rounded: 59.97 has to give 59.
    facts.worldTimeSec = 59.97;
    facts.aircraftCount = 0;
    facts.trafficLevel = "light";
    // Idle session: no seat, position, radio, mission or selection keys.
    QCOMPARE(FeedbackDesk::sessionContext(facts),
             (FeedbackDesk::Context{{"engine", "in the app"}, {"simTime", "--:--"}, {"simTimeSec", "59"},
                                    {"aircraftOnScope", "0"}, {"trafficLevel", "light"}}));

    facts.engine = Facts::Engine::ThisComputer;
    facts.mySectorIds = {"SCT-A", "SCT-B"};
    facts.positionLabel = "SoCal Approach";
    facts.aircraftCount = 37;
    for (int i = 1; i <= 11; ++i)
        facts.myRadio.append({i == 10 ? "controller" : "pilot", QString("AAL%1").arg(i), QString("line %1").arg(i)});
    // The step is counted from zero here and from one in the report, so 2 becomes 3. The elapsed
    // 125.9 s is cut to 125.
    facts.mission = Facts::Mission{"m3", "running", 2, 125.9, 1};
    // Fractions are dropped toward zero: 12000.7 gives 12000, 269.9 gives 269 and -250.5 gives
    // -250, where rounding down would give -251.
    facts.selected = Facts::Aircraft{"AAL1960", 12000.7, 269.9, -250.5};
    const auto c = FeedbackDesk::sessionContext(facts);
    QCOMPARE(c.value("seat"), "SCT-A,SCT-B");
    QCOMPARE(c.value("position"), "SoCal Approach");
    QCOMPARE(c.value("engine"), "this computer");
    QCOMPARE(c.value("aircraftOnScope"), "37");
    QCOMPARE(c.value("radioLog"), "AAL4: line 4 | AAL5: line 5 | AAL6: line 6 | AAL7: line 7 | AAL8: line 8 | "
                                  "AAL9: line 9 | ATC: line 10 | AAL11: line 11");
    QCOMPARE(c.value("mission"), "m3");
    QCOMPARE(c.value("missionState"), "running");
    QCOMPARE(c.value("missionStep"), "3");
    QCOMPARE(c.value("missionElapsedSec"), "125");
    QCOMPARE(c.value("missionStars"), "1");
    QCOMPARE(c.value("selected"), "AAL1960");
    QCOMPARE(c.value("selectedState"), "12000ft hdg 269 -250kt");

    facts.engine = Facts::Engine::Online;
    // NaN has no integer value, and converting it directly is undefined in C++, so it has to be
    // caught and reported as 0.
    facts.worldTimeSec = std::numeric_limits<double>::quiet_NaN();
    QCOMPARE(FeedbackDesk::sessionContext(facts).value("engine"), "online");
    QCOMPARE(FeedbackDesk::sessionContext(facts).value("simTimeSec"), "0");
}

void TestFeedbackDesk::appVersion_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("build");
    QTest::addColumn<QString>("text");
    QTest::newRow("both") << "1.4" << "52" << "1.4 (52) Linux";
    // Each missing part is replaced by its own question mark, so the shape of the text stays the
    // same.
    QTest::newRow("neither") << "" << "" << "? (?) Linux";
    QTest::newRow("no build") << "0.1.0" << "" << "0.1.0 (?) Linux";
}

void TestFeedbackDesk::appVersion()
{
    QFETCH(QString, version);
    QFETCH(QString, build);
    QFETCH(QString, text);
    // Version and build are passed in, so the result does not depend on how the test program was
    // built.
    QCOMPARE(FeedbackDesk::appVersion(version, build), text);
}

// Runs with a QCoreApplication: the background reads need an event loop, but nothing here needs a
// display.
QTEST_GUILESS_MAIN(TestFeedbackDesk)
#include "tst_feedbackdesk.moc"
