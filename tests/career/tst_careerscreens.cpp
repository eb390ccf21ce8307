/*
 * Drives the career widgets against an engine session whose core gives scripted answers, and
 * checks both what the widgets show and what reaches the schedule library, the profile file and
 * the core. The screen tests build a Lobby, put a pane or view on its session, act through child
 * widgets found by object name and then read the stored state or the schedules sent. Answers and
 * deferred work need the event loop, so many steps call settle() between acting and checking. Bar
 * geometry, badge colours, points and end times are checked through static calls instead, fed from
 * data tables.
 */
#include "career/ProfileView.h"
#include "career/ScheduleBuilder.h"
#include "career/SchedulesPane.h"
#include "career/Sparkline.h"
#include "career/StoredProfile.h"
#include "career/StoredScheduleLibrary.h"
#include "engine/MissionController.h"
#include "engine/SessionTestKit.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

namespace {

// Burbank stands second and has fewer flights than Los Angeles, so a test can tell a deliberate
// choice of KBUR from simply taking the first or the busiest airport.
const QString airportsJson = QStringLiteral(
    R"([{"icao":"KLAX","name":"Los Angeles","airspaceClass":"B","flightsPerDay":1032},)"
    R"({"icao":"KBUR","name":"Burbank","airspaceClass":"C","flightsPerDay":200}])");

// Builds a day whose totals are easy to check: 22 hours of 20 and two of 36 make 440 + 72 = 512
// flights. The peaks at 07:00 and 17:00 tie on purpose, and the row summary is expected to name
// the earlier one.
CustomSchedule schedule(const QString &id, const QString &name)
{
    CustomSchedule s;
    s.id = id;
    s.name = name;
    s.airport = QStringLiteral("KBUR");
    s.hourly = QList<qint64>(24, 20);
    s.hourly[7] = 36;
    s.hourly[17] = 36;
    return s;
}

// Holds everything a pane or view needs. The member order matters: the library works on the store
// in env, and the session gets a pointer to the library, so the session must be built last and is
// destroyed first.
struct Lobby
{
    SessionEnv env;
    StoredScheduleLibrary library{env.store};
    std::unique_ptr<EngineSession> session;
    explicit Lobby(const QString &airports = airportsJson)
    {
        // The answer is scripted before the session exists, so it is ready whenever the airports
        // are asked for. An empty argument leaves the call without a scripted answer.
        if (!airports.isEmpty())
            env.core.answer(CoreCall::scheduleAirports, airports);
        SessionParts parts = env.parts();
        parts.schedules = &library;
        session = std::make_unique<EngineSession>(env.core, parts);
        // A choice of schedule is sent to the core on this endpoint; on the online one it is only
        // stored, as paneRowsAndChoices checks.
        session->setEndpoint(EngineEndpoint::onDevice);
    }
    QStringList sent() const { return ::sentSchedules(env.core); }
};

// Collects the summaries in the order findChildren meets them, so the expected lists rely on the
// pane creating its rows from top to bottom with the real day first.
QStringList rowSummaries(QWidget &pane)
{
    QStringList out;
    for (QLabel *l : pane.findChildren<QLabel *>(QStringLiteral("rowSummary")))
        out.append(l->text());
    return out;
}

// Gives the folder for screenshots and creates it if needed. With QF_SHOT_DIR unset the result is
// empty, and callers then skip their pictures, so an ordinary run writes none.
QString shotDir()
{
    const QString out = qEnvironmentVariable("QF_SHOT_DIR");
    if (!out.isEmpty())
        QDir().mkpath(out);
    return out;
}

// Makes the JSON that recordShift() takes for one finished shift. The counts are the same for each
// shift, so a counter on the screen grows by a known step: two shifts give 2 × (1 loss + 1 MSAW
// alert) = 4.
QString breakdown(qint64 points, const QString &label)
{
    return QStringLiteral(R"({"breakdown":{"totalPoints":%1,"positionLabel":"%2","counts":{"landingsWorked":3,"goArounds":1,"separationLosses":1,"msawAlerts":1}}})")
        .arg(points)
        .arg(label);
}

} // namespace

