/*
 * Checks the debrief card of a finished mission attempt: the lines it builds from a mission, a
 * status and the profile's record, and what its buttons file and send. Most tests build a Debrief,
 * which puts a rig into the finished status first and then makes the card on that rig and shows
 * it. Clicks go through the card's own buttons, and their effects are read back from the rig's
 * lists of filed reports and sent messages. Widgets are found by object name, so renaming one in
 * the card breaks these tests.
 */
#include "MissionRig.h"

#include "missions/MissionDebrief.h"
#include "missions/MissionStars.h"
#include "theme/ScopeTheme.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QLayout>
#include <QtTest>

namespace {

// Looks a child up by object name and type, at any depth. A missing name, or a widget of another
// type under that name, ends the whole run through qFatal, so callers can use the result without a
// null check.
template<typename T = QWidget>
T *part(QWidget &card, const QString &name)
{
    T *w = card.findChild<T *>(name);
    if (!w)
        qFatal("no %s", qPrintable(name));
    return w;
}

// A profile whose record of every mission is the one given.
struct FixedRecord : Profile
{
    MissionRecord record;
    MissionRecord missionRecord(const QString &) const override { return record; }
};

// A finished attempt of m2, its debrief shown.
struct Debrief
{
    // Declared before the card so that it is destroyed after it: members go in reverse order, and
    // the card is built on this rig's missions and reports.
    MissionRig rig;
    std::unique_ptr<MissionDebrief> card;
    explicit Debrief(const MissionStatus &status = passed(2))
    {
        // The rig takes the status before the card exists, so the card is built on a controller
        // that already has the attempt. Swapping the two would test a card that watches the
        // attempt arrive, which is what bestLineFollowsTheRecord does for the record.
        rig.startIn(status);
        card = std::make_unique<MissionDebrief>(rig.missions(), rig.reports());
        card->showStatus(sampleMission(), status);
        card->resize(620, 640);
        // A child's isVisible() stays false until its window is shown, so shows() would be false
        // for every part without this.
        card->show();
    }
    static MissionStatus passed(qint64 stars)
    {
        MissionStatus s = sampleStatus(MissionStatus::State::passed, 3);
        s.stars = stars;
        s.reason = QStringLiteral("UAL512 is airborne.");
        return s;
    }
    // A misspelt name stops the run in part() instead of reading as hidden, so a negated check
    // can't pass by accident.
    bool shows(const QString &name) { return part(*card, name)->isVisible(); }
    // The texts come in the order of the child widgets, and the tests compare whole lists, so the
    // order of the facts on the card counts as well as their wording.
    QStringList facts()
    {
        QStringList out;
        for (QLabel *l : card->findChildren<QLabel *>(QStringLiteral("fact")))
            out << l->text();
        return out;
    }
    void click(const QString &name) { part<QPushButton>(*card, name)->click(); }
};

} // namespace

class TestMissionDebrief : public QObject
{
    Q_OBJECT
private slots:
    void reason_data();
    void reason();
    void bestLine_data();
    void bestLine();
    void facts_data();
    void facts();
    void whatHappened();
    void noteKeptAcrossThePlaceholder();
    void sendFilesOnceThenThanks();
    void failedSaveKeepsTheForm();
    void retryFilesTheRatingThenStarts();
    void freePlayWithoutARatingFilesNothing();
    void bestLineFollowsTheRecord();
    void tallContentScrolls();
};

// The star count is the index of the next star to earn: a pass with 1 star reads nextStar[1],
// "Pass without a mistake." A failed attempt gets the bare reason, and so does a pass with 3
// stars, because index 3 is past the end of a three-element list.
void TestMissionDebrief::reason_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<qint64>("stars");
    QTest::addColumn<QStringList>("nextStar");
    QTest::addColumn<QString>("line");
    const QStringList three{"Get it airborne in time.", "Pass without a mistake.", "Pass without a hint."};
    const QString reason = QStringLiteral("Reason.");
    QTest::newRow("failed") << "failed" << qint64(0) << three << reason;
    QTest::newRow("passed 3") << "passed" << qint64(3) << three << reason;
    QTest::newRow("passed 1: the second element") << "passed" << qint64(1) << three
                                                  << reason + " Next star: Pass without a mistake.";
    // The entry at index 0 exists but is empty. The line must then end with the reason, without a
    // "Next star:" that names nothing.
    QTest::newRow("passed 0, empty first") << "passed" << qint64(0) << QStringList{"", "b", "c"} << reason;
    // Index 2 lies outside a one-element list, so the length has to be checked before the lookup.
    QTest::newRow("passed 2, list too short") << "passed" << qint64(2) << QStringList{"a"} << reason;
    // A negative count passes a check against the upper end alone, so the lower end needs its own.
    QTest::newRow("passed -1") << "passed" << qint64(-1) << three << reason;
}

