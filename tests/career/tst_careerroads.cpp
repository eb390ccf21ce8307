// Over the real core script, in the app and on the local engine: a schedule saved and put in use
// in the editor is the one the engine flies, and a position worked and given back lands in
// profile.json and on the career screen.

#include "career/ProfileView.h"
#include "common/TestPaths.h"
#include "career/ScheduleBuilder.h"
#include "career/StoredProfile.h"
#include "career/StoredScheduleLibrary.h"
#include "engine/SessionRoadKit.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QtTest>

class TestCareerRoads : public QObject
{
    Q_OBJECT
private slots:
    void scheduleAndShift_data();
    void scheduleAndShift();
};

void TestCareerRoads::scheduleAndShift_data()
{
    QTest::addColumn<bool>("localEngine");
    QTest::newRow("in the app") << false;
    QTest::newRow("local engine") << true;
}

void TestCareerRoads::scheduleAndShift()
{
    QFETCH(bool, localEngine);
    if (!runtimeBuilt())
        QSKIP(qPrintable(QStringLiteral("The core and engine are not laid out in ") + qfBinDir() + QStringLiteral(" (build the qf_sim_runtime target).")));
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("schedules.json")));
    StoredScheduleLibrary library(store);
    // Traffic that doesn't depend on the hour the test runs at.
    const CustomSchedule steady = steadyDay();
    library.save(steady);
    library.setActive(steady.id);
    StoredProfile profile(dir.filePath(QStringLiteral("profile.json")));
    Profile::install(&profile);
    const auto uninstall = qScopeGuard([] { Profile::install(nullptr); });
    Road road([&library](SessionParts &p) { p.schedules = &library; });
    if (localEngine)
        road->startThisMac();
    else
        road->startOnDevice(3);
    QVERIFY(road.live(60000));

    // "Save and use" on a Burbank schedule: the engine's hello names it.
    CustomSchedule burbank;
    burbank.id = QStringLiteral("6F1C2A4E-0000-4000-8000-0000000000B0");
    burbank.name = QStringLiteral("Burbank custom");
    burbank.airport = QStringLiteral("KBUR");
    burbank.hourly = QList<qint64>(24, 0);
    QList<ScheduleAirport> airports;
    bool asked = false;
    road->loadScheduleAirports([&](QList<ScheduleAirport> list) {
        airports = list;
        asked = true;
    });
    QVERIFY(waitFor([&] { return asked; }));
    QVERIFY(!airports.isEmpty());
    {
        ScheduleBuilder sheet(*road.session, airports, true, burbank);
        QVERIFY(waitFor([&] { return sheet.draft().baseline().has_value(); }));
        sheet.applyScale(2);
        sheet.save(true);
    }
    QCOMPARE(library.activeId(), std::optional<QString>(burbank.id));
    QVERIFY(waitFor([&] { return road->hello() && road->hello()->customScheduleId == burbank.id; }));

    // A position worked for a while and given back: a shift in the file and on the screen.
    const std::optional<OpenPosition> position = road.busiestPosition();
    QVERIFY(position);
    QVERIFY(road.claim(*position));
    QVERIFY(road.endRelief(*position));
    road->setSimSpeed(8);
    QVERIFY(waitFor([&] { return road->shiftSec() >= 30; }, 30000));
    road->send(ClientMessage::release(position->id));
    QVERIFY(waitFor([&] { return !profile.data().recent.isEmpty(); }, 20000));
    QFile file(dir.filePath(QStringLiteral("profile.json")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonArray recent = QJsonDocument::fromJson(file.readAll()).object().value("recent").toArray();
    QCOMPARE(recent.size(), 1);
    QCOMPARE(recent.at(0).toObject().value("positionLabel").toString(), profile.data().recent.first().positionLabel);
    ProfileView screen(*road.session, profile, true);
    QCOMPARE(screen.findChildren<QWidget *>(QStringLiteral("shiftRow")).size(), 1);
}

QTEST_MAIN(TestCareerRoads)
#include "tst_careerroads.moc"