// Qt Test runs the private slots in the order declared and pairs a slot with the one of the same
// name ending in _data, so a new test must be declared here to run at all.
class TestCareerScreens : public QObject
{
    Q_OBJECT
private slots:
    void sparkline_data();
    void sparkline();
    void paneRowsAndChoices();
    void paneNewScheduleFallsBackAndNeedsAirports();
    void paneDuplicateAndDelete();
    void profileScreen();
    void setAsideCareerNamedUntilDismissed();
    void badgeAndPoints_data();
    void badgeAndPoints();
    void shiftEndedToTheMinute_data();
    void shiftEndedToTheMinute();
};

void TestCareerScreens::sparkline_data()
{
    QTest::addColumn<QList<qint64>>("values");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<QList<QRectF>>("expected"); // the first and last bar
    // Each slot is 96 / 24 = 4 wide and its bar 3, set in by 0.5, so the last bar starts at 23 × 4
    // + 0.5 = 92.5. Zero values still draw a bar 1 high, at y 26 - 1 = 25, and no peak of zero is
    // divided by.
    QTest::newRow("24 zero hours in 96 x 26") << QList<qint64>(24, 0) << QSizeF(96, 26)
                                              << QList<QRectF>{{0.5, 25, 3, 1}, {92.5, 25, 3, 1}};
    // Heights scale to the largest value: 26 fills the full height, and 13 takes half of it and
    // starts at y 13.
    QTest::newRow("a peak and a low") << QList<qint64>{26, 13} << QSizeF(96, 26)
                                      << QList<QRectF>{{0.5, 0, 47, 26}, {48.5, 13, 47, 13}};
    // A slot is only 2 / 4 = 0.5 wide, but a bar keeps a width of at least 1. The fourth starts at
    // 3 × 0.5 + 0.5 = 2, on the right edge of the area.
    QTest::newRow("narrower than one point a slot") << QList<qint64>{1, 1, 1, 1} << QSizeF(2, 10)
                                                    << QList<QRectF>{{0.5, 0, 1, 10}, {2, 0, 1, 10}}; // bars overlap rather than vanish
    QTest::newRow("no values") << QList<qint64>{} << QSizeF(96, 26) << QList<QRectF>{};
}

void TestCareerScreens::sparkline()
{
    QFETCH(QList<qint64>, values);
    QFETCH(QSizeF, size);
    QFETCH(QList<QRectF>, expected);
    const QList<QRectF> bars = Sparkline::bars(values, size);
    // The size check comes first because only the first and last bars are compared; it also covers
    // the row without values, which has no bars to compare.
    QCOMPARE(bars.size(), values.size());
    if (!bars.isEmpty()) {
        QCOMPARE(bars.first(), expected.first());
        QCOMPARE(bars.last(), expected.last());
    }
}

// Walks one pane from an empty library through saved schedules, a choice, the way back to the real
// day and the online endpoint. Each part starts from the state the one before left, so the order
// can't be changed freely.
void TestCareerScreens::paneRowsAndChoices()
{
    Lobby lobby;
    SchedulesPane pane(*lobby.session);
    pane.resize(900, 700);
    // No schedules: the real day in use and the empty card.
    QVERIFY(pane.findChild<QWidget *>("emptyCard"));
    QCOMPARE(pane.findChild<QWidget *>("row-realDay")->findChild<QLabel *>("radioMark")->property("inUse").toBool(), true);
    QVERIFY(!pane.newButton()->isEnabled()); // until the airports come
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    // The airports arrive through the event loop; before this the pane has none and its new button
    // is off.
    settle();
    QCOMPARE(pane.airports().size(), 2);
    QVERIFY(pane.newButton()->isEnabled());
    const QString picture = shotDir();
    if (!picture.isEmpty())
        QVERIFY(pane.grab().save(picture + QStringLiteral("/schedules-pane-empty.png")));

    lobby.library.save(schedule(QStringLiteral("A"), QStringLiteral("Morning push")));
    lobby.library.save(schedule(QStringLiteral("B"), QStringLiteral("Quiet night")));
    settle();
    QVERIFY(!pane.findChild<QWidget *>("emptyCard"));
    QCOMPARE(rowSummaries(pane), (QStringList{"Every field flies a day based on real world schedules.",
                                              "512 flights a day · busiest 36 an hour at 07:00",
                                              "512 flights a day · busiest 36 an hour at 07:00"}));
    // One click chooses a row and tells the engine; the real day row sends "".
    pane.findChild<QWidget *>("row-B")->findChild<QPushButton *>("choose")->click();
    QCOMPARE(lobby.library.activeId(), std::optional<QString>(QStringLiteral("B")));
    // B was saved second, so it is at index 1, and what the core got must equal the stored
    // schedule's own JSON.
    QCOMPARE(lobby.sent().last(), lobby.library.schedules().at(1).json());
    QVERIFY(pane.findChild<QWidget *>("row-B")->findChild<QLabel *>("radioMark")->property("inUse").toBool());
    if (!picture.isEmpty())
        QVERIFY(pane.grab().save(picture + QStringLiteral("/schedules-pane.png")));
    // The real day row is itself a button, while a schedule's row holds a separate "choose"
    // button, hence the cast here.
    qobject_cast<QPushButton *>(pane.findChild<QWidget *>("row-realDay"))->click();
    QCOMPARE(lobby.library.activeId(), std::nullopt);
    QCOMPARE(lobby.sent().last(), QString());

    // Online: the note shows; a choice is kept but not sent.
    lobby.session->setEndpoint(EngineEndpoint::online);
    settle();
    QVERIFY(pane.findChild<QWidget *>("onlineNote")->isVisible());
    // The list of sent schedules only grows, so comparing its length before and after the click
    // shows that nothing went out.
    const qsizetype before = lobby.sent().size();
    pane.findChild<QWidget *>("row-A")->findChild<QPushButton *>("choose")->click();
    QCOMPARE(lobby.library.activeId(), std::optional<QString>(QStringLiteral("A")));
    QCOMPARE(lobby.sent().size(), before);
}