void TestMissionDebrief::reason()
{
    QFETCH(QString, state);
    QFETCH(qint64, stars);
    QFETCH(QStringList, nextStar);
    QFETCH(QString, line);
    Mission m = sampleMission();
    m.nextStar = nextStar;
    MissionStatus s = sampleStatus(state == "passed" ? MissionStatus::State::passed : MissionStatus::State::failed, 3);
    s.stars = stars;
    s.reason = QStringLiteral("Reason.");
    // The text is checked on the static function first and on the label afterwards, so a failure
    // tells a wrong wording from a label that wasn't filled.
    QCOMPARE(MissionDebrief::reasonLine(m, s), line);

    Debrief d(s);
    // The constructor showed sampleMission() with its own nextStar list. Showing the row's mission
    // again replaces that, and also proves that a second showStatus() rewrites the reason.
    d.card->showStatus(m, s);
    QCOMPARE(part<QLabel>(*d.card, "reason")->text(), line);
    QLabel *verdict = part<QLabel>(*d.card, "verdict");
    QCOMPARE(verdict->text(), state == "passed" ? QString("Mission passed") : QString("Mission failed"));
    QCOMPARE(textColour(verdict), state == "passed" ? ScopeTheme::text : ScopeTheme::danger);
    QCOMPARE(d.card->findChild<MissionStars *>()->isVisible(), state == "passed");
    QCOMPARE(part<QPushButton>(*d.card, "retry")->text(), state == "passed" ? QString("Fly it again") : QString("Try again"));
}

// The line is made from the record alone. Only a count of 1 takes the singular, so 0 gives "0
// stars", and the time drops out whole, separator included, when the record has none.
void TestMissionDebrief::bestLine_data()
{
    QTest::addColumn<qint64>("attempts");
    QTest::addColumn<qint64>("passes");
    QTest::addColumn<qint64>("best");
    QTest::addColumn<double>("time"); // negative: none
    QTest::addColumn<QString>("line");
    QTest::newRow("one of everything") << qint64(1) << qint64(1) << qint64(1) << -1.0 << "Best: 1 star · 1 try";
    QTest::newRow("plurals and a time") << qint64(3) << qint64(2) << qint64(2) << 95.0 << "Best: 2 stars · 1:35 · 3 tries";
    // Seconds are cut, not rounded: 61.9 becomes 61 and reads 1:01.
    QTest::newRow("passed with no stars") << qint64(2) << qint64(1) << qint64(0) << 61.9 << "Best: 0 stars · 1:01 · 2 tries";
    // Four attempts without a pass leave no best to tell, so the line is empty and the label
    // hidden.
    QTest::newRow("never passed") << qint64(4) << qint64(0) << qint64(0) << -1.0 << "";
}

void TestMissionDebrief::bestLine()
{
    QFETCH(qint64, attempts);
    QFETCH(qint64, passes);
    QFETCH(qint64, best);
    QFETCH(double, time);
    QFETCH(QString, line);
    // Made before the rig so that it outlives it: the controller is handed a pointer to this
    // profile.
    FixedRecord profile;
    profile.record.attempts = attempts;
    profile.record.passes = passes;
    profile.record.bestStars = best;
    // A negative time in the row leaves bestTimeSec untouched, which is how a record without a
    // time looks to the card.
    if (time >= 0)
        profile.record.bestTimeSec = time;
    MissionRig rig;
    rig.missions().useProfile(&profile);
    MissionDebrief card(rig.missions(), rig.reports());
    card.showStatus(sampleMission(), Debrief::passed(1));
    card.show();
    QLabel *label = part<QLabel>(card, "best");
    QCOMPARE(label->text(), line);
    QCOMPARE(label->isVisible(), !line.isEmpty());
}

// Worked time is cut to whole seconds and never goes below zero: 95.9 reads 1:35 and -5 reads
// 0:00. Hints take the singular for 1 only.
void TestMissionDebrief::facts_data()
{
    QTest::addColumn<qint64>("hints");
    QTest::addColumn<double>("elapsed");
    QTest::addColumn<QStringList>("facts");
    QTest::newRow("no hint") << qint64(0) << 95.9 << QStringList{"1:35 worked", "1/1 released", "0/1 takeoff", "0 hints"};
    QTest::newRow("one hint") << qint64(1) << 30.0 << QStringList{"0:30 worked", "1/1 released", "0/1 takeoff", "1 hint"};
    QTest::newRow("two hints, negative time") << qint64(2) << -5.0
                                              << QStringList{"0:00 worked", "1/1 released", "0/1 takeoff", "2 hints"};
}

