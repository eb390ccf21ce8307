/*
 * Checks the fast picture scaler against a slow reference that works out each pixel on its own. A
 * seeded picture is made, its blank runs are optionally marked, the columns are planned once for a
 * scale and horizontal offset, and rows are then resampled with the vertical offset given per
 * call. The result must equal the reference bit for bit, for both the nearest and the blended
 * filter. Further tests cover writing a limited range of columns and marks that belong to a
 * picture of another size.
 */
#include "radar/PictureScale.h"

#include <QImage>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <cmath>

namespace tst_picturescale {

namespace {

// Opaque, because QImage::pixel reports alpha 255 for RGB32 and pixels are compared as whole
// 32-bit values.
constexpr QRgb kBlank = 0xff05080c;

// A map-like picture: blank but for scattered patches of noise, some on its edges, so that
// blank and painted runs of every length meet every block and chunk boundary.
QImage sparsePicture(QSize size, quint32 seed)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(kBlank);
    // The fixed seed gives the same picture on every run, so a failing pixel can be reproduced.
    QRandomGenerator rng(seed);
    for (int patch = 0; patch < 60; ++patch) {
        const int w = 1 + int(rng.bounded(40)), h = 1 + int(rng.bounded(6));
        // Every seventh patch ends flush with the right edge: in a picture 1160 wide, a patch of
        // 12 covers columns 1148 to 1159. Patches are up to 40 wide, so a narrower picture could
        // make x negative.
        const int x = patch % 7 == 0 ? size.width() - w : int(rng.bounded(size.width()));
        const int y = patch % 11 == 0 ? 0 : int(rng.bounded(size.height()));
        for (int j = y; j < std::min(y + h, size.height()); ++j)
            for (int i = x; i < std::min(x + w, size.width()); ++i)
                image.setPixel(i, j, 0xff000000 | rng.generate());
    }
    return image;
}

using Filter = PictureScale::Filter;

// The scaled picture the slow way, pixel by pixel from the rule, a channel at a time.
QRgb expectedPixel(const QImage &from, int i, int j, double scale, QPointF offset, Filter filter)
{
    if (filter == Filter::Nearest) {
        // The centre of a target pixel is mapped back into the source and rounded down. At scale
        // 0.5 and offset 0.2, pixel 0 gives 0.3 / 0.5 = 0.6, so source 0, and pixel 1 gives 2.6,
        // so source 2. Positions outside the picture take its edge pixel.
        const auto source = [scale](int k, double d, int count) {
            return int(std::clamp(std::floor((k + 0.5 - d) / scale), 0.0, double(count - 1)));
        };
        return from.pixel(source(i, offset.x(), from.width()), source(j, offset.y(), from.height()));
    }
    // Two neighbouring source indices along one axis and the weight of the second in 256ths.
    struct Tap { int a, b; uint w; };
    const auto tap = [scale](int k, double d, int count) {
        // The extra half puts whole values of u on source pixel centres. At scale 2 and offset
        // -600.5, pixel 0 gives u = 300, so source 300 alone, and pixel 1 gives 300.5, so 300 and
        // 301 with weight 128.
        const double u = (k + 0.5 - d) / scale - 0.5, f = std::floor(u);
        const int a = int(std::clamp(f, 0.0, double(count - 1))), b = int(std::clamp(f + 1, 0.0, double(count - 1)));
        // Beyond an edge both indices clamp to the same pixel and the weight is set to 0.
        // Elsewhere it is cut down to 0 to 255, so the second pixel never counts in full.
        return Tap{a, b, a == b ? 0u : std::min(uint((u - f) * 256), 255u)};
    };
    const Tap x = tap(i, offset.x(), from.width()), y = tap(j, offset.y(), from.height());
    QRgb out = 0;
    // Alpha goes through the same sums and stays 255, since mixing 255 with 255 gives 255 at any
    // weight.
    for (int shift = 0; shift < 32; shift += 8) {
        const auto c = [&](int px, int py) { return (from.pixel(px, py) >> shift) & 0xff; };
        const auto mix = [](uint a, uint b, uint w) { return (a * (256 - w) + b * w) >> 8; };
        // Columns are mixed first, then the two results across. Each mix rounds down, so the order
        // shows: with both weights 128, columns (1, 1) and (0, 2) give 1 this way but 0 if rows
        // were mixed first.
        const uint value = mix(mix(c(x.a, y.a), c(x.a, y.b), y.w), mix(c(x.b, y.a), c(x.b, y.b), y.w), x.w);
        out |= value << shift;
    }
    return out;
}

// Where `to` (rows `top` on) differs from the rule, for the failure message.
QString firstDifference(const QImage &from, const QImage &to, int top, double scale, QPointF offset,
                        Filter filter = Filter::Nearest)
{
    for (int j = 0; j < to.height(); ++j)
        for (int i = 0; i < to.width(); ++i)
            if (to.pixel(i, j) != expectedPixel(from, i, top + j, scale, offset, filter))
                return QStringLiteral("pixel %1,%2: %3, not %4")
                    .arg(i)
                    .arg(top + j)
                    .arg(to.pixel(i, j), 8, 16)
                    .arg(expectedPixel(from, i, top + j, scale, offset, filter), 8, 16);
    // An empty text means that every pixel matched.
    return {};
}

} // namespace

