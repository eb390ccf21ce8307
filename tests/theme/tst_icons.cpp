/*
 * Checks the glyph set by drawing glyphs and reading the pixels back. The coverage helper turns a
 * picture into a few numbers, and the tests judge those for amount of ink, colour and clear
 * margins. One data-driven test takes its rows from the glyph set itself, another from a fixed
 * list of names. The rest cover bad input, the pixmap cache, painting on a double-density image,
 * and a contact sheet that is only written when an environment variable names a folder.
 */
#include "theme/Icons.h"

#include <QImage>
#include <QPainter>
#include <QTest>

namespace {

// Pixels with any coverage, and whether all of them carry `color` (within rounding of the
// antialiased edge).
struct Coverage
{
    int inked = 0;
    int onFrame = 0; // inked pixels on the outermost row or column
    // Stays true for a picture without ink, so it means something only beside a check of inked.
    bool allInColor = true;
};

Coverage coverage(const QImage &source, const QColor &color)
{
    // Straight alpha, so a half-covered cyan pixel still reads as cyan and can be compared with
    // the colour asked for.
    const QImage img = source.convertToFormat(QImage::Format_ARGB32);
    Coverage c;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const QColor px = img.pixelColor(x, y);
            // Any alpha above 0 is ink, so one faint pixel on the frame is enough to show in
            // onFrame, while colour is judged only on the stronger pixels.
            if (px.alpha() == 0)
                continue;
            ++c.inked;
            if (x == 0 || y == 0 || x == img.width() - 1 || y == img.height() - 1)
                ++c.onFrame;
            // Faint edge pixels lose precision when un-premultiplied.
            if (px.alpha() > 96
                && (qAbs(px.red() - color.red()) > 6 || qAbs(px.green() - color.green()) > 6
                    || qAbs(px.blue() - color.blue()) > 6))
                c.allInColor = false;
        }
    }
    return c;
}

} // namespace

class TestIcons : public QObject
{
    Q_OBJECT

private slots:
    void everyGlyphIsInkedInItsColourAndUnclipped_data();
    void everyGlyphIsInkedInItsColourAndUnclipped();
    void theSymbolsTheViewsAskForExist_data();
    void theSymbolsTheViewsAskForExist();
    void unknownNamesPaintNothing();
    void cachedPerColourSizeAndRatio();
    void paintFollowsTheDevicePixelRatio();
    void sheet();
};

void TestIcons::everyGlyphIsInkedInItsColourAndUnclipped_data()
{
    QTest::addColumn<QString>("name");
    for (const QString &name : Icons::names())
        QTest::newRow(qPrintable(name)) << name;
}

void TestIcons::everyGlyphIsInkedInItsColourAndUnclipped()
{
    QFETCH(QString, name);
    const QColor cyan(94, 230, 255);
    // 24 units at ratio 2 make 48 device pixels a side, 2304 in all.
    const QPixmap pm = Icons::pixmap(name, cyan, 24, 2);
    QCOMPARE(pm.size(), QSize(48, 48));
    QCOMPARE(pm.devicePixelRatio(), 2.0);
    const Coverage c = coverage(pm.toImage(), cyan);
    // A real mark, not a dot and not a filled square.
    QVERIFY2(c.inked > 48 * 48 / 20, qPrintable(QString::number(c.inked)));
    // With the check above, ink must cover more than 115 and fewer than 1728 of the 2304 pixels.
    QVERIFY2(c.inked < 48 * 48 * 3 / 4, qPrintable(QString::number(c.inked)));
    QCOMPARE(c.onFrame, 0);
    QVERIFY(c.allInColor);
}

void TestIcons::theSymbolsTheViewsAskForExist_data()
{
    QTest::addColumn<QString>("name");
    // Written out rather than taken from Icons::names(), so a glyph dropped from the set fails
    // here instead of quietly losing its row.
    for (const char *n : {"plus", "minus", "ellipsis", "headphones", "pause.fill", "binoculars", "list.bullet",
                          "list.bullet.rectangle", "airplane.circle", "scope", "speaker.wave.2", "text.bubble",
                          "phone.bubble", "map", "clock", "gauge.with.dots.needle.33percent", "airplane.departure",
                          "desktopcomputer", "globe", "xmark", "chevron.down", "chevron.up", "checkmark"})
        QTest::newRow(n) << QString::fromLatin1(n);
}

void TestIcons::theSymbolsTheViewsAskForExist()
{
    QFETCH(QString, name);
    QVERIFY(Icons::has(name));
    QVERIFY(!Icons::icon(name, Qt::white).isNull());
}