void TestMissionDebrief::facts()
{
    QFETCH(qint64, hints);
    QFETCH(double, elapsed);
    QFETCH(QStringList, facts);
    MissionStatus s = Debrief::passed(2);
    s.hintsUsed = hints;
    s.elapsedSec = elapsed;
    // Finishes the first goal only, so the list shows one goal met (1/1) beside one still open
    // (0/1).
    s.goals[0].done = 1;
    Debrief d(s);
    QCOMPARE(d.facts(), facts);
}

void TestMissionDebrief::whatHappened()
{
    MissionStatus s = Debrief::passed(2);
    // The first kind has a wording of its own, "Separation lost". The second has none and falls
    // back to its own name with the underscores turned into spaces. The tags in the first text
    // show whether the label treats it as markup.
    s.log = {{12, "separation_loss", "UAL512 and <b>SWA1</b> came within 2 nm.", {"UAL512"}},
             {40, "went_around_twice", "SWA1 went around.", {}}};
    Debrief d(s);
    QVERIFY(d.shows("log"));
    QStringList kinds, texts;
    for (QLabel *l : d.card->findChildren<QLabel *>("logKind"))
        kinds << l->text();
    for (QLabel *l : d.card->findChildren<QLabel *>("logText")) {
        texts << l->text();
        QCOMPARE(l->textFormat(), Qt::PlainText);
    }
    QCOMPARE(kinds, (QStringList{"Separation lost", "went around twice"}));
    QCOMPARE(texts.first(), QString("UAL512 and <b>SWA1</b> came within 2 nm."));

    // The same card showed entries a moment ago, so this checks that an empty log hides the
    // section again, not just that it starts hidden.
    s.log.clear();
    d.card->showStatus(sampleMission(), s);
    QVERIFY(!d.shows("log"));
}

// The note and the send button stay hidden until a rating is chosen. The prompt depends on the
// rating, with the change between 3 and 4, but the editor is the same one throughout, so typed
// text survives a change of mind.
void TestMissionDebrief::noteKeptAcrossThePlaceholder()
{
    Debrief d;
    QVERIFY(!d.shows("note"));
    QVERIFY(!d.shows("send"));
    d.click("rate3");
    QCOMPARE(d.card->rating(), 3);
    auto *note = part<QPlainTextEdit>(*d.card, "note");
    QVERIFY(note->isVisible());
    QCOMPARE(note->placeholderText(), QString("What was confusing or frustrating? (optional)"));
    QTest::keyClicks(note, "The release button hid");
    d.click("rate4");
    QCOMPARE(note->placeholderText(), QString("What did you like? Anything to improve? (optional)"));
    QCOMPARE(note->toPlainText(), QString("The release button hid"));
    // Clicking the chosen star again keeps it.
    d.click("rate4");
    QCOMPARE(d.card->rating(), 4);
    QCOMPARE(part<QPushButton>(*d.card, "rate5")->accessibleName(), QString("5 of 5"));
    // A later finished status of the same attempt keeps the form as typed.
    MissionStatus later = Debrief::passed(2);
    later.elapsedSec = 90;
    d.card->showStatus(sampleMission(), later);
    QCOMPARE(note->toPlainText(), QString("The release button hid"));
    QCOMPARE(d.card->rating(), 4);
}

// Sending files one report with the rating and the note, marks the attempt as rated and swaps the
// form for the thanks.
void TestMissionDebrief::sendFilesOnceThenThanks()
{
    Debrief d;
    d.click("rate4");
    QTest::keyClicks(part<QPlainTextEdit>(*d.card, "note"), "Clear steps");
    d.click("send");
    QCOMPARE(d.rig.filed.size(), 1);
    const FiledReport &r = d.rig.filed.first();
    QCOMPARE(r.kind, MissionReports::Kind::debrief);
    QCOMPARE(r.rating, std::optional<int>(4));
    QCOMPARE(r.message, QString("Clear steps"));
    QVERIFY(r.reasons.isEmpty());
    QVERIFY(d.rig.missions().rated());
    QVERIFY(d.shows("thanks"));
    QVERIFY(!d.shows("feedbackForm"));
    QCOMPARE(part<QLabel>(*d.card, "thanks")->text(), QString("Thanks! It's saved with your feedback."));

    // Called directly because the form with its button is hidden by now. Both this and the retry
    // below would file a chosen rating that hadn't been sent yet, so the count staying at 1 shows
    // that the attempt is closed to further reports.
    d.card->sendFeedback();
    d.click("retry"); // "Fly it again": nothing more filed, a new attempt
    QCOMPARE(d.rig.filed.size(), 1);
    QCOMPARE(d.rig.sent.last(), QString("start:m2"));
}

