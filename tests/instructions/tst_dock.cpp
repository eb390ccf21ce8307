// The dock view over a real session and a scripted core: which blocks each body shows (and
// the relief ending with nothing but the world clock), rows rebuilt only when their content
// changes (so a snapshot never replaces a button under the pointer), engine texts kept plain
// and within the width, buttons that leave the focus to the typed line, and pictures.
#include "engine/SeatFixture.h"
#include "instructions/Dock.h"
#include "radar/ScopeInput.h"
#include "theme/Theme.h"

#include "common/Pictures.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QJsonObject>
#include <QTest>

namespace {

// An aircraft the seated player works: its owner "ME" is the sector Fixture takes. Tests that need
// another position's aircraft change ownerSectorId to "NB". The id comes from the callsign
// ("id-AAL1960"), so differently named aircraft stay distinct in one picture.
AircraftState mine(const QString &callsign = QStringLiteral("AAL1960"))
{
    AircraftState a = aircraftNamed(callsign, QStringLiteral("id-") + callsign);
    a.ownerSectorId = QStringLiteral("ME");
    a.type = QStringLiteral("B738");
    a.origin = QStringLiteral("KLAS");
    a.destination = QStringLiteral("KLAX");
    a.altFt = 11000;
    a.iasKts = 250;
    a.hdgDeg = 99;
    a.assignedAltFt = 11000;
    a.procedureLabel = QStringLiteral("ANJLL4");
    return a;
}

// The scripted core's one answer to every dock request, whatever is staged. The chips and the
// spoken line are therefore fixed, and a test that reads them has to stage the same two moves,
// altitude 7,000 and speed 210. The "&" in the second approach label is there for the mnemonic
// check.
const QString kInfo = QStringLiteral(
    R"({"spokenCallsign":"American Nineteen Sixty","chips":["d 7,000","s 210"],"spoken":"descend and maintain seven thousand, reduce speed two one zero",)"
    R"("approaches":[{"runway":"24R","type":"ILS","label":"ILS 24R"},{"runway":"25L","type":"RNAV","label":"RNAV & 25L"}],)"
    R"("moves":[{"kind":"altitude","label":"Descend 7,000","why":"for the SADDE arrival","item":{"kind":"altitude","feet":7000}},)"
    R"({"kind":"handoff","label":"Hand off to SAN Dep","why":"leaving your airspace in 4 nm"}]})");

// One dock over a seated session. Member order matters: the dock is declared last and so destroyed
// first, while the session, the input and the close counter it was given pointers or references to
// still exist.
struct Fixture
{
    SessionEnv env;
    std::unique_ptr<EngineSession> session = env.makeSession();
    ScopeInput input;
    int closes = 0;
    std::unique_ptr<Dock> dock;

