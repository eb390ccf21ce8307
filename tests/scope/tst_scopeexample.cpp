// The coach card's example reaching a real scope screen's command line.

#include "ScopeFixture.h"

#include "engine/MissionController.h"
#include "instructions/CommandBar.h"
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

QTEST_MAIN(TestScopeExample)
#include "tst_scopeexample.moc"
