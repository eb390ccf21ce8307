// The side column of a tower seat: the cab strip over the final-approach inset. A new cab
// snapshot updates the strip in place and shows or hides it; the inset selects on the scope.
#include "scope/ScopeFixture.h"

#include "engine/SeatFixture.h"
#include "engine/TowerModel.h"
#include "tower/TowerCabStrip.h"
#include "tower/TowerInsetPanel.h"
#include "panels/MessagesPanel.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QPushButton>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

QString cabJson(int heldSec)
{
    return uR"({"airport":"KSAN","mySectorId":"TWR","myRunways":["27"],"partnerSectorId":"TW2","partnerShortLabel":"North",)"
           uR"("partnerFreq":"118.300","partnerRunways":["09"],"partnerHeldSec":%1})"_s.arg(heldSec);
}

} // namespace

class TestTowerColumn : public QObject
{
    Q_OBJECT
private slots:
    void stripFollowsTheSnapshots()
    {
        ScopeFixture f;
        seat::take(*f.session, u"TWR"_s);
        f.session->setWorldTimeSec(100);
        f.session->setReliefUntilSec(0);
        ScopeScreen &screen = f.make();
        auto *strip = screen.findChild<TowerCabStrip *>();
        QVERIFY(strip);
        QVERIFY(!strip->isVisible()); // no snapshot yet
        QVERIFY(screen.findChild<TowerInsetPanel *>()->isVisible());

        f.session->tower().applyCabJson(cabJson(45));
        QCOMPARE(screen.findChild<TowerCabStrip *>(), strip);
        QVERIFY(strip->isVisible());
        QCOMPARE(strip->findChild<QLabel *>(u"seconds"_s)->text(), u"45s"_s);

        // The next second's snapshot: the same strip and buttons, the countdown moved on.
        QPushButton *resume = strip->findChildren<QPushButton *>().first();
        f.session->tower().applyCabJson(cabJson(44));
        QCOMPARE(screen.findChild<TowerCabStrip *>(), strip);
        QCOMPARE(strip->findChildren<QPushButton *>().first(), resume);
        QCOMPARE(strip->findChild<QLabel *>(u"seconds"_s)->text(), u"44s"_s);

        // A bad snapshot hides it; the next good one shows it again.
        f.session->tower().applyCabJson(u"{"_s);
        QVERIFY(!strip->isVisible());
        f.session->tower().applyCabJson(cabJson(43));
        QVERIFY(strip->isVisible());
    }

    // A click on the inset selects on the scope, and the scope's selection is the inset's.
    void insetSelectsOnTheScope()
    {
        ScopeFixture f;
        seat::take(*f.session, u"TWR"_s);
        f.session->setWorldTimeSec(100);
        f.session->setReliefUntilSec(0);
        f.env.core.synchronous = true;
        f.env.core.answer(CoreCall::towerFinal,
                          uR"({"icao":"KSAN","airport":[32.7336,-117.19],"runways":[{"ident":"27","threshold":[32.73,-117.175],"hdgTrue":286,"lengthNm":1.5}],)"
                          uR"("traffic":[{"callsign":"SWA1","arrival":true,"clearedToLand":false,"nmOut":3}]})"_s);
        f.session->tower().update(f.env.core, u"KSAN"_s, 1);
        ScopeScreen &screen = f.make();
        auto *inset = screen.findChild<TowerInsetPanel *>();
        QVERIFY(inset);
        QTRY_VERIFY(inset->canvasSize().width() > 0);
        // The aircraft at the centre of the inset's drawing area.
        const QSizeF size = inset->canvasSize();
        const QPointF c = inset->viewCenterNm(1);
        AircraftState a = ownedBy(u"SWA1"_s, u"TWR"_s);
        a.id = u"ac-7"_s;
        a.lat = 32.7336 + c.y() / 60;
        a.lon = -117.19 + c.x() / (60 * std::cos(32.7336 * M_PI / 180));
        f.session->setAircraft({a});
        inset->canvas()->grab();
        QTest::mouseClick(inset->canvas(), Qt::LeftButton, {}, QPoint(int(size.width() / 2), int(size.height() / 2)));
        QCOMPARE(screen.selectedId(), std::optional<QString>(u"ac-7"_s));
    }

