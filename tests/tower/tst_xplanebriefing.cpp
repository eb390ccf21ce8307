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
    QList<Call> calls;

protected:
    void handOff(const QString &icao, const std::optional<QString> &sectorId, const std::optional<QUrl> &url) override
    {
        calls.append({icao, sectorId, url});
        setPhase(Phase::working(u"Finding X-Plane…"_s));
    }
};

} // namespace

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
        const OpenPosition p = seat::position(positionId, u"Somewhere"_s, sectorIds);
        const auto got = XPlaneTower::handoffTarget(p, catalog ? std::optional(seat::catalog()) : std::nullopt);
        QCOMPARE(got ? got->icao + u' ' + got->sectorId : QString(), target);
    }

    // The block shows the shared launcher's phase and starts the hand-off with the target.
    void followsThePhase()
    {
        PanelFixture f(u"TWR"_s);
        RecordingLauncher launcher;
        XPlaneBriefingBlock block(*f.session, {u"KSAN"_s, u"TWR"_s}, launcher);
        QCOMPARE(block.button()->text(), u"Watch in X-Plane"_s);
        QCOMPARE(block.line()->text(), XPlaneBriefingBlock::kNote);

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
        QCOMPARE(block.line()->textFormat(), Qt::PlainText);
        QTest::mouseClick(block.line(), Qt::LeftButton);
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
        const auto find = [&](const QString &id) {
            for (const OpenPosition &p : positions)
                if (p.id == id)
                    return p;
            return OpenPosition();
        };
        BriefingView tower(*f.session, find(u"P_TWR"_s), {}, {}, {}, true);
        QVERIFY(tower.findChild<XPlaneBriefingBlock *>());
        tower.setPosition(find(u"P_ME"_s));
        QTRY_VERIFY(!tower.findChild<XPlaneBriefingBlock *>());
        BriefingView sheet(*f.session, find(u"P_TWR"_s), {}, {}, {}, false);
        QVERIFY(!sheet.findChild<XPlaneBriefingBlock *>());
        QCOMPARE(asked, (QList<QString>{u"P_TWR"_s, u"P_ME"_s}));
        BriefingView::setXPlaneBlock({});
    }

    // "Start the relief" stands in the same place on a tower card with the X-Plane block and on
    // one without; the block sits under it, whatever its line says.
    void startButtonStaysPut()
    {
        PanelFixture f(u""_s);
        seat::take(*f.session, {});
        Catalog catalog = seat::catalog();
        catalog.sectors.insert(u"LAXTWR"_s, seat::facts(u"tower"_s, {u"KLAX"_s}));
        f.session->setCatalog(catalog);
        QList<OpenPosition> positions = f.session->positions();
        positions.append(seat::position(u"P_LAXTWR"_s, u"Los Angeles Tower"_s, {u"LAXTWR"_s}));
        f.session->setPositions(positions);
        RecordingLauncher launcher;
        BriefingView::setXPlaneBlock(
            [&launcher](EngineSession &s, const OpenPosition &p) -> QWidget * {
                const auto target = XPlaneTower::handoffTarget(p, s.catalog());
                return target ? new XPlaneBriefingBlock(s, *target, launcher) : nullptr;
            },
            XPlaneBriefingBlock::reservedHeight());
        const auto startAt = [&](const QString &id) {
            OpenPosition position;
            for (const OpenPosition &p : positions)
                if (p.id == id)
                    position = p;
            auto view = std::make_unique<BriefingView>(*f.session, position, [] {}, [] {}, [] {}, true);
            view->resize(360, 720);
            view->show();
            if (!QTest::qWaitForWindowExposed(view.get()))
                qWarning("briefing not exposed");
            auto *start = view->findChild<QPushButton *>(u"briefingStart"_s);
            auto *block = view->findChild<XPlaneBriefingBlock *>();
            const QRect startRect(start->mapTo(view.get(), QPoint(0, 0)), start->size());
            const QRect blockRect = block ? QRect(block->mapTo(view.get(), QPoint(0, 0)), block->size()) : QRect();
            return std::pair{startRect, blockRect};
        };
        const auto [sanStart, sanBlock] = startAt(u"P_TWR"_s);
        const auto [laxStart, laxBlock] = startAt(u"P_LAXTWR"_s);
        QVERIFY(!sanBlock.isNull());
        QVERIFY(laxBlock.isNull());
        QCOMPARE(sanStart, laxStart);
        QVERIFY2(sanBlock.top() > sanStart.bottom(), "the X-Plane block is under the start button");

        // A long failure wraps inside the block: the start button does not move.
        launcher.setPhase(XPlaneTowerLauncher::Phase::failed(XPlaneCabLauncher::kNoFolderText));
        const auto [failedStart, failedBlock] = startAt(u"P_TWR"_s);
        QCOMPARE(failedStart, sanStart);
        QCOMPARE(failedBlock, sanBlock);
        BriefingView::setXPlaneBlock({});
    }

    // The X-Plane folder chooser is the game's own dialog, in the game's colours.
    void folderChooserWearsTheTheme()
    {
        QWidget host;
        std::unique_ptr<QFileDialog> dialog(XPlaneCabLauncher::folderDialog(&host));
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
