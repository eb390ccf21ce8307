#include "theme/CardPicture.h"
#include "theme/PanelBackground.h"
#include "theme/ScopeTheme.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTest>
#include <QWidget>

namespace {

// The largest difference in any channel between two pictures of the same size.
int worst(const QImage &a, const QImage &b)
{
    int d = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            d = std::max({d, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q)),
                          std::abs(qAlpha(p) - qAlpha(q))});
        }
    return d;
}

QImage ground()
{
    QImage image(240, 160, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(20, 40, 60));
    // Something under the card to blend with.
    QPainter p(&image);
    p.fillRect(QRect(0, 70, 240, 20), QColor(200, 120, 40));
    return image;
}

} // namespace

class TestCardPicture : public QObject
{
    Q_OBJECT
private slots:
    // A card copied from its picture looks as the card filled and stroked in place, wherever it
    // sits within a pixel and however the painter is moved; a second card of the same size and
    // look comes from the same picture.
    void drawsAsFilledAndStroked_data()
    {
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<QPointF>("moved");
        QTest::addColumn<QPen>("pen");
        QTest::newRow("half-pixel outline") << QRectF(10.5, 12.5, 180, 120) << QPointF() << QPen(QColor(90, 200, 255, 150), 1);
        QTest::newRow("odd place, wide pen") << QRectF(7.3, 9.8, 150.4, 90.1) << QPointF(3.25, -1.5)
                                             << QPen(QColor(255, 80, 80, 200), 1.5);
        QTest::newRow("fill only") << QRectF(20, 20, 100, 44) << QPointF(11, 7) << QPen(Qt::NoPen);
    }
    void drawsAsFilledAndStroked()
    {
        QFETCH(QRectF, rect);
        QFETCH(QPointF, moved);
        QFETCH(QPen, pen);
        const QColor fill(12, 18, 27, 219);
        QImage expected = ground();
        {
            QPainter p(&expected);
            p.translate(moved);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath shape;
            shape.addRoundedRect(rect, 14, 14);
            p.fillPath(shape, fill);
            if (pen.style() != Qt::NoPen)
                p.strokePath(shape, pen);
        }
        QImage image = ground();
        const int before = CardPicture::builds();
        for (int i = 0; i < 2; ++i) {
            image = ground();
            QPainter p(&image);
            p.translate(moved);
            CardPicture::draw(p, rect, 14, fill, pen);
        }
        QCOMPARE(CardPicture::builds(), before + 1);
        // Blending the card as one picture rounds a level or two apart from blending its fill
        // and outline one after the other.
        QVERIFY2(worst(image, expected) <= 2, qPrintable(QString::number(worst(image, expected))));
    }

    // Painted through a clip of several rectangles (a repaint of parts of a panel), only the
    // clipped parts change, and they show the card.
    void clippedRepaintTouchesOnlyTheClip()
    {
        QImage image = ground();
        QImage full = ground();
        const QRectF rect(10.5, 10.5, 200, 130);
        const QPen pen(QColor(90, 200, 255, 150), 1);
        {
            QPainter p(&full);
            CardPicture::draw(p, rect, 14, QColor(12, 18, 27, 219), pen);
        }
        const QRegion clip = QRegion(20, 20, 40, 30) + QRegion(120, 90, 60, 50);
        {
            QPainter p(&image);
            p.setClipRegion(clip);
            CardPicture::draw(p, rect, 14, QColor(12, 18, 27, 219), pen);
        }
        const QImage untouched = ground();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb want = clip.contains(QPoint(x, y)) ? full.pixel(x, y) : untouched.pixel(x, y);
                if (image.pixel(x, y) != want)
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2 differs").arg(x).arg(y)));
            }
    }

    // A panel standing away from its window's corner, repainted in parts (the radar moving under
    // it, a row of it changing): every part shows the panel's fill, none what lies beneath.
    void panelRepaintedInPartsIsOpaque_data()
    {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QRegion>("parts"); // in the panel's own points
        QTest::newRow("right of the corner, two rows")
            << QPoint(900, 30) << (QRegion(20, 20, 200, 30) + QRegion(40, 300, 120, 60));
        QTest::newRow("below the corner, three strips")
            << QPoint(10, 400) << (QRegion(0, 60, 240, 40) + QRegion(50, 150, 40, 200) + QRegion(150, 380, 60, 30));
        QTest::newRow("far out, one strip and a spot")
            << QPoint(1500, 600) << (QRegion(30, 30, 180, 10) + QRegion(100, 390, 10, 10));
    }
    void panelRepaintedInPartsIsOpaque()
    {
        QFETCH(QPoint, at);
        QFETCH(QRegion, parts);
        QWidget window;
        window.resize(1800, 1100);
        QPalette red = window.palette();
        red.setColor(QPalette::Window, Qt::red);
        window.setPalette(red);
        window.setAutoFillBackground(true);
        auto *panel = new PanelBackground(&window);
        panel->setGeometry(QRect(at, QSize(260, 420)));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::red);
        // The region is drawn with its top left at the offset given.
        const QRegion region = parts.translated(at);
        window.render(&image, region.boundingRect().topLeft(), region, QWidget::DrawChildren);
        // Clear of the rounded corners and the outline.
        const QRect inside = panel->geometry().adjusted(16, 16, -16, -16);
        for (const QRect &r : parts.translated(at))
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x) {
                    if (!inside.contains(x, y))
                        continue;
                    if (image.pixel(x, y) != ScopeTheme::panel.rgb())
                        QFAIL(qPrintable(QStringLiteral("%1,%2 shows through: %3").arg(x).arg(y).arg(image.pixel(x, y), 0, 16)));
                }
    }
};

QTEST_MAIN(TestCardPicture)
#include "tst_cardpicture.moc"
