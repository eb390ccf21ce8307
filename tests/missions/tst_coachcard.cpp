/*
 * Checks what the coach card displays for a given mission and status. Each test builds a Card,
 * passes both straight to showStatus, then finds child widgets by object name and compares their
 * text, colour or visibility. What the status doesn't carry, such as hinted steps and mistake
 * labels, comes from the rig's controller, and the tests set it before showStatus. Functions
 * ending in _data supply the rows that the test of the same name fetches by column name.
 */
#include "MissionRig.h"

#include "missions/CoachCard.h"
#include "theme/ScopeTheme.h"
#include "theme/Theme.h"

#include <QAbstractButton>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

#include <limits>

namespace {

// Searches the card's descendants at any depth. A missing name or wrong type ends the whole run
// with the name printed, instead of handing back a null pointer. The default type serves callers
// that need visibility alone.
template<typename T = QWidget>
T *part(QWidget &card, const char *name)
{
    T *w = card.findChild<T *>(QLatin1String(name));
    if (!w)
        qFatal("no %s", name);
    return w;
}

// Shown, as the overlay would show it, so visibility reads true for what is on screen.
struct Card
{
    // Declared before card because the card's constructor takes the rig's controller; it is also
    // destroyed after the card.
    MissionRig rig;
    CoachCard card;
    explicit Card(bool expanded = true) : card(rig.missions(), expanded, {})
    {
        card.resize(CoachCard::cardWidth, 600);
        card.show();
    }
    // A hidden part gives false, but an absent one aborts in part(), so a "not shown" check still
    // proves that the widget exists.
    bool shows(const char *name) { return part(card, name)->isVisible(); }
};

// Keeps the order in which the labels are found, so comparing the list checks the order of the
// chips as well as their text.
QStringList chipTexts(QWidget &card)
{
    QStringList out;
    for (QLabel *l : part(card, "mistakes")->findChildren<QLabel *>(QStringLiteral("chip")))
        out << l->text();
    return out;
}

} // namespace

class TestCoachCard : public QObject
{
    Q_OBJECT
private slots:
    void timeLeft_data();
    void timeLeft();
    void step_data();
    void step();
    void engineTextIsPlain();
    void mistakeChipsFollowTheKeys();
    void goals_data();
    void goals();
    void foldsFromTheSettingAndKeepsIt();
    void exampleOfferedOnEveryClick();
};