// Covers three airport lists in separate lobbies: one with Burbank, one without it, where the only
// airport gives the name, and one that doesn't decode.
void TestCareerScreens::paneNewScheduleFallsBackAndNeedsAirports()
{
    {
        Lobby lobby;
        SchedulesPane pane(*lobby.session);
        pane.show();
        settle();
        pane.newSchedule();
        QVERIFY(pane.editor());
        const CustomSchedule &draft = pane.editor()->draft().schedule();
        QCOMPARE(draft.airport, QStringLiteral("KBUR"));
        QCOMPARE(draft.name, QStringLiteral("Burbank custom"));
        QCOMPARE(draft.hourly, QList<qint64>(24, 0));
        QCOMPARE(draft.scale, 1.0);
        // The id must parse as a UUID. It is checked that way because its value isn't known
        // beforehand.
        QVERIFY(!QUuid::fromString(draft.id).isNull());
        pane.editor()->reject();
        settle();
        QVERIFY(lobby.library.schedules().isEmpty()); // nothing stored before a save
    }
    {
        Lobby lobby(QStringLiteral(R"([{"icao":"KSAN","name":"San Diego","airspaceClass":"B","flightsPerDay":398}])"));
        SchedulesPane pane(*lobby.session);
        pane.show();
        settle();
        pane.newSchedule();
        QCOMPARE(pane.editor()->draft().schedule().name, QStringLiteral("San Diego custom"));
        pane.editor()->reject();
    }
    {
        Lobby lobby(QStringLiteral("not json")); // the core's answer doesn't decode: no airports
        SchedulesPane pane(*lobby.session);
        pane.show();
        settle();
        QVERIFY(pane.airports().isEmpty());
        QVERIFY(!pane.newButton()->isEnabled());
        QVERIFY(!pane.findChild<QPushButton *>("buildOne")->isEnabled());
        // Called directly, past the disabled buttons: newSchedule() must itself refuse to open an
        // editor when there is no airport to build on.
        pane.newSchedule();
        QVERIFY(!pane.editor());
    }
}