    // A side panel opened over the inset, with an aircraft's dock taking the bottom of a
    // laptop-sized window: each keeps at least its smallest height, so the panel's quick
    // messages aren't cut under its typed line.
    void sidePanelAndInsetShareAShortColumn_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("dock");
        QTest::addColumn<bool>("insetShown");
        QTest::newRow("1440 x 900 with a dock") << QSize(1440, 900) << true << true;
        QTest::newRow("1280 x 800 with a dock") << QSize(1280, 800) << true << true;
        QTest::newRow("1440 x 900") << QSize(1440, 900) << false << true;
        QTest::newRow("1920 x 1200 with a dock") << QSize(1920, 1200) << true << true;
        // The column runs down beside the dock where the window is wide enough for both; in a short
        // one the inset steps aside so the messages keep their height.
        QTest::newRow("1280 x 680 with a dock") << QSize(1280, 680) << true << false;
        QTest::newRow("1280 x 760 with a dock") << QSize(1280, 760) << true << true;
        QTest::newRow("1100 x 800 with a dock") << QSize(1100, 800) << true << false;
    }
    void sidePanelAndInsetShareAShortColumn()
    {
        QFETCH(QSize, size);
        QFETCH(bool, dock);
        QFETCH(bool, insetShown);
        ScopeFixture f;
        seat::take(*f.session, u"TWR"_s);
        f.session->setWorldTimeSec(100);
        f.session->setReliefUntilSec(0);
        AircraftState a = ownedBy(u"SWA1"_s, u"TWR"_s);
        a.id = u"ac-1"_s;
        f.session->setAircraft({a});
        ScopeScreen &screen = f.make(size);
        if (dock)
            screen.setSelectedId(u"ac-1"_s);
        screen.setSide(SidePanel::messages);
        // The column made before the panel opened goes on the next turn of the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        auto *panel = screen.findChild<MessagesPanel *>();
        auto *inset = screen.findChild<TowerInsetPanel *>();
        QVERIFY(panel && inset);
        QVERIFY(panel->isVisible());
        QCOMPARE(inset->isVisible(), insetShown);
        QVERIFY2(panel->height() >= panel->minimumSizeHint().height(),
                 qPrintable(u"panel %1 < %2"_s.arg(panel->height()).arg(panel->minimumSizeHint().height())));
        QVERIFY2(inset->height() >= TowerInsetPanel::kMinHeight, qPrintable(u"inset %1"_s.arg(inset->height())));
        // The quick messages' row stands whole above the typed line.
        auto *quick = panel->findChild<QWidget *>(u"quickMessages"_s)->findChild<QScrollArea *>();
        auto *field = panel->findChild<QLineEdit *>(u"messageField"_s);
        QVERIFY(quick && field);
        const QRect row(quick->mapTo(panel, QPoint(0, 0)), quick->size());
        QVERIFY(row.height() >= quick->minimumHeight());
        QVERIFY2(row.bottom() < field->mapTo(panel, QPoint(0, 0)).y(), "the quick row runs under the typed line");
        if (!insetShown)
            return;
        QVERIFY(inset->geometry().top() > panel->geometry().bottom());
        // With room for both the inset keeps its whole height.
        const int column = inset->geometry().bottom() - panel->geometry().top();
        if (column >= panel->minimumSizeHint().height() + 10 + TowerInsetPanel::kHeight)
            QCOMPARE(inset->height(), TowerInsetPanel::kHeight);
    }
};

QTEST_MAIN(TestTowerColumn)
#include "tst_towercolumn.moc"