void TestMissionDebrief::failedSaveKeepsTheForm()
{
    Debrief d;
    // Makes the rig's save fail. The attempt must then stay unrated, since being rated is what
    // blocks another send.
    d.rig.saveWorks = false;
    d.click("rate2");
    QTest::keyClicks(part<QPlainTextEdit>(*d.card, "note"), "Lost");
    d.click("send");
    QVERIFY(!d.rig.missions().rated());
    QVERIFY(d.shows("feedbackForm"));
    QVERIFY(!d.shows("thanks"));
    QCOMPARE(d.card->rating(), 2);
    QCOMPARE(d.card->note(), QString("Lost"));
    QVERIFY(d.shows("problem"));
    QCOMPARE(part<QLabel>(*d.card, "problem")->text(), QString("The report couldn't be saved: disk full"));

    // Once the disk takes it, the same form files.
    d.rig.saveWorks = true;
    d.click("send");
    // One report, not two: the failed try left nothing behind in the list.
    QCOMPARE(d.rig.filed.size(), 1);
    QVERIFY(d.shows("thanks"));
}

void TestMissionDebrief::retryFilesTheRatingThenStarts()
{
    Debrief d(sampleStatus(MissionStatus::State::failed, 2));
    // Read before the click, because the retry moves the counter on: with attempt n here, the
    // report must say n and the controller n + 1 afterwards.
    const qint64 attempt = d.rig.missions().attempt();
    d.click("rate2");
    d.click("retry");
    QCOMPARE(d.rig.filed.size(), 1);
    QCOMPARE(d.rig.filed.first().rating, std::optional<int>(2));
    // Filed for the attempt that ended, before the new one began.
    QCOMPARE(d.rig.filed.first().attemptWhenFiled, attempt);
    QCOMPARE(d.rig.sent.last(), QString("start:m2"));
    QCOMPARE(d.rig.missions().attempt(), attempt + 1);
}

// Going to free play sends "quit", clears the active mission and counts one leave. With no star
// chosen there is nothing to file on the way.
void TestMissionDebrief::freePlayWithoutARatingFilesNothing()
{
    Debrief d;
    d.click("freePlay");
    QVERIFY(d.rig.filed.isEmpty());
    QCOMPARE(d.rig.sent.last(), QString("quit"));
    QVERIFY(!d.rig.missions().activeId());
    QCOMPARE(d.rig.leaves, 1);
}

void TestMissionDebrief::bestLineFollowsTheRecord()
{
    // The card is made from the status; the attempt is recorded just after it.
    MissionRig rig;
    rig.startIn(Debrief::passed(0));
    MissionDebrief card(rig.missions(), rig.reports());
    card.showStatus(sampleMission(), Debrief::passed(0));
    card.show();
    QCOMPARE(part<QLabel>(card, "best")->text(), QString("Best: 0 stars · 0:30 · 1 try"));
    MissionStatus better = Debrief::passed(2);
    better.elapsedSec = 20;
    // The card isn't handed this status. The second attempt, with 2 stars in 20 seconds, reaches
    // only the rig, so the new line can appear only if the card follows the record by itself.
    rig.startIn(better);
    QCOMPARE(part<QLabel>(card, "best")->text(), QString("Best: 2 stars · 0:20 · 2 tries"));
}

// The card asks for its natural height up to maxHeight and scrolls beyond that.
void TestMissionDebrief::tallContentScrolls()
{
    MissionStatus s = Debrief::passed(2);
    Debrief shortOne(s);
    const int natural = shortOne.card->heightForWidth(620);
    QVERIFY(natural < MissionDebrief::maxHeight);
    // The scrolling part at its whole height, and the buttons pinned under it.
    QCOMPARE(natural, shortOne.card->widget()->layout()->totalHeightForWidth(620) + shortOne.card->footerHeight());

    s.reason = QString("A very long reason that goes on. ").repeated(40);
    for (int i = 0; i < 30; ++i)
        s.log.append({double(i), "step", QStringLiteral("Step %1 done.").arg(i), {}});
    Debrief tall(s);
    QCOMPARE(tall.card->heightForWidth(620), MissionDebrief::maxHeight);
    // The content alone is taller than the limit, so the height above is really the cap and not a
    // natural height that happens to match.
    QVERIFY(tall.card->widget()->layout()->totalHeightForWidth(620) > MissionDebrief::maxHeight);
}

// Supplies a main() that makes a QApplication, which widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_MAIN(TestMissionDebrief)
#include "tst_missiondebrief.moc"