    explicit Fixture(const AircraftState &a = mine())
    {
        session->setEndpoint(EngineEndpoint::onDevice);
        seat::take(*session, QStringLiteral("ME"));
        session->setMap(std::make_shared<MapGeometry>());
        session->setAircraft({a});
        // Set before the dock is built, so that a request made during construction already finds
        // this answer.
        env.core.answer(CoreCall::dock, kInfo);
        dock = std::make_unique<Dock>(session.get(), &input, a, [this] { ++closes; });
        // Qt lays the dock out and treats it as shown without putting a window on the screen, so
        // visibility and geometry can be tested.
        dock->setAttribute(Qt::WA_DontShowOnScreen);
        dock->setFixedWidth(Dock::maxWidth);
        dock->show();
        settle();
    }
    // Gives null when no child has that name and type; callers that use the result directly rely
    // on the widget having been built.
    template<typename T = QWidget>
    T *child(const QString &name) const
    {
        return dock->findChild<T *>(name);
    }
    // A widget that was never built counts as not shown, just like a hidden one. isVisibleTo also
    // takes hidden parents between the widget and the dock into account.
    bool shown(const QString &name) const
    {
        QWidget *w = child(name);
        return w && w->isVisibleTo(dock.get());
    }
    // Rows can share an object name, so hidden buttons are left out. Callers index into the result
    // and depend on the order in which findChildren returns the buttons.
    QList<QPushButton *> buttons(const QString &name) const
    {
        QList<QPushButton *> out;
        for (QPushButton *b : dock->findChildren<QPushButton *>(name)) {
            if (b->isVisibleTo(dock.get()))
                out.append(b);
        }
        return out;
    }
    // Replaces the whole traffic picture with this one aircraft, then lets the dock catch up.
    void snapshot(const AircraftState &a)
    {
        session->setAircraft({a});
        settle();
    }
    QImage grab()
    {
        dock->adjustSize();
        dock->resize(Dock::maxWidth, dock->sizeHint().height());
        // Twice the dock's size at a pixel ratio of 2: a dock 300 by 200 is drawn into 600 by 400
        // pixels at the same layout. The ratio has to be set before rendering, or the dock would
        // fill only a quarter of the image.
        QImage image(dock->size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        // A new QImage holds undefined pixels, so it is filled first; this dark colour shows
        // wherever the dock paints nothing.
        image.fill(QColor(5, 8, 13));
        dock->render(&image, QPoint(), QRegion(), QWidget::DrawChildren | QWidget::DrawWindowBackground);
        return image;
    }
};

} // namespace

// Each test builds its own Fixture, so only the fonts and the default locale from initTestCase
// carry over from one test to the next.
class TestDock : public QObject
{
    Q_OBJECT

public:
    // The radar dock with a tab open and two moves staged, and a dock showing its status.
    bool savePictures(const QString &dir);

private slots:
    // Pins the default locale so that numbers formatted through it don't vary with the machine;
    // expected texts such as "7,000" are written with a comma. savePictures calls this itself.
    void initTestCase()
    {
        Theme::registerFonts();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void bodies_data();
    void bodies();
    void reliefEndsWithTheWorldClock();
    void snapshotsRebuildNothingUnchanged();
    void tabsChoicesAndTransmit();
    void textsStayPlainAndWithinTheWidth();
    void closeButton();
    void nextLineIsReadAlone_data();
    void nextLineIsReadAlone();
};

// Each row names only the widgets that matter to it; a widget in neither list is not checked.
// bodies() sets the world clock to 100, so a relief until 0 is over and one until 500 is still
// running.
void TestDock::bodies_data()
{
    QTest::addColumn<AircraftState>("aircraft");
    QTest::addColumn<double>("reliefUntil");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("hidden");

    AircraftState a = mine();
    a.sopNote = QStringLiteral("Descend via the SADDE arrival");
    QTest::newRow("radar body") << a << 0.0 << QStringList{"dockMoves", "dockSop", "dockTabs", "dockLine"}
                                << QStringList{"dockOwnershipPlace", "dockChoices", "dockStaged", "dockError"};
    QTest::newRow("my aircraft during the relief: SOP note and ownership")
        << a << 500.0 << QStringList{"dockSop", "dockOwnershipPlace"} << QStringList{"dockTabs", "dockLine", "dockMoves"};
    // Keeps the SOP note of the first rows, so its absence here comes from the owner and not from
    // an empty note.
    AircraftState other = a;
    other.ownerSectorId = QStringLiteral("NB");
    QTest::newRow("another position's: no SOP note") << other << 0.0 << QStringList{"dockOwnershipPlace"}
                                                     << QStringList{"dockSop", "dockTabs", "dockLine", "dockMoves"};
}

void TestDock::bodies()
{
    QFETCH(AircraftState, aircraft);
    QFETCH(double, reliefUntil);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, hidden);
    Fixture f(aircraft);
    f.session->setWorldTimeSec(100);
    f.session->setReliefUntilSec(reliefUntil);
    settle();
    for (const QString &name : shown)
        QVERIFY2(f.shown(name), qPrintable(name));
    for (const QString &name : hidden)
        QVERIFY2(!f.shown(name), qPrintable(name));
    // Always the header and the strip.
    QCOMPARE(f.child<QLabel>(QStringLiteral("dockCallsign"))->text(), QStringLiteral("AAL1960"));
    QVERIFY(!f.dock->findChildren<QLabel *>(QStringLiteral("dockCellValue")).isEmpty());
}

void TestDock::reliefEndsWithTheWorldClock()
{
    Fixture f;
    f.session->setWorldTimeSec(100);
    f.session->setReliefUntilSec(130);
    settle();
    QVERIFY(!f.shown(QStringLiteral("dockLine")));
    // Exactly the end time: the relief is over when the clock reaches 130, not one second later.
    // No new aircraft picture is sent, so the clock alone has to change the body.
    f.session->setWorldTimeSec(130);
    settle();
    QVERIFY(f.shown(QStringLiteral("dockLine")));
    QVERIFY(f.shown(QStringLiteral("dockTabs")));
    // focusWidget() tells which child would have the focus if the window were active, so this
    // holds without an active window.
    QCOMPARE(f.dock->focusWidget(), f.dock->lineField());
}

void TestDock::snapshotsRebuildNothingUnchanged()
{
    Fixture f;
    // An open tab and a staged move put more rows in the dock that a snapshot could wrongly
    // rebuild.
    f.dock->model().toggleTab(Dock::Tab::alt);
    f.dock->model().stageMove({QJsonObject{{"kind", "speed"}, {"knots", 210}}});
    settle();
    // Both counts are taken after settling, so the rebuilds and the core request caused by the
    // set-up are not charged to the snapshots.
    const qint64 rebuilds = f.dock->rebuilds();
    const int calls = f.env.core.count(CoreCall::dock);
    QPushButton *choice = f.buttons(QStringLiteral("dockChoice")).first();
    AircraftState a = mine();
    // Five small steps take the speed from 250 to 249 and the heading from 99 to 99.5; neither may
    // rebuild a row or ask the core again.
    for (int i = 0; i < 5; ++i) {
        a.lat += 0.01;
        a.hdgDeg += 0.1;
        a.iasKts -= 0.2;
        f.snapshot(a);
    }
    QCOMPARE(f.dock->rebuilds(), rebuilds);
    QCOMPARE(f.env.core.count(CoreCall::dock), calls);
    // Compares pointers: a new button with the same text would fail, because a press begun on the
    // old one would be lost.
    QCOMPARE(f.buttons(QStringLiteral("dockChoice")).first(), choice);
    // The now line follows the snapshot in place.
    QCOMPARE(f.dock->model().nowLine().speed, QStringLiteral("249 kt"));

    // A new assignment changes the current choice: that row is built again.
    a.assignedAltFt = 9000;
    f.snapshot(a);
    QVERIFY(f.dock->rebuilds() > rebuilds);
    // Exactly one more request: the new assignment makes the core's earlier answer stale.
    QCOMPARE(f.env.core.count(CoreCall::dock), calls + 1);
}

void TestDock::tabsChoicesAndTransmit()
{
    Fixture f;
    auto *alt = f.child<QPushButton>(QStringLiteral("dockTab_alt"));
    QVERIFY(alt);
    QTest::mouseClick(alt, Qt::LeftButton);
    QVERIFY(f.shown(QStringLiteral("dockChoices")));
    QList<QPushButton *> choices = f.buttons(QStringLiteral("dockChoice"));
    QCOMPARE(choices.size(), 9);
    QCOMPARE(choices.at(0)->text(), QStringLiteral("7,000"));
    QTest::mouseClick(choices.at(0), Qt::LeftButton);
    settle();
    QTest::mouseClick(f.child<QPushButton>(QStringLiteral("dockTab_spd")), Qt::LeftButton);
    // The speed choices have the same object name as the altitude ones, and buttons() returns only
    // the visible ones, so index 3 now means the fourth speed. The transmitted line below shows
    // that it is 210.
    QTest::mouseClick(f.buttons(QStringLiteral("dockChoice")).at(3), Qt::LeftButton);
    settle();
    QVERIFY(f.shown(QStringLiteral("dockStaged")));
    QStringList chips;
    for (QLabel *l : f.dock->findChildren<QLabel *>(QStringLiteral("dockChipLabel")))
        if (l->isVisibleTo(f.dock.get()))
            chips << l->text();
    // These texts come from the scripted answer, so this checks how they are displayed; what the
    // clicks really staged is checked on the transmitted JSON.
    QCOMPARE(chips, (QStringList{"d 7,000", "s 210"}));
    // The scripted text has no quotation marks; the dock adds the curly ones.
    QCOMPARE(f.child<QLabel>(QStringLiteral("dockReadback"))->text(),
             QStringLiteral("“descend and maintain seven thousand, reduce speed two one zero”"));
    // No dock button takes the keyboard from the typed line.
    for (QPushButton *b : f.dock->findChildren<QPushButton *>())
        QCOMPARE(b->focusPolicy(), Qt::NoFocus);
    QTest::mouseClick(f.buttons(QStringLiteral("dockTransmit")).first(), Qt::LeftButton);
    QCOMPARE(seat::commands(f.env.core).size(), 1);
    // Both moves go out in one command, in the order they were staged, each with the callsign
    // added. The comparison is on text, so it depends on the keys being written alphabetically, as
    // QJsonObject does.
    QCOMPARE(seat::commands(f.env.core).first().second,
             QStringLiteral(R"([{"callsign":"AAL1960","feet":7000,"kind":"altitude"},{"callsign":"AAL1960","kind":"speed","knots":210}])"));
    settle();
    QVERIFY(!f.shown(QStringLiteral("dockStaged")));
    QVERIFY(!f.shown(QStringLiteral("dockChoices")));

    // Return in the line with nothing typed transmits what is staged.
    f.dock->model().stageMove({QJsonObject{{"kind", "descendVia"}}});
    QTest::keyClick(f.dock->lineField(), Qt::Key_Return);
    QCOMPARE(seat::commands(f.env.core).size(), 2);
}

void TestDock::textsStayPlainAndWithinTheWidth()
{
    // Markup, and long runs without a space where a label could wrap: both would show if a text
    // were taken as rich text or allowed to widen the dock.
    AircraftState a = mine();
    a.type = QStringLiteral("<b>B738</b>");
    a.origin = QStringLiteral("KLAS") + QString(200, u'X');
    a.sopNote = QString(40, u'W') + QStringLiteral(" <i>long</i> ") + QString(400, u'w');
    a.coordination = QString(120, u'c');
    Fixture f(a);
    f.dock->model().toggleTab(Dock::Tab::app);
    settle();
    // Lifts the fixture's fixed width so the contents can ask for their own. The size hint is the
    // telling check, since the maximum set here already caps width().
    f.dock->setMinimumWidth(0);
    f.dock->setMaximumWidth(Dock::maxWidth);
    f.dock->adjustSize();
    QVERIFY(f.dock->sizeHint().width() <= Dock::maxWidth);
    QVERIFY(f.dock->width() <= Dock::maxWidth);
    // QLabel's default format guesses, and would draw the type "<b>B738</b>" in bold without its
    // tags.
    for (QLabel *l : f.dock->findChildren<QLabel *>())
        QCOMPARE(l->textFormat(), Qt::PlainText);
    // "&" in an engine text is shown, not taken as a mnemonic.
    QStringList titles;
    for (QPushButton *b : f.buttons(QStringLiteral("dockChoice")))
        titles << b->text();
    // A button's text holds a doubled "&&" for each ampersand that is painted, so the label "RNAV
    // & 25L" is looked for in that form.
    QVERIFY2(titles.contains(QStringLiteral("RNAV && 25L")), qPrintable(titles.join(u',')));
}

void TestDock::closeButton()
{
    Fixture f;
    QTest::mouseClick(f.child<QPushButton>(QStringLiteral("dockClose")), Qt::LeftButton);
    QCOMPARE(f.closes, 1);
}

// The second row is typed in lower case but must send the callsign in capitals. The last row is
// the same "a" that accepts a hand-off in the first, only without a callsign to apply it to.
void TestDock::nextLineIsReadAlone_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QJsonObject>("coordinated"); // what the line sent; empty when it failed
    QTest::newRow("another aircraft's hand-off accepted") << "SWA2132 a" << QJsonObject{{"acceptHandoff", "SWA2132"}};
    QTest::newRow("another aircraft's hand-off rejected") << "swa2132 reject" << QJsonObject{{"rejectHandoff", "SWA2132"}};
    QTest::newRow("an inherited aircraft taken") << "JBU5 take" << QJsonObject{{"takeAircraft", "JBU5"}};
    QTest::newRow("a line that can't be read") << "a" << QJsonObject{};
}

