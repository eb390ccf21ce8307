// A list in a floating panel scrolls with a slim bar: its handle is drawn where the bar takes a
// drag, there are no arrow buttons, and a list that fits shows no bar. The list is see-through:
// the panel's own card shows behind its rows.

#include "theme/PanelScroll.h"
#include "theme/Theme.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QVBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

// The rows of the bar's middle column that differ from its bottom row (the empty track).
QList<int> litRows(QScrollBar *bar)
{
    const QImage shot = bar->grab().toImage();
    const int x = shot.width() / 2;
    const QRgb track = shot.pixel(x, shot.height() - 1);
    QList<int> rows;
    for (int y = 0; y < shot.height(); ++y)
        if (shot.pixel(x, y) != track)
            rows.append(y);
    return rows;
}

} // namespace

class TestPanelScroll : public QObject
{
    Q_OBJECT
private slots:
    void slimBarDrawnWhereItIsDragged();
    void listIsSeeThrough();
};

void TestPanelScroll::slimBarDrawnWhereItIsDragged()
{
    QWidget panel;
    panel.resize(200, 300);
    auto *column = new QWidget;
    column->setFixedHeight(300);
    QScrollArea *area = PanelScroll::vertical(column, &panel);
    area->setGeometry(0, 0, 200, 300);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QScrollBar *bar = area->verticalScrollBar();
    QTRY_VERIFY(!bar->isVisible()); // it fits

    // Three times the view: the handle is the top third of the track, drawn there and only there.
    column->setFixedHeight(900);
    QTRY_VERIFY(bar->isVisible());
    QVERIFY(bar->width() <= 10);
    QCOMPARE(bar->value(), 0);
    const QList<int> lit = litRows(bar);
    QVERIFY(!lit.isEmpty());
    QVERIFY(lit.first() <= 4);
    QVERIFY2(lit.last() > bar->height() / 3 - 10 && lit.last() < bar->height() / 3 + 10,
             qPrintable(QString::number(lit.last())));
    QCOMPARE(lit.size(), lit.last() - lit.first() + 1); // one piece

    // Pressed in the middle of what is drawn and dragged 30 px down, the list follows the drag
    // (a press on the track would page by the view's height instead).
    const QPoint grip(bar->width() / 2, (lit.first() + lit.last()) / 2);
    QTest::mousePress(bar, Qt::LeftButton, {}, grip);
    QTest::mouseMove(bar, grip + QPoint(0, 15));
    QTest::mouseMove(bar, grip + QPoint(0, 30));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, grip + QPoint(0, 30));
    QVERIFY2(bar->value() > 40 && bar->value() < bar->pageStep() - 60, qPrintable(QString::number(bar->value())));
    const QList<int> moved = litRows(bar);
    QVERIFY(!moved.isEmpty());
    QVERIFY(std::abs(moved.first() - lit.first() - 30) <= 3);
}

void TestPanelScroll::listIsSeeThrough()
{
    Theme::applyDarkLook(*qApp);
    // A card painted red, its palette left as it is (the list inherits that).
    struct Card : QWidget
    {
        void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), Qt::red); }
    } panel;
    panel.resize(200, 300);
    auto *column = new QWidget;
    (new QVBoxLayout(column))->addWidget(new QLabel(QStringLiteral("A row")));
    column->setFixedHeight(120);
    QScrollArea *area = PanelScroll::vertical(column, &panel);
    area->setGeometry(0, 0, 200, 300);
    // The list never fills itself: with the app's dark palette that fill is an opaque block.
    QVERIFY(!column->autoFillBackground());
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    const QImage shot = panel.grab().toImage();
    QCOMPARE(shot.pixelColor(100, 60), QColor(Qt::red)); // behind the list's content
    QCOMPARE(shot.pixelColor(100, 240), QColor(Qt::red)); // below it
}

QTEST_MAIN(TestPanelScroll)
#include "tst_panelscroll.moc"