class PictureScaleTest : public QObject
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
        QTest::addColumn<Filter>("filter");
        QTest::newRow("zoom in a little") << 1.07 << QPointF(-130.4, -95.2) << QSize(1000, 300) << true << Filter::Nearest;
        QTest::newRow("zoom in, sharp limit") << 1.3 << QPointF(-250.0, -80.7) << QSize(1000, 300) << true << Filter::Nearest;
        QTest::newRow("at scale, whole pixels") << 1.0 << QPointF(-160, -160) << QSize(1000, 300) << true << Filter::Nearest;
        QTest::newRow("zoom out") << 0.73 << QPointF(3.3, -12.1) << QSize(1000, 300) << true << Filter::Nearest;
        QTest::newRow("zoom out by half") << 0.5 << QPointF(0.2, 0.7) << QSize(1000, 300) << true << Filter::Nearest;
        // Pixel 0 maps to (0.5 - 40.5) / 0.9, about -44, so the first columns and rows all repeat
        // the source's edge.
        QTest::newRow("past the edges, clamped") << 0.9 << QPointF(40.5, 30.5) << QSize(1000, 300) << true << Filter::Nearest;
        QTest::newRow("odd width, unmarked") << 1.13 << QPointF(-71.6, -9.9) << QSize(997, 301) << false << Filter::Nearest;
        QTest::newRow("narrower than a block") << 1.1 << QPointF(-20, -20) << QSize(5, 9) << true << Filter::Nearest;
        QTest::newRow("magnified twice") << 1.9 << QPointF(-600, -200) << QSize(1000, 300) << true << Filter::Nearest;
        // Blended: the frames of a glide magnified past the sharp limit.
        QTest::newRow("blended, past the sharp limit") << 1.33 << QPointF(-250.3, -80.6) << QSize(1000, 300) << true
                                                       << Filter::Linear;
        QTest::newRow("blended, magnified twice") << 2.0 << QPointF(-600.5, -200.25) << QSize(1000, 300) << true
                                                 << Filter::Linear;
        // At this scale and vertical offset every third row, from row 2 on, lands exactly on a
        // source row: 2.25 / 1.5 - 0.5 = 1, with weight 0.
        QTest::newRow("blended, whole rows") << 1.5 << QPointF(-290, 0.25) << QSize(1000, 300) << true
                                            << Filter::Linear;
        QTest::newRow("blended, past the edges") << 1.4 << QPointF(30.7, 20.2) << QSize(1000, 300) << true
                                                << Filter::Linear;
        // The last column maps to about 1168 and the last row to about 422, past the source's 1159
        // and 419, so the right and bottom edges clamp.
        QTest::newRow("blended, to the far edge") << 1.3 << QPointF(-520.4, -250.9) << QSize(1000, 300) << true
                                                 << Filter::Linear;
        QTest::newRow("blended, odd width, unmarked") << 1.37 << QPointF(-71.6, -9.9) << QSize(997, 301) << false
                                                     << Filter::Linear;
        QTest::newRow("blended, narrower than a block") << 1.6 << QPointF(-20.5, -20.5) << QSize(5, 9) << true
                                                       << Filter::Linear;
    }
    void everyPixelFollowsTheRule()
    {
        QFETCH(double, scale);
        QFETCH(QPointF, offset);
        QFETCH(QSize, view);
        QFETCH(bool, marked);
        QFETCH(Filter, filter);
        const QImage from = sparsePicture(QSize(1160, 420), 7);
        PictureScale scaler;
        if (marked)
            scaler.markBlank(from, kBlank);
        // The plan covers only the horizontal direction, so one plan serves every band below.
        scaler.plan(from.width(), view.width(), scale, offset.x(), filter);
        QImage band(view.width(), 32, QImage::Format_RGB32);
        for (int top = 0; top < view.height(); top += band.height()) {
            // The last band is shorter when the height is no multiple of 32: 300 rows leave 12,
            // and 301 leave 13.
            QImage rows = band.copy(0, 0, band.width(), std::min(band.height(), view.height() - top));
            // A pixel that resample fails to write stays magenta and shows up as a difference.
            rows.fill(Qt::magenta);
            scaler.resample(from, rows, top, offset.y());
            const QString where = firstDifference(from, rows, top, scale, offset, filter);
            QVERIFY2(where.isEmpty(), qPrintable(where));
        }
    }

    // Only the columns asked for are written (the rest of the view lies under panels, or
    // outside the part of the window being painted), and those as the rule says.
    void onlyTheAskedColumns_data()
    {
        QTest::addColumn<Filter>("filter");
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("begin");
        QTest::addColumn<int>("end");
        QTest::newRow("sharp, aligned") << Filter::Nearest << 1.1 << 64 << 512;
        QTest::newRow("sharp, unaligned") << Filter::Nearest << 1.2 << 13 << 709;
        // The end is exclusive, so only columns 3, 4 and 5 are written.
        QTest::newRow("sharp, within one block") << Filter::Nearest << 1.2 << 3 << 6;
        QTest::newRow("blended, aligned") << Filter::Linear << 1.3 << 64 << 512;
        QTest::newRow("blended, unaligned") << Filter::Linear << 1.4 << 13 << 709;
        QTest::newRow("blended, to the end") << Filter::Linear << 1.6 << 501 << 1000;
        QTest::newRow("blended, within one block") << Filter::Linear << 1.4 << 3 << 6;
    }
    void onlyTheAskedColumns()
    {
        QFETCH(Filter, filter);
        QFETCH(double, scale);
        QFETCH(int, begin);
        QFETCH(int, end);
        const QImage from = sparsePicture(QSize(1160, 420), 11);
        const QPointF offset(-80.3, -40.6);
        PictureScale scaler;
        scaler.markBlank(from, kBlank);
        // The plan is made for the full 1000 columns; the range is narrowed only in the call to
        // resample.
        scaler.plan(from.width(), 1000, scale, offset.x(), filter);
        QImage rows(1000, 32, QImage::Format_RGB32);
        rows.fill(Qt::magenta);
        scaler.resample(from, rows, 64, offset.y(), begin, end);
        for (int j = 0; j < rows.height(); ++j)
            for (int i = 0; i < rows.width(); ++i) {
                // The band starts at view row 64, hence 64 + j in the rule. Outside the range the
                // magenta fill must be untouched.
                const QRgb want = i >= begin && i < end ? expectedPixel(from, i, 64 + j, scale, offset, filter)
                                                        : QColor(Qt::magenta).rgb();
                QVERIFY2(rows.pixel(i, j) == want, qPrintable(QStringLiteral("pixel %1,%2").arg(i).arg(j)));
            }
    }

    // Marks taken from a picture of another size (the view was resized since) are not read.
    void marksOfAnotherPictureAreIgnored()
    {
        // This picture is blank throughout, so if its marks were applied to the larger one, the
        // noise there would be skipped and the comparison would fail.
        QImage blank(QSize(640, 200), QImage::Format_RGB32);
        blank.fill(kBlank);
        PictureScale scaler;
        scaler.markBlank(blank, kBlank);
        const QImage larger = sparsePicture(QSize(648, 260), 4);
        scaler.plan(larger.width(), 600, 1.05, -10);
        QImage to(600, 180, QImage::Format_RGB32);
        scaler.resample(larger, to, 0, -8);
        const QString where = firstDifference(larger, to, 0, 1.05, QPointF(-10, -8));
        QVERIFY2(where.isEmpty(), qPrintable(where));
    }
};

} // namespace tst_picturescale

// QImage works without a GUI application, so the test can run with no display.
QTEST_GUILESS_MAIN(tst_picturescale::PictureScaleTest)
#include "tst_picturescale.moc"