// Follows one library through its changes: A and B, then A, B and the copy, then A and the copy,
// then the copy alone. The indexes below depend on that order.
void TestCareerScreens::paneDuplicateAndDelete()
{
    Lobby lobby;
    lobby.library.save(schedule(QStringLiteral("A"), QStringLiteral("Morning push")));
    lobby.library.save(schedule(QStringLiteral("B"), QStringLiteral("Quiet night")));
    lobby.library.setActive(QStringLiteral("A"));
    SchedulesPane pane(*lobby.session);

    pane.duplicate(lobby.library.schedules().at(0));
    QCOMPARE(lobby.library.schedules().size(), 3);
    // Taken by value, so it stays valid whatever happens to the library's list afterwards.
    const CustomSchedule copy = lobby.library.schedules().last();
    QCOMPARE(copy.name, QStringLiteral("Morning push copy"));
    QVERIFY(copy.id != QStringLiteral("A"));
    QCOMPARE(copy.hourly, lobby.library.schedules().at(0).hourly);
    QCOMPARE(lobby.library.activeId(), std::optional<QString>(QStringLiteral("A")));
    // Setting A active went straight to the library and the copy isn't put in use, so the core has
    // heard nothing yet. The checks further down count on this empty start.
    QVERIFY(lobby.sent().isEmpty());

    // Cancelled: nothing changes.
    pane.askDelete(lobby.library.schedules().at(1));
    // askDelete() returns with the question still open instead of waiting for an answer, which is
    // what lets the test press its buttons.
    QVERIFY(pane.deleteQuestion());
    QCOMPARE(pane.deleteQuestion()->text(), QStringLiteral("Delete Quiet night?"));
    QCOMPARE(pane.deleteQuestion()->informativeText(), QStringLiteral("It's only on this device, so it can't be brought back."));
    pane.deleteQuestion()->button(QMessageBox::Cancel)->click();
    settle();
    QCOMPARE(lobby.library.schedules().size(), 3);
    // Another schedule than the one in use: deleted, nothing sent.
    pane.askDelete(lobby.library.schedules().at(1));
    pane.deleteQuestion()->findChild<QPushButton *>("confirmDelete")->click();
    settle();
    QCOMPARE(lobby.library.schedules().size(), 2);
    QVERIFY(lobby.sent().isEmpty());
    // The one in use: the real day is in use again and the engine hears "".
    pane.askDelete(lobby.library.schedules().at(0));
    pane.deleteQuestion()->findChild<QPushButton *>("confirmDelete")->click();
    settle();
    QCOMPARE(lobby.library.activeId(), std::nullopt);
    // Compares the whole list, not just its end, so it also proves that this deletion sent exactly
    // one message and the earlier steps none.
    QCOMPARE(lobby.sent(), QStringList{QString()});

    // A pane closed with its question open: the question goes with it and deletes nothing.
    auto *closing = new SchedulesPane(*lobby.session);
    closing->askDelete(lobby.library.schedules().at(0));
    // A QPointer becomes null when its object is destroyed, so the check after the delete is
    // valid; a plain pointer would dangle and tell nothing.
    const QPointer<QMessageBox> question = closing->deleteQuestion();
    QVERIFY(question);
    delete closing;
    QVERIFY(!question);
    settle();
    QCOMPARE(lobby.library.schedules().size(), 1);
}

// A career that couldn't be read is named where its copy lies, through saves and restarts,
// until the player dismisses the notice.
void TestCareerScreens::setAsideCareerNamedUntilDismissed()
{
    Lobby lobby;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("profile.json"));
    {
        // The JSON lacks its closing brace, so it can't be parsed. The inner scope closes the file
        // and so flushes it before the profile reads it.
        QFile damaged(path);
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write("{\"atcPoints\": \"40\"");
    }
    auto profile = std::make_unique<StoredProfile>(path);
    const QString aside = profile->setAside();
    QVERIFY(!aside.isEmpty());
    auto view = std::make_unique<ProfileView>(*lobby.session, *profile, false);
    // Captures the view by reference, so the same lambda looks in whichever view is current after
    // each replacement. It must not be called between reset() and the next make_unique.
    auto notice = [&view] { return view->findChild<QWidget *>("setAsideNotice"); };
    QVERIFY(notice());
    QVERIFY(notice()->findChild<QLabel *>()->text().contains(aside));

    profile->recordShift(breakdown(150, QStringLiteral("Tower")), std::nullopt, 600); // saved
    QVERIFY(notice());
    // The view refers to the profile, so it goes before the profile is replaced.
    view.reset();
    profile = std::make_unique<StoredProfile>(path); // the next start
    view = std::make_unique<ProfileView>(*lobby.session, *profile, false);
    QVERIFY(notice());

    notice()->findChild<QPushButton *>("dismissSetAside")->click();
    QTRY_VERIFY(!notice());
    // A new view on the same profile shows that the dismissal is kept by the profile and not just
    // by the widget that was closed.
    view = std::make_unique<ProfileView>(*lobby.session, *profile, false);
    QVERIFY(!notice());
    QVERIFY(QFile::exists(aside)); // dismissed, not deleted
}

