/*
 * Tests how chart overlays are coloured, penned, labelled and painted. Small builders make
 * overlays in plane NM, and draw() paints them onto a RecordingPaintDevice, so most drawing tests
 * compare recorded operations, with their text, pens and opacities, instead of pixels. The list of
 * occupied rectangles ties the tests together: the painter reads it to keep text off targets and
 * adds the labels and notes it places, so its final content is checked as well. Two tests paint
 * real images, one to be looked at and one to compare repeated frames, and the last goes through
 * ScopeRenderer.
 */
#include "common/RecordingPaintDevice.h"
#include "common/TestPaths.h"
#include "radar/ChartColor.h"
#include "radar/ChartOverlayPainter.h"
#include "radar/ScopeRenderer.h"
#include "radar/ScopeScene.h"
#include "theme/Theme.h"

#include <QPainter>
#include <QTest>

#include <cmath>
#include <tuple>

using Request = ChartOverlayPainter::LabelRequest;
using Placement = ChartOverlayPainter::Placement;

// The placeLabels table has columns of these list types, and QTest stores and fetches column
// values through the meta-type system.
Q_DECLARE_METATYPE(QList<Request>)
Q_DECLARE_METATYPE(QList<Placement>)

namespace {

// The plane point (x, y) NM as the [lat, lon] the core sends, with the radar map's projection.
QList<double> at(double x, double y)
{
    // Inverse of the radar map's projection, so kTransform brings the point back to round canvas
    // numbers: at(10, 0) is painted at (500, 300), at(0, 10) at (400, 200).
    const NMProjection p = NMProjection::radarMap();
    return {p.lat0 + y / 60.0, p.lon0 + x / (60.0 * p.cosLat0)};
}

// The arguments follow ChartOverlay::Label's aggregate order except that the position comes second
// here; {} for alt or note means the label has none.
ChartOverlay::Label label(const QString &name, QList<double> where, std::optional<QString> alt = {},
                          std::optional<QString> note = {}, bool strong = false)
{
    return {std::move(where), name, std::move(alt), std::move(note), strong};
}

// The kind is the same for all overlays built here; tests vary the look and the content.
ChartOverlay overlay(const QString &color, double width, QList<double> dash, QList<ChartOverlay::Label> labels,
                     QList<QList<QList<double>>> lines = {}, std::optional<QString> title = {})
{
    ChartOverlay o;
    o.kind = QStringLiteral("STAR");
    o.color = color;
    o.width = width;
    o.dash = std::move(dash);
    o.labels = std::move(labels);
    o.lines = std::move(lines);
    o.title = std::move(title);
    return o;
}

// 10 points per NM, the plane's origin at the canvas centre (400, 300).
const QTransform kTransform = QTransform(10, 0, 0, -10, 400, 300);

// What one draw() call leaves behind: the recorded operations in paint order, and the occupied
// list after the painter has added to it. The helpers filter the operations and keep their order,
// so tests can compare whole lists.
struct Drawn
{
    QList<PaintOp> ops;
    QList<QRectF> occupied;

    QList<PaintOp> texts() const
    {
        QList<PaintOp> out;
        for (const PaintOp &op : ops)
            if (op.kind == PaintOp::Text)
                out.append(op);
        return out;
    }
    QStringList words() const
    {
        QStringList out;
        for (const PaintOp &op : texts())
            out.append(op.text);
        return out;
    }
    // The stroked chart lines (not the filled markers).
    QList<PaintOp> strokes() const
    {
        // A line may be recorded as Lines or as a Path, so both are accepted; leaving out filled
        // operations is what separates chart lines from markers.
        QList<PaintOp> out;
        for (const PaintOp &op : ops)
            if ((op.kind == PaintOp::Lines || op.kind == PaintOp::Path) && op.stroked() && !op.filled())
                out.append(op);
        return out;
    }
    QList<PaintOp> fills() const
    {
        QList<PaintOp> out;
        for (const PaintOp &op : ops)
            if ((op.kind == PaintOp::Path || op.kind == PaintOp::Polygon) && op.filled())
                out.append(op);
        return out;
    }
};

// The occupied list is taken by value: the painter extends this copy, and the caller's list stays
// as it was for comparison with the result.
Drawn draw(const QList<ChartOverlay> &overlays, double charts = 1, QList<QRectF> occupied = {})
{
    RecordingPaintDevice device(QSize(800, 600));
    ChartOverlayPainter painter;
    {
        // The inner scope ends the QPainter before the recorded operations are read.
        QPainter p(&device);
        painter.draw(p, kTransform, occupied, overlays, NMProjection::radarMap(), charts);
    }
    return {device.ops(), occupied};
}

// How many closed triangles the marker fills hold.
int triangles(const Drawn &d)
{
    int n = 0;
    // Markers may share one path, so subpaths are counted, not operations: two triangles filled in
    // a single path count as 2. A Polygon operation adds one.
    for (const PaintOp &op : d.fills())
        n += int(op.path.toSubpathPolygons().size()) + (op.kind == PaintOp::Polygon ? 1 : 0);
    return n;
}

} // namespace