void TestDock::nextLineIsReadAlone()
{
    // Typed into the dock's line as a player does: whatever became of a line, the one typed
    // after it is read on its own ("l180", never "SWA2132 al180").
    QFETCH(QString, line);
    QFETCH(QJsonObject, coordinated);
    Fixture f;
    // Owned by another position and offered to the player's, which is what makes "a" and "reject"
    // apply to it. JBU5 below is already the player's but still has an inheritedBy name, so it can
    // be taken.
    AircraftState offered = aircraftNamed(QStringLiteral("SWA2132"), QStringLiteral("id-SWA2132"));
    offered.ownerSectorId = QStringLiteral("NB");
    offered.handoffState = QStringLiteral("offered");
    offered.handoffTo = QStringLiteral("ME");
    AircraftState inherited = mine(QStringLiteral("JBU5"));
    inherited.inheritedBy = QStringLiteral("kestrel");
    f.session->setAircraft({mine(), offered, inherited});
    f.env.core.answer(CoreCall::lineKind, QStringLiteral(R"({"kind":"instruction"})"));
    // Instructions fail to parse at first, so a coordination line wrongly read as an instruction
    // would show an error and raise the parse count.
    f.env.core.answer(CoreCall::parseCommand, QStringLiteral(R"({"ok":false,"error":"No instruction there."})"));
    f.env.core.answer(CoreCall::parseVoice, QStringLiteral(R"({"ok":false,"error":"Say again?"})"));
    settle();
    auto *field = f.child<QLineEdit>(QStringLiteral("dockField"));
    QVERIFY(field);
    field->setFocus();
    const int parsesBefore = f.env.core.count(CoreCall::parseCommand);
    // Goes key by key through the field itself instead of setting the typed text, since leftovers
    // in the field are what this test looks for.
    QTest::keyClicks(field, line);
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    if (coordinated.isEmpty()) {
        QVERIFY(seat::coordinates(f.env.core).isEmpty());
        // Retried, because the error may appear only after further events have been handled.
        QTRY_VERIFY(f.shown(QStringLiteral("dockError")));
        // The failed line stays, selected: the next keys replace it.
        QCOMPARE(field->text(), line);
        // With "a" selected, typing "l180" replaces it; without the selection the next line would
        // become "al180".
        QCOMPARE(field->selectedText(), line);
    } else {
        QCOMPARE(seat::coordinates(f.env.core), QList<QJsonObject>{coordinated});
        QCOMPARE(field->text(), QString());
        QCOMPARE(f.input.typed(), QString());
        QVERIFY(!f.shown(QStringLiteral("dockError")));
        // Nothing of it was read as an instruction.
        QCOMPARE(f.env.core.count(CoreCall::parseCommand), parsesBefore);
    }

    // Counted again because the failing line may have used a parse of its own. The count is also
    // the zero-based index of the next call: after two calls, the next one is at index 2.
    const int parses = f.env.core.count(CoreCall::parseCommand);
    f.env.core.answer(CoreCall::parseCommand, QStringLiteral(R"({"ok":true,"commands":[{"kind":"heading","degrees":180}]})"));
    QTest::keyClicks(field, QStringLiteral("l180"));
    QCOMPARE(f.input.typed(), QStringLiteral("l180"));
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    QTRY_COMPARE(f.env.core.count(CoreCall::parseCommand), parses + 1);
    QCOMPARE(seat::arg(f.env.core, CoreCall::parseCommand, parses, 0), QStringLiteral("l180"));
    QTRY_COMPARE(field->text(), QString());
}