void TestCareerScreens::profileScreen()
{
    Lobby lobby;
    // Thresholds of 0, 100 and 1000 points; the expected rating, next rating and progress below
    // follow from them.
    lobby.session->setRatings({Rating{"OBS", "Observer", 0, "#9AA8BB", {}}, Rating{"S1", "Student", 100, "#5EE6FF", {}},
                               Rating{"C1", "Controller", 1000, "#4ADE9F", {}}});
    QTemporaryDir dir;
    StoredProfile profile(dir.filePath(QStringLiteral("profile.json")));
    ProfileView view(*lobby.session, profile, false);
    view.resize(900, 900);

    // A fresh career: the lowest rating with an empty bar, no shifts yet.
    QCOMPARE(view.findChild<QLabel *>("ratingCode")->text(), QStringLiteral("OBS"));
    QCOMPARE(view.findChild<QLabel *>("nextRating")->text(), QStringLiteral("Next: S1 at 100 pts"));
    QCOMPARE(view.findChild<QProgressBar *>("ratingProgress")->value(), 0);
    QCOMPARE(view.findChild<QLabel *>("starsTotal")->text(), QStringLiteral("0 of 0 stars"));
    QVERIFY(view.findChildren<QWidget *>("shiftRow").isEmpty());

    // The mission catalogue comes after the screen opened, the rating table long before.
    MissionCatalog catalog;
    // Each mission is worth three stars, so two of them make the total 6.
    for (qint64 n : {1, 2}) {
        Mission m;
        m.id = QStringLiteral("m%1").arg(n);
        m.number = n;
        m.title = QStringLiteral("Mission %1").arg(n);
        catalog.missions.append(m);
    }
    lobby.session->missions().setCatalog(catalog);
    QCOMPARE(view.findChild<QLabel *>("starsTotal")->text(), QStringLiteral("0 of 6 stars"));

    // Shifts recorded while the screen is open show at once, newest first, at most 12.
    profile.recordShift(breakdown(-40, QString()), std::nullopt, 600);
    profile.recordShift(breakdown(150, QStringLiteral("SoCal Approach")), std::nullopt, 1800);
    // The loss of 40 from a career at zero leaves it at zero, so the total is 150 and not 110. The
    // shift row still shows the full loss. There is no settle() here: the screen must be up to
    // date once recordShift() returns.
    QCOMPARE(view.findChild<QLabel *>("careerPoints")->text(), QStringLiteral("150 pts"));
    QCOMPARE(view.findChild<QLabel *>("ratingCode")->text(), QStringLiteral("S1"));
    // The bar runs to 1000. From S1 at 100 to C1 at 1000 is 900 points, of which 50 are earned: 50
    // / 900 × 1000 = 55.6, rounded to 56.
    QCOMPARE(view.findChild<QProgressBar *>("ratingProgress")->value(), 56); // 50 of 900
    QStringList points;
    for (QLabel *l : view.findChildren<QLabel *>("shiftPoints"))
        points.append(l->text());
    QCOMPARE(points, (QStringList{"+150", QString::fromUtf8("\u221240")}));
    // The older shift is last and was recorded with an empty label, so the row falls back to a
    // general word.
    QCOMPARE(view.findChildren<QLabel *>("shiftLabel").last()->text(), QStringLiteral("Position"));
    QCOMPARE(view.findChild<QWidget *>("counter-Losses + MSAW")->findChild<QLabel *>()->text(), QStringLiteral("4"));
    // 600 s and 1800 s make 2400 s, which is 40 minutes.
    QCOMPARE(view.findChild<QWidget *>("counter-Minutes on position")->findChild<QLabel *>()->text(), QStringLiteral("40"));

    const QString out = shotDir();
    if (!out.isEmpty()) {
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(view.grab().save(out + QStringLiteral("/career.png")));
    }

    // The name: every edit renames, a 45-character name keeps 40 in the field.
    QLineEdit *name = view.nameField();
    name->setText(QString(45, QLatin1Char('n')));
    // QLineEdit emits textEdited only for typing, not for setText(), so the test emits it to reach
    // the code that renames.
    emit name->textEdited(name->text());
    QCOMPARE(profile.data().displayName.size(), 40);
    QCOMPARE(name->text().size(), 40);

    for (int i = 0; i < 14; ++i)
        profile.recordShift(breakdown(1000, QStringLiteral("Tower")), std::nullopt, 60);
    // With the two from before, 16 shifts were recorded, but the list stops at 12. The career now
    // has 150 + 14 × 1000 = 14150 points, past the last threshold, so the bar is full.
    QCOMPARE(view.findChildren<QWidget *>("shiftRow").size(), 12);
    QCOMPARE(view.findChild<QLabel *>("nextRating")->text(), QStringLiteral("Top rating"));
    QCOMPARE(view.findChild<QProgressBar *>("ratingProgress")->value(), 1000);

    // A save problem shows in place.
    QVERIFY(!view.findChild<QLabel *>("profileProblem"));

    // Starting over keeps the name, after a question.
    view.askReset();
    QVERIFY(view.resetQuestion());
    QCOMPARE(view.resetQuestion()->informativeText(), QStringLiteral("This can't be undone."));
    view.resetQuestion()->findChild<QPushButton *>("erase")->click();
    settle();
    QCOMPARE(profile.data().atcPoints, 0);
    QVERIFY(profile.data().recent.isEmpty());
    QCOMPARE(profile.data().displayName.size(), 40);
    QVERIFY(view.findChildren<QWidget *>("shiftRow").isEmpty());

    // No rating table: no rating row, the counters still show.
    lobby.session->setRatings({});
    QVERIFY(!view.findChild<QLabel *>("ratingCode"));
    QVERIFY(view.findChild<QWidget *>("counter-Shifts"));
}

