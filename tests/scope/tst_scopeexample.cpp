// The coach card's example reaching a real scope screen's command line.

#include "ScopeFixture.h"

#include "engine/MissionController.h"
#include "instructions/CommandBar.h"
#include "instructions/Dock.h"
#include "missions/CoachCard.h"
#include "radar/ScopeInput.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

class TestScopeExample : public QObject
{
    Q_OBJECT
private slots:
    void everyClickFillsTheCommandLine();
    void exampleGoesToTheLineOfTheAircraftItNames_data();
    void exampleGoesToTheLineOfTheAircraftItNames();
};

void TestScopeExample::everyClickFillsTheCommandLine()
{
    ScopeFixture f;
    f.work({ownedBy(QStringLiteral("UAL512"), QStringLiteral("SCT1"))});
    ScopeScreen &screen = f.make();
    MissionController &missions = f.session->missions();
    // An example offered before the screen appeared is not its to take.
    QCOMPARE(screen.input().typed(), QString());

    Mission mission;
    mission.id = QStringLiteral("m2");
    mission.number = 2;
    mission.title = QStringLiteral("Release and take-off");
    Mission::Step step;
    step.title = QStringLiteral("Ask for a release");
    step.example = QStringLiteral("UAL512 rel");
    step.until.kind = QStringLiteral("release");
    mission.steps = {step};
    MissionStatus status;
    status.missionId = mission.id;
    status.state = MissionStatus::State::running;
    status.timeLimitSec = 480;
    CoachCard card(missions, true, {});
    card.showStatus(mission, status);
    auto *chip = card.findChild<QPushButton *>(QStringLiteral("example"));
    QVERIFY(chip);

    const qint64 focusBefore = screen.input().focusTick();
    const qsizetype sentBefore = sentLocal(f.env.core).size();
    chip->click();
    QCOMPARE(screen.input().typed(), QString("UAL512 rel"));
    QCOMPARE(screen.input().focusTick(), focusBefore + 1);
    auto *line = screen.findChild<QLineEdit *>(QStringLiteral("commandField"));
    QVERIFY(line);
    QCOMPARE(line->text(), QString("UAL512 rel"));

    // The player clears it; the same example again fills it again.
    screen.input().setTyped(QString());
    chip->click();
    QCOMPARE(screen.input().typed(), QString("UAL512 rel"));
    QCOMPARE(screen.input().focusTick(), focusBefore + 2);
    // Nothing goes to the engine until Return.
    for (qsizetype i = sentBefore; i < sentLocal(f.env.core).size(); ++i)
        QVERIFY(!sentLocal(f.env.core).at(i).contains(QStringLiteral("command")));
}

void TestScopeExample::exampleGoesToTheLineOfTheAircraftItNames_data()
{
    QTest::addColumn<QString>("selected"); // empty: nothing selected
    QTest::addColumn<QString>("example");
    QTest::addColumn<QString>("dockFor"); // empty: no dock, the command bar takes it
    QTest::newRow("nothing selected: the command bar's") << "" << "SWA2214 c24R" << "";
    QTest::newRow("another aircraft's dock open") << "AAL1960" << "SWA2214 c24R" << "SWA2214";
    QTest::newRow("callsign typed in lower case") << "AAL1960" << "swa2214 ho" << "SWA2214";
    QTest::newRow("its own dock open") << "SWA2214" << "SWA2214 ho" << "SWA2214";
    QTest::newRow("no callsign: the open dock's") << "AAL1960" << "r230" << "AAL1960";
    QTest::newRow("an aircraft not in the picture") << "" << "UAL512 luaw" << "";
}

// A dock's line is for its own aircraft: an example naming another aircraft typed into it
// was refused on Return ("Not sent: that reads as an instruction for SWA2214").
void TestScopeExample::exampleGoesToTheLineOfTheAircraftItNames()
{
    QFETCH(QString, selected);
    QFETCH(QString, example);
    QFETCH(QString, dockFor);
    ScopeFixture f;
    f.work({ownedBy(QStringLiteral("AAL1960"), QStringLiteral("SCT1")), ownedBy(QStringLiteral("SWA2214"), QStringLiteral("SCT1"))});
    ScopeScreen &screen = f.make();
    if (!selected.isEmpty())
        screen.setSelectedId(selected);
    f.session->missions().offerExample(example);

    QCOMPARE(screen.input().typed(), example);
    QCOMPARE(screen.selectedId().value_or(QString()), dockFor);
    Dock *dock = nullptr;
    for (Dock *d : screen.findChildren<Dock *>()) {
        if (!d->model().takenDown())
            dock = d;
    }
    QCOMPARE(dock != nullptr, !dockFor.isEmpty());
    if (dock) {
        QCOMPARE(dock->model().aircraft().callsign, dockFor);
        QCOMPARE(dock->model().lineText(), example);
    }
}

QTEST_MAIN(TestScopeExample)
#include "tst_scopeexample.moc"