// Not a slot, so the test run doesn't take it for a test. Each picture has its own scope, which
// destroys one dock and session before the next is built. A failed save doesn't stop the second
// picture but makes the result false; saving doesn't create the directory, so it has to exist.
bool TestDock::savePictures(const QString &dir)
{
    initTestCase();
    bool saved = true;
    {
        AircraftState a = mine();
        a.sopNote = QStringLiteral("Descend via the ANJLL arrival; cross DAHJR at or below 11,000.");
        a.assignedHdgDeg = 82;
        a.assignedKts = 250;
        a.staSec = 4200;
        a.staRunway = QStringLiteral("24R");
        Fixture f(a);
        f.dock->model().toggleTab(Dock::Tab::alt);
        f.dock->model().stageMove({QJsonObject{{"kind", "altitude"}, {"feet", 7000}}, QJsonObject{{"kind", "speed"}, {"knots", 210}}});
        settle();
        saved &= f.grab().save(QDir(dir).filePath(QStringLiteral("dock-radar.png")));
    }
    {
        AircraftState a = mine();
        // Another position's aircraft, so the dock shows its status and ownership in place of tabs
        // and the typed line.
        a.ownerSectorId = QStringLiteral("NB");
        a.coordination = QStringLiteral("climbing to FL190");
        a.coordinationWith = QStringLiteral("NB");
        Fixture f(a);
        saved &= f.grab().save(QDir(dir).filePath(QStringLiteral("dock-status.png")));
    }
    return saved;
}

QF_TEST_MAIN_WITH_PICTURES(TestDock)
#include "tst_dock.moc"
