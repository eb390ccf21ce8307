// "Watch in X-Plane" in the position briefing: which positions have a hand-off target, the
// block following the shared launcher's phase, and the briefing's hook that places it.

#include "tower/XPlaneBriefingBlock.h"
#include "tower/XPlaneCabLauncher.h"
#include "tower/XPlaneTower.h"
#include "tower/XPlaneTowerLauncher.h"

#include "lobby/BriefingView.h"
#include "panels/PanelFixture.h"
#include "theme/Theme.h"

#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Records each hand-off asked for; the test sets the phase.
class RecordingLauncher : public XPlaneTowerLauncher
{
public:
    struct Call
    {
        QString icao;
        std::optional<QString> sectorId;
        std::optional<QUrl> url;
    };
    // Calls are kept in the order they arrive, so a test can check how many there were as well as
    // what each one carried.
    QList<Call> calls;

protected:
    // Starts nothing real: it stores the arguments and moves to the working phase before
    // returning. The launcher then stays in that phase until the test sets another one by hand.
    void handOff(const QString &icao, const std::optional<QString> &sectorId, const std::optional<QUrl> &url) override
    {
        calls.append({icao, sectorId, url});
        setPhase(Phase::working(u"Finding X-Plane…"_s));
    }
};

} // namespace

// Qt Test runs each private slot as a test, except the one ending in _data, which fills the table
// for handoffTarget. The briefing tests install a hook that is static on BriefingView and so
// outlives a single view; they clear it at their end because its lambda refers to their locals.
class TestXPlaneBriefing : public QObject
{
    Q_OBJECT

private slots:
    void handoffTarget_data()
    {
        QTest::addColumn<QString>("positionId");
        QTest::addColumn<QStringList>("sectorIds");
        QTest::addColumn<bool>("catalog");
        QTest::addColumn<QString>("target"); // "ICAO SECTOR", empty for none
        QTest::newRow("KSAN tower") << u"P_TWR"_s << QStringList{u"TWR"_s} << true << u"KSAN TWR"_s;
        QTest::newRow("KSAN ground") << u"P_GND"_s << QStringList{u"GND"_s} << true << u"KSAN GND"_s;
        QTest::newRow("the first of several sectors") << u"P_TWR"_s << QStringList{u"TWR"_s, u"GND"_s} << true << u"KSAN TWR"_s;
        // This row has a sector and a catalogue yet expects no target, so having both is not
        // enough to get one.
        QTest::newRow("an approach position") << u"P_ME"_s << QStringList{u"ME"_s} << true << QString();
        QTest::newRow("no catalogue") << u"P_TWR"_s << QStringList{u"TWR"_s} << false << QString();
        QTest::newRow("a tower without sectors") << u"P_TWR"_s << QStringList{} << true << QString();
    }
    void handoffTarget()
    {
        QFETCH(QString, positionId);
        QFETCH(QStringList, sectorIds);
        QFETCH(bool, catalog);
        QFETCH(QString, target);
        // The name is the same in every row, so different results can only come from the id, the
        // sectors or the catalogue.
        const OpenPosition p = seat::position(positionId, u"Somewhere"_s, sectorIds);
        const auto got = XPlaneTower::handoffTarget(p, catalog ? std::optional(seat::catalog()) : std::nullopt);
        // Folds the optional into one string: KSAN and TWR become "KSAN TWR", while no target
        // becomes an empty string that matches the empty column.
        QCOMPARE(got ? got->icao + u' ' + got->sectorId : QString(), target);
    }