void TestCoachCard::timeLeft_data()
{
    QTest::addColumn<double>("limit");
    QTest::addColumn<double>("elapsed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("amber");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Exactly 120 seconds is still the normal colour; the warning starts below that. The next row
    // has 119.9 left and reads 1:59, because fractions are dropped, not rounded up to 2:00.
    QTest::newRow("120.0 s left") << 480.0 << 360.0 << "2:00" << false;
    QTest::newRow("119.9 s left") << 480.0 << 360.1 << "1:59" << true;
    QTest::newRow("61.9 s left") << 480.0 << 418.1 << "1:01" << true;
    // 480 - 500 gives -20, which must show as zero and not as a negative time.
    QTest::newRow("past the limit") << 480.0 << 500.0 << "0:00" << true;
    // Comparisons with NaN are false, so a plain "less than" test would miss it. Both NaN rows
    // expect zero in the warning colour.
    QTest::newRow("elapsed not a number") << 480.0 << nan << "0:00" << true;
    QTest::newRow("limit not a number") << nan << 10.0 << "0:00" << true;
}

void TestCoachCard::timeLeft()
{
    QFETCH(double, limit);
    QFETCH(double, elapsed);
    QFETCH(QString, text);
    QFETCH(bool, amber);
    Card c;
    MissionStatus s = sampleStatus(MissionStatus::State::running, 1);
    s.timeLimitSec = limit;
    s.elapsedSec = elapsed;
    c.card.showStatus(sampleMission(), s);
    QLabel *time = part<QLabel>(c.card, "timeLeft");
    QCOMPARE(time->text(), text);
    QCOMPARE(textColour(time), amber ? ScopeTheme::warning : ScopeTheme::text);
    QCOMPARE(time->toolTip(), QString("Time left"));
}

void TestCoachCard::step_data()
{
    QTest::addColumn<qint64>("index");
    QTest::addColumn<bool>("hinted");
    QTest::addColumn<QString>("counter"); // empty: "Finishing up" instead
    QTest::addColumn<bool>("tryRow");
    QTest::addColumn<bool>("showHint");
    QTest::addColumn<bool>("hintText");
    QTest::addColumn<bool>("continueButton");
    // The continue button belongs to the step completed by "ack". This step has no example or
    // hint, so those parts stay hidden.
    QTest::newRow("acknowledgement step") << qint64(0) << false << "Step 1 of 3" << false << false << false << true;
    QTest::newRow("step with example and hint") << qint64(1) << false << "Step 2 of 3" << true << true << false << false;
    // Same step as the row above, but its index is in the hinted set: the hint's text replaces the
    // button that offers it.
    QTest::newRow("hint taken") << qint64(1) << true << "Step 2 of 3" << true << false << true << false;
    QTest::newRow("example, no hint") << qint64(2) << false << "Step 3 of 3" << true << false << false << false;
    // Valid indexes are 0 to 2, so -1 and 3 lie just outside at either end. Both must show the
    // finishing text without reading a step.
    QTest::newRow("index -1") << qint64(-1) << false << "" << false << false << false << false;
    QTest::newRow("index = count") << qint64(3) << false << "" << false << false << false << false;
}

void TestCoachCard::step()
{
    QFETCH(qint64, index);
    QFETCH(bool, hinted);
    QFETCH(QString, counter);
    QFETCH(bool, tryRow);
    QFETCH(bool, showHint);
    QFETCH(bool, hintText);
    QFETCH(bool, continueButton);
    Card c;
    // The hint state is in place before the card is filled, so the first showStatus already has to
    // take it into account.
    if (hinted)
        c.rig.missions().setHinted({index});
    c.card.showStatus(sampleMission(), sampleStatus(MissionStatus::State::running, index));
    QCOMPARE(c.shows("finishingUp"), counter.isEmpty());
    QCOMPARE(c.shows("stepCounter"), !counter.isEmpty());
    if (!counter.isEmpty())
        QCOMPARE(part<QLabel>(c.card, "stepCounter")->text(), counter);
    QCOMPARE(c.shows("example"), tryRow);
    QCOMPARE(c.shows("showHint"), showHint);
    QCOMPARE(c.shows("hint"), hintText);
    if (hintText)
        QCOMPARE(textColour(part<QLabel>(c.card, "hint")), ScopeTheme::warning);
    QCOMPARE(c.shows("continue"), continueButton);
    // Expected for every row, including the indexes outside the mission: the player can leave at
    // any step.
    QVERIFY(c.shows("leaveMission"));
}

void TestCoachCard::engineTextIsPlain()
{
    Card c;
    Mission m = sampleMission();
    m.title = QStringLiteral("<b>Release</b>");
    m.steps[1].text = QStringLiteral("Type <i>rel</i> & wait");
    m.steps[1].example = QStringLiteral("UAL512 rel & go");
    c.card.showStatus(m, sampleStatus(MissionStatus::State::running, 1));
    // Covers all labels, hidden ones included. With Qt's default automatic format, text holding
    // tags could be rendered as rich text and the tags would vanish.
    for (QLabel *label : c.card.findChildren<QLabel *>())
        QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(part<QLabel>(c.card, "stepText")->text(), QString("Type <i>rel</i> & wait"));
    // A button reads '&' as a mnemonic: the chip shows the example as written.
    QCOMPARE(part<QPushButton>(c.card, "example")->text(), QString("UAL512 rel && go"));
}

void TestCoachCard::mistakeChipsFollowTheKeys()
{
    Card c;
    MissionCatalog catalog = sampleCatalog();
    // The key that sorts first has the label that would sort last.
    catalog.mistakeLabels.insert(QStringLiteral("a_first"), QStringLiteral("Zulu last"));
    // Replaces the catalogue the rig installed, so the extra label is known before the chips are
    // built.
    c.rig.missions().setCatalog(catalog);
    MissionStatus s = sampleStatus(MissionStatus::State::running, 1);
    s.mistakes = {{"separation_loss", 3}, {"late_hand_off", 2}, {"a_first", 1}, {"never_made", 0}};
    c.card.showStatus(sampleMission(), s);
    // Chips follow key order: a_first, late_hand_off, separation_loss. A key without a label shows
    // its own name with underscores turned into spaces, and never_made gets no chip because its
    // count is 0.
    QCOMPARE(chipTexts(c.card), (QStringList{"Zulu last × 1", "late hand off × 2", "Separation lost × 3"}));

    // With nothing but a zero count left, the whole row has to disappear, including the chips from
    // the previous call.
    s.mistakes = {{"never_made", 0}};
    c.card.showStatus(sampleMission(), s);
    QVERIFY(!c.shows("mistakes"));
}

void TestCoachCard::goals_data()
{
    QTest::addColumn<qint64>("done");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("green");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("maximum");
    // Nothing to do counts as done, hence green. The bar's maximum is 1 because a QProgressBar
    // with both ends at 0 shows a busy indicator.
    QTest::newRow("0 of 0") << qint64(0) << qint64(0) << "0/0" << true << 0 << 1;
    QTest::newRow("1 of 2") << qint64(1) << qint64(2) << "1/2" << false << 1 << 2;
    // The text keeps the raw numbers while the bar is held within its range: 5 of 2 fills it at 2,
    // and -3 of 2 in the next row leaves it at 0.
    QTest::newRow("over the count") << qint64(5) << qint64(2) << "5/2" << true << 2 << 2;
    QTest::newRow("negative done") << qint64(-3) << qint64(2) << "-3/2" << false << 0 << 2;
}

void TestCoachCard::goals()
{
    QFETCH(qint64, done);
    QFETCH(qint64, count);
    QFETCH(QString, text);
    QFETCH(bool, green);
    QFETCH(int, value);
    QFETCH(int, maximum);
    Card c;
    MissionStatus s = sampleStatus(MissionStatus::State::running, 1);
    // A single goal, so the lookups by name below can't pick up another goal's widgets.
    s.goals = {{QStringLiteral("released"), count, QStringLiteral("Get a release"), done}};
    c.card.showStatus(sampleMission(), s);
    QLabel *progress = part<QLabel>(c.card, "goalProgress");
    QCOMPARE(progress->text(), text);
    QCOMPARE(textColour(progress), green ? ScopeTheme::good : ScopeTheme::textDim);
    QProgressBar *bar = part<QProgressBar>(c.card, "goalBar");
    QCOMPARE(bar->value(), value);
    QCOMPARE(bar->maximum(), maximum);
    // The bar's colour is set through its style sheet, so its text is searched. An unmet goal uses
    // the accent colour here, though its label is dim.
    QVERIFY(bar->styleSheet().contains(Theme::css(green ? ScopeTheme::good : ScopeTheme::accent)));
}

void TestCoachCard::foldsFromTheSettingAndKeepsIt()
{
    Card c(false);
    c.card.showStatus(sampleMission(), sampleStatus(MissionStatus::State::running, 1));
    auto *chevron = part<QAbstractButton>(c.card, "chevron");
    QVERIFY(c.card.collapsed());
    QCOMPARE(chevron->property("symbol").toString(), QString("chevron.up"));
    // Folding hides the step and the leave button but keeps the goals in view.
    QVERIFY(c.shows("goal"));
    QVERIFY(!c.shows("stepTitle"));
    QVERIFY(!c.shows("leaveMission"));

    // The engine's next word leaves the fold alone.
    MissionStatus later = sampleStatus(MissionStatus::State::running, 2);
    // Step and time both differ from the first status, so the card has something new to draw while
    // it stays folded.
    later.elapsedSec = 31;
    c.card.showStatus(sampleMission(), later);
    QVERIFY(c.card.collapsed());

    chevron->click();
    QVERIFY(!c.card.collapsed());
    QCOMPARE(chevron->property("symbol").toString(), QString("chevron.down"));
    QVERIFY(c.shows("stepTitle"));
    // The setting itself is never written.
    QVERIFY(c.rig.env.appSettings.coachExpanded());
}

void TestCoachCard::exampleOfferedOnEveryClick()
{
    Card c;
    c.card.showStatus(sampleMission(), sampleStatus(MissionStatus::State::running, 1));
    // The spy has to be attached before the clicks, since it records only signals sent after that.
    QSignalSpy ticks(&c.rig.missions(), &MissionController::exampleTickChanged);
    auto *chip = part<QPushButton>(c.card, "example");
    // Without focus on click, the chip doesn't take the keyboard from the widget that has it.
    QCOMPARE(chip->focusPolicy(), Qt::NoFocus);
    chip->click();
    chip->click();
    // Both clicks offer the same text, so a signal sent only when the text changes would give 1.
    // The count of 2 shows that repeats are announced too.
    QCOMPARE(ticks.size(), 2);
    QCOMPARE(c.rig.missions().example(), QString("UAL512 rel"));
}

// Supplies main() with the application object that widgets need. The include below brings in the
// meta-object code for a Q_OBJECT class declared in a source file.
QTEST_MAIN(TestCoachCard)
#include "tst_coachcard.moc"