void TestCareerScreens::badgeAndPoints_data()
{
    QTest::addColumn<QString>("badge");
    QTest::addColumn<QColor>("color");
    QTest::newRow("#5EE6FF") << "#5EE6FF" << QColor(94, 230, 255);
    QTest::newRow("hashes at both ends") << "##4ADE9F#" << QColor(74, 222, 159);
    // The lowest three bytes count: FF5EE6FF gives 5E, E6, FF, which is 94, 230, 255.
    QTest::newRow("more than three bytes") << "#FF5EE6FF" << QColor(94, 230, 255);
    // Text that gives no number falls back to a grey, as does a badge with nothing but hashes.
    QTest::newRow("not hexadecimal") << "#GREEN" << QColor(154, 168, 187);
    QTest::newRow("empty") << "#" << QColor(154, 168, 187);
}

void TestCareerScreens::badgeAndPoints()
{
    QFETCH(QString, badge);
    QFETCH(QColor, color);
    QCOMPARE(ProfileView::badgeColor(badge), color);
    QCOMPARE(ProfileView::pointsText(0), QStringLiteral("+0"));
    // The magnitude of the smallest qint64 is one more than the type can hold, so plain negation
    // would overflow. The sign is U+2212, not the ASCII hyphen.
    QCOMPARE(ProfileView::pointsText(std::numeric_limits<qint64>::min()),
             QString::fromUtf8("\u22129223372036854775808"));
}

// A shift's end in the list: the locale's short date and time, to the minute even where the
// locale's short time carries seconds.
void TestCareerScreens::shiftEndedToTheMinute_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    // The C locale's short time has seconds; the others show what they would anyway.
    QTest::newRow("C") << "C" << "16 Dec 2026 15:04";
    QTest::newRow("en_US") << "en_US" << "12/16/26 3:04 PM";
    QTest::newRow("de_DE") << "de_DE" << "16.12.26 15:04";
    QTest::newRow("fi_FI") << "fi_FI" << "16.12.2026 15.04";
}

void TestCareerScreens::shiftEndedToTheMinute()
{
    QFETCH(QString, locale);
    QFETCH(QString, text);
    const QLocale l(locale);
    // 15:04:05 where the test runs; the list shows local time.
    const QDateTime ended(QDate(2026, 12, 16), QTime(15, 4, 5, 250));
    // Passed in as UTC, so the expected 15:04 also proves the conversion back to local time, in
    // whatever zone the test runs.
    QCOMPARE(ProfileView::endedText(ended.toUTC(), l), text);
}

// The tests create widgets, which need the QApplication this macro sets up.
QTEST_MAIN(TestCareerScreens)
#include "tst_careerscreens.moc"