    // The block shows the shared launcher's phase and starts the hand-off with the target.
    void followsThePhase()
    {
        PanelFixture f(u"TWR"_s);
        RecordingLauncher launcher;
        // The block works with this launcher by reference, so the launcher is declared first and
        // destroyed last.
        XPlaneBriefingBlock block(*f.session, {u"KSAN"_s, u"TWR"_s}, launcher);
        QCOMPARE(block.button()->text(), u"Watch in X-Plane"_s);
        QCOMPARE(block.line()->text(), XPlaneBriefingBlock::kNote);

        // click() runs the handler before it returns, so the recorded call and the working phase
        // can be checked without waiting for events.
        block.button()->click();
        QCOMPARE(launcher.calls.size(), 1);
        QCOMPARE(launcher.calls.first().icao, u"KSAN"_s);
        QCOMPARE(launcher.calls.first().sectorId, std::optional<QString>(u"TWR"_s));
        QCOMPARE(block.button()->text(), u"Finding X-Plane…"_s);
        QVERIFY(!block.button()->isEnabled());

        launcher.setPhase(XPlaneTowerLauncher::Phase::opened(u"San Diego Tower"_s));
        QCOMPARE(block.button()->text(), u"Open again in X-Plane"_s);
        QVERIFY(block.button()->isEnabled());

        // A failure shows in red as plain text; clicking it goes back to idle.
        launcher.setPhase(XPlaneTowerLauncher::Phase::failed(u"<b>No X-Plane</b> found"_s));
        QCOMPARE(block.button()->text(), u"Watch in X-Plane"_s);
        QCOMPARE(block.line()->text(), u"<b>No X-Plane</b> found"_s);
        // The text comparison above would also pass for a label that renders the tags as bold; the
        // format check is what shows they stay literal.
        QCOMPARE(block.line()->textFormat(), Qt::PlainText);
        QTest::mouseClick(block.line(), Qt::LeftButton);
        // Read from the launcher, not the block: the click resets the shared phase, and the
        // block's note follows from that.
        QCOMPARE(launcher.phase(), XPlaneTowerLauncher::Phase::idle());
        QCOMPARE(block.line()->text(), XPlaneBriefingBlock::kNote);
    }

    // The inline briefing places what the hook gives; the sheet form has no block.
    void briefingHook()
    {
        PanelFixture f(u""_s);
        seat::take(*f.session, {});
        QList<QString> asked;
        BriefingView::setXPlaneBlock([&asked](EngineSession &s, const OpenPosition &p) -> QWidget * {
            asked.append(p.id);
            return XPlaneBriefingBlock::forPosition(s, p);
        });
        const QList<OpenPosition> positions = f.session->positions();
        // Returns a copy of the position with this id, or a default-constructed one if none
        // matches.
        const auto find = [&](const QString &id) {
            for (const OpenPosition &p : positions)
                if (p.id == id)
                    return p;
            return OpenPosition();
        };
        BriefingView tower(*f.session, find(u"P_TWR"_s), {}, {}, {}, true);
        QVERIFY(tower.findChild<XPlaneBriefingBlock *>());
        tower.setPosition(find(u"P_ME"_s));
        // The old block need not be gone when setPosition returns, so this keeps processing events
        // until it disappears or the wait times out.
        QTRY_VERIFY(!tower.findChild<XPlaneBriefingBlock *>());
        BriefingView sheet(*f.session, find(u"P_TWR"_s), {}, {}, {}, false);
        QVERIFY(!sheet.findChild<XPlaneBriefingBlock *>());
        // Checks count and order: one request for the first view, one for setPosition, and none
        // for the sheet, which never consults the hook.
        QCOMPARE(asked, (QList<QString>{u"P_TWR"_s, u"P_ME"_s}));
        BriefingView::setXPlaneBlock({});
    }