// QTest runs the private slots in the order declared. A slot ending in _data fills the table for
// the slot of the same name, which then runs once per row and reads its columns with QFETCH by
// name.
class TstChartOverlays : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the other slots; the font comparisons and the measured label sizes need the
    // theme's fonts to be registered by then.
    void initTestCase() { Theme::registerFonts((qfSourceDir() + QStringLiteral("/resources/fonts"))); }

    void chartColor_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("expected");
        // The rule behind the rows: hashes are stripped from both ends, the rest is read as a
        // hexadecimal number and its low 24 bits are the colour. Anything that does not parse
        // gives white.
        const QColor slate(154, 168, 187), white(255, 255, 255);
        QTest::newRow("bare") << "9aa8bb" << slate;
        QTest::newRow("hash") << "#9aa8bb" << slate;
        QTest::newRow("hashes at both ends") << "##9aa8bb#" << slate;
        QTest::newRow("upper case") << "#9AA8BB" << slate;
        QTest::newRow("a word") << "blue" << white;
        QTest::newRow("empty") << "" << white;
        QTest::newRow("only hashes") << "###" << white;
        QTest::newRow("a hash inside") << "#9a#8bb" << white;
        // Short text is not expanded as in CSS: ff is the number 0x0000ff, so just the blue
        // channel is set.
        QTest::newRow("short: low bits") << "#ff" << QColor(0, 0, 255);
        // 0xff123456 fits in 32 bits and loses its top byte, leaving 0x123456. The next row has
        // one more digit, needs 33 bits and so counts as unreadable.
        QTest::newRow("bits above 23 ignored") << "#ff123456" << QColor(0x12, 0x34, 0x56);
        QTest::newRow("past 32 bits") << "#1ff123456" << white;
        // A sign is part of the number: a plus changes nothing and minus zero is still zero, while
        // a value below zero gives white.
        QTest::newRow("plus sign") << "+ff0000" << QColor(255, 0, 0);
        QTest::newRow("minus zero") << "-0" << QColor(0, 0, 0);
        QTest::newRow("negative") << "-1" << white;
        QTest::newRow("a sign alone") << "#-" << white;
        QTest::newRow("0x prefix") << "0xff0000" << white;
        QTest::newRow("space") << " ff0000" << white;
    }
    void chartColor()
    {
        QFETCH(QString, text);
        QFETCH(QColor, expected);
        // The leading :: is needed because this slot has the same name as the function under test
        // and would hide it.
        const QColor c = ::chartColor(text);
        QCOMPARE(c, expected);
        QCOMPARE(c.alpha(), 255);
    }

    void placeLabels_data()
    {
        QTest::addColumn<QList<QRectF>>("occupied");
        QTest::addColumn<QList<Request>>("labels");
        QTest::addColumn<QList<Placement>>("expected");
        const QSizeF text(40, 12), note(30, 10);
        // A label starts 6 points right of its point and is centred on it: for (100, 100) and a 40
        // × 12 text that is x = 106 and y = 100 - 12 / 2 = 94. The note shares the left edge and
        // starts at the text's bottom, 94 + 12 = 106.
        const QRectF at100(106, 94, 40, 12);
        const QRectF noteAt100(106, 106, 30, 10);
        // A target's 14 × 14 square centred on (110, 100) covers where the label would go.
        QTest::newRow("free: right of the point, centred") << QList<QRectF>{} << QList<Request>{{{100, 100}, text, {}}}
                                                           << QList<Placement>{{at100, {}}};
        // The note is dropped along with its text, even though a note can be dropped alone when
        // just its own place is taken, as a later row has it.
        QTest::newRow("a target blocks the text and its note")
            << QList<QRectF>{{103, 93, 14, 14}} << QList<Request>{{{100, 100}, text, note}} << QList<Placement>{{}};
        QTest::newRow("the first of two at one point wins")
            << QList<QRectF>{} << QList<Request>{{{100, 100}, text, {}}, {{100, 100}, text, note}}
            << QList<Placement>{{at100, {}}, {}};
        QTest::newRow("a note goes under its text") << QList<QRectF>{} << QList<Request>{{{100, 100}, text, note}}
                                                    << QList<Placement>{{at100, noteAt100}};
        // The taken area starts at y = 110: below the text, which ends at 106, but inside the
        // note, which spans 106 to 116.
        QTest::newRow("a note with no room is left out")
            << QList<QRectF>{{100, 110, 60, 20}} << QList<Request>{{{100, 100}, text, note}}
            << QList<Placement>{{at100, {}}};
        // The second text would span y 106 to 118 from the same left edge, right across the first
        // label's note.
        QTest::newRow("a placed note blocks a later text")
            << QList<QRectF>{} << QList<Request>{{{100, 100}, text, note}, {{100, 112}, text, {}}}
            << QList<Placement>{{at100, noteAt100}, {}};
        QTest::newRow("touching on the right does not overlap")
            << QList<QRectF>{{146, 90, 20, 20}} << QList<Request>{{{100, 100}, text, {}}} << QList<Placement>{{at100, {}}};
        // The upper rectangle ends at 94, where the text starts, and the lower one begins at 116,
        // where the note ends. Shared edges do not count as overlap.
        QTest::newRow("touching above and below does not overlap")
            << QList<QRectF>{{100, 80, 60, 14}, {100, 116, 60, 10}} << QList<Request>{{{100, 100}, text, note}}
            << QList<Placement>{{at100, noteAt100}};
        QTest::newRow("overlapping by a fraction does")
            << QList<QRectF>{{145.5, 90, 20, 20}} << QList<Request>{{{100, 100}, text, {}}} << QList<Placement>{{}};
    }
    void placeLabels()
    {
        QFETCH(QList<QRectF>, occupied);
        QFETCH(QList<Request>, labels);
        QFETCH(QList<Placement>, expected);
        // placeLabels() appends to the list it is given, so the state before the call has to be
        // kept for the check below.
        const QList<QRectF> before = occupied;
        QCOMPARE(ChartOverlayPainter::placeLabels(labels, occupied), expected);
        // Exactly what was placed is added, in order, after what was there.
        QList<QRectF> added;
        // Each text is followed by its own note, before the next label; a label that was not
        // placed adds nothing.
        for (const Placement &p : expected) {
            if (p.text)
                added.append(*p.text);
            if (p.note)
                added.append(*p.note);
        }
        QCOMPARE(occupied, before + added);
    }

    void linePen_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<QList<double>>("dash");
        QTest::addColumn<double>("penWidth");
        QTest::addColumn<QList<qreal>>("pattern"); // empty: solid
        QTest::newRow("solid") << 1.5 << QList<double>{} << 1.5 << QList<qreal>{};
        // Qt measures dash patterns in pen widths, so lengths in points are divided by the width:
        // 6 and 4 at width 2 become 3 and 2.
        QTest::newRow("dashes in pen widths") << 2.0 << QList<double>{6, 4} << 2.0 << QList<qreal>{3, 2};
        // Qt wants an even number of entries, dash and gap in pairs, so a list of odd length is
        // written out twice: {6} becomes {6, 6}, then {3, 3} at width 2.
        QTest::newRow("odd pattern repeats") << 2.0 << QList<double>{6} << 2.0 << QList<qreal>{3, 3};
        // A pen of width 0 is a one-pixel hairline at any scale. There is no width to divide by,
        // so the dash lengths pass through unchanged.
        QTest::newRow("zero width: hairline, dashes in points") << 0.0 << QList<double>{6, 4} << 0.0 << QList<qreal>{6, 4};
        QTest::newRow("negative width: hairline") << -3.0 << QList<double>{} << 0.0 << QList<qreal>{};
        // One entry of zero or less discards the whole pattern; the valid 6 beside it is not kept.
        QTest::newRow("a zero dash: solid") << 1.0 << QList<double>{6, 0} << 1.0 << QList<qreal>{};
        QTest::newRow("a negative dash: solid") << 1.0 << QList<double>{-2, 4} << 1.0 << QList<qreal>{};
    }
    void linePen()
    {
        QFETCH(double, width);
        QFETCH(QList<double>, dash);
        QFETCH(double, penWidth);
        QFETCH(QList<qreal>, pattern);
        const QPen pen = ChartOverlayPainter::linePen(QColor(1, 2, 3), width, dash);
        QCOMPARE(pen.widthF(), penWidth);
        // Cap, join and miter limit all differ from QPen's defaults (square, bevel and 2), so
        // linePen() has to set each of them. Flat caps also keep dashes from growing into their
        // gaps.
        QCOMPARE(pen.capStyle(), Qt::FlatCap);
        QCOMPARE(pen.joinStyle(), Qt::MiterJoin);
        QCOMPARE(pen.miterLimit(), 10.0);
        if (pattern.isEmpty()) {
            QCOMPARE(pen.style(), Qt::SolidLine);
        } else {
            QCOMPARE(pen.style(), Qt::CustomDashLine);
            QCOMPARE(pen.dashPattern(), pattern);
        }
    }

    // One path per overlay, stroked once with its own pen, at 0.85 of the charts brightness;
    // markers, labels, notes and titles at the brightness itself.
    void drawsOverlaysAtTheirOpacities()
    {
        const QList<ChartOverlay> overlays{
            overlay("#E0B23C", 2, {6, 4},
                    {label("ABC", at(-10, 0), QStringLiteral("5000"), QStringLiteral("MAINTAIN 250K")),
                     label("FAF", at(10, 0), {}, {}, true)},
                    {{at(-20, 0), at(-10, 0), at(0, 0)}, {at(0, 0), at(10, 0)}, {at(5, 5)}, {}}, QStringLiteral("LAX ANJLL4")),
            overlay("3CC48D", 0, {}, {label("XYZ", at(0, -10))}, {{at(0, -20), at(0, -10)}}),
        };
        const Drawn d = draw(overlays, 0.5);

        const QList<PaintOp> strokes = d.strokes();
        QCOMPARE(strokes.size(), 2);
        // 0.85 × 0.5, the line factor times the charts brightness passed to draw().
        QCOMPARE(strokes[0].opacity, 0.425);
        QCOMPARE(strokes[0].pen.color(), QColor(0xE0, 0xB2, 0x3C));
        QCOMPARE(strokes[0].pen.dashPattern(), (QList<qreal>{3, 2}));
        QCOMPARE(strokes[1].pen.widthF(), 0.0);
        QCOMPARE(strokes[1].pen.style(), Qt::SolidLine);
        // Both polylines of the first overlay in one stroke; the single point and the empty one add no segment.
        QCOMPARE(strokes[0].lines, (QList<QLineF>{{200, 300, 300, 300}, {300, 300, 400, 300}, {400, 300, 500, 300}}));

        for (const PaintOp &op : d.fills())
            QCOMPARE(op.opacity, 0.5);
        // One marker per label: two in the first overlay and one in the second.
        QCOMPARE(triangles(d), 3);

        const QList<PaintOp> texts = d.texts();
        QStringList words;
        for (const PaintOp &op : texts) {
            QCOMPARE(op.opacity, 0.5);
            words.append(op.text);
        }
        // Within an overlay the names come first, then the notes, then the title, and the next
        // overlay starts after that. An altitude is joined to its name in parentheses.
        QCOMPARE(words, (QStringList{"ABC (5000)", "FAF", "MAINTAIN 250K", "LAX ANJLL4", "XYZ"}));
        // Relies on the comparison above having passed: a word that was not drawn would make
        // indexOf() return -1.
        const auto find = [&](const QString &w) { return texts[words.indexOf(w)]; };
        const auto same = [](const QFont &drawn, const QFont &wanted) {
            return drawn.weight() == wanted.weight() && qFuzzyCompare(drawn.pointSizeF(), wanted.pointSizeF())
                   && drawn.family() == wanted.family();
        };
        // A strong label differs from a plain one in weight alone, and a note is one point smaller
        // than a name.
        QVERIFY(same(find("ABC (5000)").font, Theme::mono(10.5)));
        QVERIFY(same(find("FAF").font, Theme::mono(10.5, QFont::Medium)));
        QVERIFY(same(find("MAINTAIN 250K").font, Theme::mono(9.5)));
        // This fade sits in the pen's colour, apart from the painter's opacity of 0.5 checked
        // above; the two multiply to 0.375.
        QCOMPARE(find("MAINTAIN 250K").pen.color().alphaF(), 0.75f);
        QVERIFY(same(find("LAX ANJLL4").font, Theme::font(11, QFont::DemiBold)));
        // The title sits above the first point and is not in the occupied list: three labels and a note are.
        QVERIFY(find("LAX ANJLL4").at.y() < 300 - 10);
        QCOMPARE(d.occupied.size(), 4);
    }

    // Targets and tags in the list keep labels off them; their markers stay.
    void occupiedKeepsTheMarker()
    {
        const QList<ChartOverlay> overlays{overlay("#fff", 1, {}, {label("ABC", at(0, 0), {}, QStringLiteral("NOTE")),
                                                                   label("DEF", at(0, 10))})};
        // A 14-point square centred on (406, 300), the very spot where the text for the point
        // (400, 300) would begin.
        const QRectF target(400 + 6 - 7, 300 - 7, 14, 14);
        const Drawn d = draw(overlays, 1, {target});
        QCOMPARE(d.words(), QStringList{"DEF"});
        QCOMPARE(triangles(d), 2);
        // The target and DEF. ABC finds no room, so neither it nor its note claims any.
        QCOMPARE(d.occupied.size(), 2);
        QCOMPARE(d.occupied.first(), target);
    }

    // The title keeps off the tags and targets drawn after it: the first clear corner of its
    // first point (above right, below right, above left, below left), or none.
    void titleKeepsOffOccupied_data()
    {
        QTest::addColumn<QList<QRectF>>("occupied");
        QTest::addColumn<int>("corner"); // 0 … 3 as above, -1 none
        // Each rectangle closes off part of the 800 × 600 canvas as seen from the first point at
        // (400, 300): the whole right half, or one quarter on the left. Combining them leaves a
        // known corner clear.
        const QRectF right(400, 0, 400, 600), upperLeft(0, 0, 400, 300), lowerLeft(0, 300, 400, 300);
        QTest::newRow("clear") << QList<QRectF>{} << 0;
        // The tag's top edge is y = 290, the bottom of a title standing 10 points above the point,
        // so the two meet without overlapping.
        QTest::newRow("a tag only touching it") << QList<QRectF>{{406, 290, 200, 10}} << 0;
        QTest::newRow("a tag above right") << QList<QRectF>{{420, 280, 40, 8}} << 1;
        QTest::newRow("tags all along the right") << QList<QRectF>{right} << 2;
        QTest::newRow("only below left clear") << QList<QRectF>{right, upperLeft} << 3;
        QTest::newRow("nowhere clear") << QList<QRectF>{right, upperLeft, lowerLeft} << -1;
    }
    void titleKeepsOffOccupied()
    {
        QFETCH(QList<QRectF>, occupied);
        QFETCH(int, corner);
        const QList<ChartOverlay> overlays{
            overlay("#fff", 1, {}, {}, {{at(0, 0), at(10, 0)}}, QStringLiteral("LAX ILS 25L"))};
        const Drawn d = draw(overlays, 1, occupied);
        const QList<PaintOp> texts = d.texts();
        if (corner < 0) {
            QVERIFY(texts.isEmpty());
            return;
        }
        QCOMPARE(d.words(), QStringList{"LAX ILS 25L"});
        // The first point is at (400, 300); the title stands 6 points aside and 10 above or below.
        const QPointF p = texts.first().at;
        // The text's starting point tells the corners apart: on the left the title has to start
        // before x = 400, and above or below shows in y against 300.
        QCOMPARE(p.x() > 400, corner == 0 || corner == 1);
        QCOMPARE(p.y() > 300, corner == 1 || corner == 3);
        QCOMPARE(d.occupied, occupied); // the title claims no room of its own
    }

    // Text from the core is drawn as it stands, never read as markup.
    void namesArePlainText()
    {
        const Drawn d = draw({overlay("#fff", 1, {}, {label("<b>X</b>", at(0, 0), QStringLiteral("&amp;"))}, {},
                                      QStringLiteral("<i>T</i>"))});
        // The title is missing from the expected words because the overlay has no lines, and so no
        // first point for it to stand at.
        QCOMPARE(d.words(), (QStringList{"<b>X</b> (&amp;)"}));
    }

    // For looking at: a dashed arrival with turns, a solid approach, a hairline, notes, and a
    // target square (outlined) that keeps a label off.
    void picture()
    {
        QImage image(800, 600, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(5, 8, 13));
        // Covers the place right of (400, 250), where at(0, 5) puts the text of BLOCK, so the
        // picture shows that point with its marker and no name.
        QList<QRectF> occupied{{400 + 8, 300 - 7 - 50, 14, 14}};
        ChartOverlayPainter painter;
        {
            QPainter p(&image);
            p.setPen(Qt::white);
            p.drawRect(occupied.first());
            painter.draw(p, kTransform, occupied,
                         {overlay("#4FA3E0", 1.5, {6, 4},
                                  {label("ALPHA", at(-30, 20), QStringLiteral("11000+"), QStringLiteral("250 KT")),
                                   label("BRAVO", at(-10, 10), QStringLiteral("9000")), label("BLOCK", at(0, 5))},
                                  {{at(-30, 20), at(-10, 10), at(0, 5), at(10, -5), at(12, -20)}}, QStringLiteral("LAX TEST1")),
                          overlay("#3CC48D", 1.5, {},
                                  {label("FAF", at(10, -5), {}, {}, true), label("OUTER", at(25, -5))},
                                  {{at(25, -5), at(10, -5), at(2, -5)}}),
                          overlay("9aa8bb", 0, {3, 3}, {}, {{at(-35, -25), at(30, -25)}})},
                         NMProjection::radarMap(), 1.0);
        }
        // The test checks just that the picture could be written; how it looks is for a person to
        // judge.
        QVERIFY(image.save((qfBinDir() + QStringLiteral("/chartoverlays.png"))));
    }

    // A still picture draws its lines from a layer from the second frame on: the same pixels
    // as drawing them, and drawn again as soon as the camera, the brightness or the charts change.
    void layeredFramesLookTheSame()
    {
        const QList<ChartOverlay> overlays{
            overlay("#4FA3E0", 1.5, {6, 4}, {label("ALPHA", at(-30, 20), QStringLiteral("11000+"), QStringLiteral("250 KT"))},
                    {{at(-30, 20), at(-10, 10), at(10, -5), at(12, -20)}}, QStringLiteral("LAX TEST1")),
            overlay("#E0B23C", 1, {}, {label("BRAVO", at(10, 10))}, {{at(-35, -25), at(30, 10), at(20, 25)}}),
            overlay("#3CC48D", 0, {}, {}, {{at(-35, 25), at(30, -25)}})};
        const auto paint = [&](ChartOverlayPainter &painter, const QTransform &transform, double charts,
                               const QList<ChartOverlay> &drawn) {
            QImage image(800, 600, QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(5, 8, 13));
            QList<QRectF> occupied;
            QPainter p(&image);
            painter.draw(p, transform, occupied, drawn, NMProjection::radarMap(), charts);
            return image;
        };
        // Compares the largest difference in any colour channel and allows 2 of 255, which leaves
        // room for rounding when lines are blended by way of a layer.
        const auto same = [](const QImage &a, const QImage &b) {
            int worst = 0;
            for (int y = 0; y < a.height(); ++y)
                for (int x = 0; x < a.width(); ++x) {
                    const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                    worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                      std::abs(qBlue(p) - qBlue(q))});
                }
            return worst <= 2;
        };
        // translate() works in plane units here, ahead of the scaling: (3, -2) NM shifts the
        // picture 30 points right and 20 down.
        const QTransform moved = QTransform(kTransform).translate(3, -2);
        QList<ChartOverlay> changed = overlays;
        // Moves one point and leaves the number of overlays, lines and points alone, so a layer
        // kept on the strength of counts would show up as a difference.
        changed[1].lines[0][1] = at(25, 15);

        // Kept through all the frames, so that it can reuse its layer. Each new camera, brightness
        // or set of charts appears at least twice running: first to catch a stale layer, then to
        // check the newly made one.
        ChartOverlayPainter still;
        for (const auto &[transform, charts, drawn] :
             {std::tuple{kTransform, 1.0, overlays}, std::tuple{kTransform, 1.0, overlays}, std::tuple{kTransform, 1.0, overlays},
              std::tuple{moved, 1.0, overlays}, std::tuple{moved, 1.0, overlays}, std::tuple{moved, 0.5, overlays},
              std::tuple{moved, 0.5, overlays}, std::tuple{moved, 0.5, changed}, std::tuple{moved, 0.5, changed}}) {
            ChartOverlayPainter fresh; // its first frame draws every line
            QVERIFY(same(paint(still, transform, charts, drawn), paint(fresh, transform, charts, drawn)));
        }
    }

    void nothingToDraw()
    {
        // With no overlays the hook itself is empty, which a caller can test for before calling
        // it.
        QVERIFY(!ChartOverlayPainter::hook(std::make_shared<ChartOverlayPainter>(), {}));
        QCOMPARE(draw({}).ops.size(), 0);
    }

    // Through the radar frame: the hook gets every target's square and tag box before drawing.
    void radarFrameKeepsLabelsOffTargets()
    {
        ScopeFrame f;
        f.camera = ScopeCamera{QPointF(0, 0), 10, 80};
        f.density = TagDensity::Full;
        f.rangeRings = false;
        f.mySectors = {QStringLiteral("MINE")};
        // The aircraft stands 0.6 NM east of UNDER's point, on the side where that label's text
        // would go; CLEAR is far from it.
        f.aircraft.append(ScopeScene::aircraftAt(QStringLiteral("AAL1"), 0.6, 0));
        f.drawChartOverlays = ChartOverlayPainter::hook(
            std::make_shared<ChartOverlayPainter>(),
            {overlay("#E0B23C", 1, {}, {label("UNDER", at(0, 0)), label("CLEAR", at(-20, -20))}, {{at(-20, -20), at(0, 0)}})});
        RecordingPaintDevice device(QSize(800, 600));
        ScopeRenderer renderer;
        {
            QPainter p(&device);
            renderer.draw(f, p, QSizeF(device.size()));
        }
        QStringList words;
        for (const PaintOp &op : device.ops())
            if (op.kind == PaintOp::Text)
                words.append(op.text);
        // CLEAR proves that the hook ran and AAL1 that the aircraft was drawn; without both, a
        // missing UNDER would prove nothing. On failure the words drawn are printed.
        QVERIFY2(words.contains("CLEAR"), qPrintable(words.join(',')));
        QVERIFY2(!words.contains("UNDER"), qPrintable(words.join(',')));
        QVERIFY(words.contains("AAL1"));
    }
};

QTEST_MAIN(TstChartOverlays)
#include "tst_chartoverlays.moc"