void TestIcons::unknownNamesPaintNothing()
{
    // An absent name, a null one and one that differs from a real glyph only in case: the lookup
    // is case-sensitive.
    for (const QString &name : {QStringLiteral("no.such.symbol"), QString(), QStringLiteral("Plus")}) {
        QVERIFY(!Icons::has(name));
        QVERIFY(Icons::pixmap(name, Qt::white, 16, 1).isNull());
        QVERIFY(Icons::icon(name, Qt::white).isNull());
        QImage img(32, 32, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        Icons::paint(p, QRectF(0, 0, 32, 32), name, Qt::white);
        // Ended by hand, as the painter would otherwise still be active on the image while it is
        // read.
        p.end();
        QCOMPARE(coverage(img, Qt::white).inked, 0);
    }
    // Sizes that can't make a pixmap give none rather than a giant or empty one.
    QVERIFY(Icons::pixmap(QStringLiteral("plus"), Qt::white, 0, 1).isNull());
    // NaN compares false with everything, so a plain "size <= 0" test would let it through.
    QVERIFY(Icons::pixmap(QStringLiteral("plus"), Qt::white, qQNaN(), 1).isNull());
    QVERIFY(Icons::pixmap(QStringLiteral("plus"), Qt::white, 16, qInf()).isNull());
}

void TestIcons::cachedPerColourSizeAndRatio()
{
    const QString n = QStringLiteral("xmark");
    const QPixmap a = Icons::pixmap(n, Qt::white, 16, 1);
    // Equal cache keys mean both calls handed out the same pixmap data, not two equal drawings.
    QCOMPARE(Icons::pixmap(n, Qt::white, 16, 1).cacheKey(), a.cacheKey());
    const QPixmap red = Icons::pixmap(n, Qt::red, 16, 1);
    const QPixmap big = Icons::pixmap(n, Qt::white, 20, 1);
    const QPixmap sharp = Icons::pixmap(n, Qt::white, 16, 2);
    // Each of the three differs from the first in one input only, so a cache key that left that
    // input out would be caught.
    for (const QPixmap &other : {red, big, sharp})
        QVERIFY(other.cacheKey() != a.cacheKey());
    QVERIFY(coverage(red.toImage(), Qt::red).allInColor);
    QCOMPARE(big.size(), QSize(20, 20));
    QCOMPARE(sharp.size(), QSize(32, 32));
    // A translucent colour is drawn with its alpha (a glyph without overlapping strokes).
    const QColor faint = QColor::fromRgbF(1, 1, 1, 0.5);
    const QImage half = Icons::pixmap(QStringLiteral("minus"), faint, 48, 1).toImage().convertToFormat(QImage::Format_ARGB32);
    int maxAlpha = 0;
    for (int y = 0; y < half.height(); ++y)
        for (int x = 0; x < half.width(); ++x)
            maxAlpha = qMax(maxAlpha, qAlpha(half.pixel(x, y)));
    // Half of 255 is about 128. Two overlapping strokes would reach about 191 and a lost alpha
    // 255, both outside these bounds.
    QVERIFY2(maxAlpha > 100 && maxAlpha < 140, qPrintable(QString::number(maxAlpha)));
}

void TestIcons::paintFollowsTheDevicePixelRatio()
{
    QImage img(64, 64, QImage::Format_ARGB32_Premultiplied);
    // Set before the painter begins: the 64-pixel image is then 32 units wide, and the rect
    // painted below covers 64 x 32 device pixels.
    img.setDevicePixelRatio(2);
    img.fill(Qt::transparent);
    QPainter p(&img);
    // A wide rect: the glyph is the centred square of its height.
    Icons::paint(p, QRectF(0, 8, 32, 16), QStringLiteral("minus"), Qt::white);
    p.end();
    // Start values are inside out, so the first solid pixel sets all four.
    int left = 64, right = -1, top = 64, bottom = -1;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            if (qAlpha(img.pixel(x, y)) > 128) {
                left = qMin(left, x);
                right = qMax(right, x);
                top = qMin(top, y);
                bottom = qMax(bottom, y);
            }
        }
    }
    // The bar spans most of the 32-pixel square centred at x 32, and is thin (not upscaled).
    QVERIFY2(left >= 16 && left <= 22 && right >= 42 && right <= 48, qPrintable(QStringLiteral("%1..%2").arg(left).arg(right)));
    // With nothing drawn this would be -1 - 64 and pass; the check of left and right before it
    // rules that out.
    QVERIFY2(bottom - top <= 4, qPrintable(QStringLiteral("%1..%2").arg(top).arg(bottom)));
}

// Every glyph at the sizes the views use, saved into QF_SHOT_DIR when set.
void TestIcons::sheet()
{
    const QString dir = qEnvironmentVariable("QF_SHOT_DIR");
    if (dir.isEmpty())
        QSKIP("QF_SHOT_DIR is not set");
    const QStringList all = Icons::names();
    const int cell = 64;
    // Eight glyphs a row, with the row count rounded up: 17 glyphs give 24 / 8 = 3 rows.
    QImage img(cell * 8, cell * int((all.size() + 7) / 8), QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(2);
    img.fill(QColor(5, 8, 13));
    QPainter p(&img);
    for (qsizetype i = 0; i < all.size(); ++i) {
        // Halved because the painter works in units at ratio 2. Glyph 9 is in column 1 of row 1,
        // at (32, 32); i / 8 has to stay a whole-number division.
        const QPointF at((i % 8) * cell / 2.0, (i / 8) * cell / 2.0);
        Icons::paint(p, QRectF(at + QPointF(3, 3), QSizeF(20, 20)), all[i], QColor(94, 230, 255));
        Icons::paint(p, QRectF(at + QPointF(21, 21), QSizeF(10, 10)), all[i], QColor(232, 238, 246));
    }
    p.end();
    QVERIFY(img.save(dir + QStringLiteral("/icons.png")));
}

QTEST_MAIN(TestIcons)
#include "tst_icons.moc"
