#include "radar/NearestScale.h"

#include <QImage>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <cmath>

namespace tst_nearestscale {

namespace {

constexpr QRgb kBlank = 0xff05080c;

// A map-like picture: blank but for scattered patches of noise, some on its edges, so that
// blank and painted runs of every length meet every block and chunk boundary.
QImage sparsePicture(QSize size, quint32 seed)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(kBlank);
    QRandomGenerator rng(seed);
    for (int patch = 0; patch < 60; ++patch) {
        const int w = 1 + int(rng.bounded(40)), h = 1 + int(rng.bounded(6));
        const int x = patch % 7 == 0 ? size.width() - w : int(rng.bounded(size.width()));
        const int y = patch % 11 == 0 ? 0 : int(rng.bounded(size.height()));
        for (int j = y; j < std::min(y + h, size.height()); ++j)
            for (int i = x; i < std::min(x + w, size.width()); ++i)
                image.setPixel(i, j, 0xff000000 | rng.generate());
    }
    return image;
}

// The scaled picture the slow way, pixel by pixel from the rule.
QRgb expectedPixel(const QImage &from, int i, int j, double scale, QPointF offset)
{
    const auto source = [scale](int k, double d, int count) {
        return int(std::clamp(std::floor((k + 0.5 - d) / scale), 0.0, double(count - 1)));
    };
    return from.pixel(source(i, offset.x(), from.width()), source(j, offset.y(), from.height()));
}

// Where `to` (rows `top` on) differs from the rule, for the failure message.
QString firstDifference(const QImage &from, const QImage &to, int top, double scale, QPointF offset)
{
    for (int j = 0; j < to.height(); ++j)
        for (int i = 0; i < to.width(); ++i)
            if (to.pixel(i, j) != expectedPixel(from, i, top + j, scale, offset))
                return QStringLiteral("pixel %1,%2").arg(i).arg(top + j);
    return {};
}

} // namespace

class NearestScaleTest : public QObject
{
    Q_OBJECT

private slots:
    // Every pixel of the scaled picture is the source pixel the rule names, in bands of rows as
    // a zooming frame takes them, with and without the blank runs marked: whatever the blocks,
    // chunks and skipped runs do, the picture comes out the same.
    void everyPixelFollowsTheRule_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<QPointF>("offset");
        QTest::addColumn<QSize>("view");
        QTest::addColumn<bool>("marked");
        QTest::newRow("zoom in a little") << 1.07 << QPointF(-130.4, -95.2) << QSize(1000, 300) << true;
        QTest::newRow("zoom in, sharp limit") << 1.25 << QPointF(-250.0, -80.7) << QSize(1000, 300) << true;
        QTest::newRow("at scale, whole pixels") << 1.0 << QPointF(-160, -160) << QSize(1000, 300) << true;
        QTest::newRow("zoom out") << 0.73 << QPointF(3.3, -12.1) << QSize(1000, 300) << true;
        QTest::newRow("zoom out by half") << 0.5 << QPointF(0.2, 0.7) << QSize(1000, 300) << true;
        QTest::newRow("past the edges, clamped") << 0.9 << QPointF(40.5, 30.5) << QSize(1000, 300) << true;
        QTest::newRow("odd width, unmarked") << 1.13 << QPointF(-71.6, -9.9) << QSize(997, 301) << false;
        QTest::newRow("narrower than a block") << 1.1 << QPointF(-20, -20) << QSize(5, 9) << true;
        QTest::newRow("magnified twice") << 1.9 << QPointF(-600, -200) << QSize(1000, 300) << true;
    }
    void everyPixelFollowsTheRule()
    {
        QFETCH(double, scale);
        QFETCH(QPointF, offset);
        QFETCH(QSize, view);
        QFETCH(bool, marked);
        const QImage from = sparsePicture(QSize(1160, 420), 7);
        NearestScale scaler;
        if (marked)
            scaler.markBlank(from, kBlank);
        scaler.plan(from.width(), view.width(), scale, offset.x());
        QImage band(view.width(), 32, QImage::Format_RGB32);
        for (int top = 0; top < view.height(); top += band.height()) {
            QImage rows = band.copy(0, 0, band.width(), std::min(band.height(), view.height() - top));
            rows.fill(Qt::magenta);
            scaler.resample(from, rows, top, offset.y());
            const QString where = firstDifference(from, rows, top, scale, offset);
            QVERIFY2(where.isEmpty(), qPrintable(where));
        }
    }

    // Marks taken from a picture of another size (the view was resized since) are not read.
    void marksOfAnotherPictureAreIgnored()
    {
        QImage blank(QSize(640, 200), QImage::Format_RGB32);
        blank.fill(kBlank);
        NearestScale scaler;
        scaler.markBlank(blank, kBlank);
        const QImage larger = sparsePicture(QSize(648, 260), 4);
        scaler.plan(larger.width(), 600, 1.05, -10);
        QImage to(600, 180, QImage::Format_RGB32);
        scaler.resample(larger, to, 0, -8);
        const QString where = firstDifference(larger, to, 0, 1.05, QPointF(-10, -8));
        QVERIFY2(where.isEmpty(), qPrintable(where));
    }
};

} // namespace tst_nearestscale

QTEST_GUILESS_MAIN(tst_nearestscale::NearestScaleTest)
#include "tst_nearestscale.moc"