    // The bar under the briefing holds the start button, its note and, where it applies, the
    // X-Plane block under them: a card without the block keeps no empty band for one.
    void noBandWithoutTheBlock()
    {
        PanelFixture f(u""_s);
        seat::take(*f.session, {});
        Catalog catalog = seat::catalog();
        // Adds a tower position at a second airport for which no hand-off target is expected,
        // giving a card without the block to measure against KSAN's.
        catalog.sectors.insert(u"LAXTWR"_s, seat::facts(u"tower"_s, {u"KLAX"_s}));
        f.session->setCatalog(catalog);
        QList<OpenPosition> positions = f.session->positions();
        positions.append(seat::position(u"P_LAXTWR"_s, u"Los Angeles Tower"_s, {u"LAXTWR"_s}));
        f.session->setPositions(positions);
        RecordingLauncher launcher;
        // Each view's block shares this one launcher, so a phase set between two measurements
        // shows in the next view built.
        BriefingView::setXPlaneBlock([&launcher](EngineSession &s, const OpenPosition &p) -> QWidget * {
            const auto target = XPlaneTower::handoffTarget(p, s.catalog());
            return target ? new XPlaneBriefingBlock(s, *target, launcher) : nullptr;
        });
        struct Bar
        {
            // Rectangles are in the view's coordinates; a widget that was not found leaves a null
            // one.
            QRect start, note, block;
            int bottom = 0;
        };
        // Builds a new view at a fixed size for each call, so results can be compared between
        // calls. The view is destroyed on return and only plain numbers leave.
        const auto barOf = [&](const QString &id) {
            OpenPosition position;
            for (const OpenPosition &p : positions)
                if (p.id == id)
                    position = p;
            auto view = std::make_unique<BriefingView>(*f.session, position, [] {}, [] {}, [] {}, true);
            view->resize(360, 720);
            view->show();
            // Geometry is read only after the window is exposed, when the layout has given the
            // widgets their final places.
            if (!QTest::qWaitForWindowExposed(view.get()))
                qWarning("briefing not exposed");
            const auto rectOf = [&](QWidget *w) { return w ? QRect(w->mapTo(view.get(), QPoint(0, 0)), w->size()) : QRect(); };
            auto *bar = view->findChild<QWidget *>(u"briefingBar"_s);
            auto *start = view->findChild<QPushButton *>(u"briefingStart"_s);
            QLabel *note = nullptr;
            // The search is recursive and can also meet the block's own label, so the note is
            // picked out by its text.
            for (QLabel *l : bar->findChildren<QLabel *>())
                if (l->text() == BriefingView::reliefNote(true))
                    note = l;
            return Bar{rectOf(start), rectOf(note), rectOf(view->findChild<XPlaneBriefingBlock *>()), rectOf(bar).bottom()};
        };
        const Bar san = barOf(u"P_TWR"_s);
        const Bar lax = barOf(u"P_LAXTWR"_s);
        QVERIFY(!san.block.isNull());
        QVERIFY(lax.block.isNull());
        QVERIFY2(san.block.top() > san.note.bottom(), "the X-Plane block is under the start button and its note");
        // Without the block the note ends the bar, as far above its bottom as the bar's padding.
        QVERIFY(!lax.note.isNull());
        // QRect::bottom() is the last row inside the rectangle, for both operands, so the
        // difference is the exact gap: a bar ending at row 699 and a note ending at 685 give 14.
        QCOMPARE(lax.bottom - lax.note.bottom(), 14);
        QCOMPARE(san.bottom - san.block.bottom(), 14);

        // A long failure wraps inside the block: nothing in the bar moves.
        launcher.setPhase(XPlaneTowerLauncher::Phase::failed(XPlaneCabLauncher::kNoFolderText));
        const Bar failed = barOf(u"P_TWR"_s);
        // The first measurement was taken in the idle phase, so equal rectangles mean the long
        // text fits in room the block already had.
        QCOMPARE(failed.start, san.start);
        QCOMPARE(failed.block, san.block);
        BriefingView::setXPlaneBlock({});
    }

    // The X-Plane folder chooser is the game's own dialog, in the game's colours.
    void folderChooserWearsTheTheme()
    {
        QWidget host;
        // Declared after its parent so that it is destroyed first and detaches; the other order
        // would have the host delete the dialog and the pointer delete it again.
        std::unique_ptr<QFileDialog> dialog(XPlaneCabLauncher::folderDialog(&host));
        // A native dialog is drawn by the platform and would not follow the palette checked below.
        QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
        QVERIFY(dialog->testOption(QFileDialog::ShowDirsOnly));
        QCOMPARE(dialog->fileMode(), QFileDialog::Directory);
        QCOMPARE(dialog->windowTitle(), XPlaneCabLauncher::kChooserTitle);
        QCOMPARE(dialog->palette().color(QPalette::Window), Theme::darkPalette().color(QPalette::Window));
        QCOMPARE(dialog->parentWidget(), &host);
    }
};

QTEST_MAIN(TestXPlaneBriefing)
#include "tst_xplanebriefing.moc"
