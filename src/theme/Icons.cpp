/*
 * Draws named icons from vector shapes and hands them out as pixmaps. A table built on first use
 * maps each name to a function that draws on a 24-unit square; pixmap() scales that square to
 * device pixels, runs the function and caches the result. Painting into a rectangle and building a
 * QIcon both go through pixmap(), so they share its cache and its refusals: an unknown name or
 * unusable size gives a null pixmap, for which they draw nothing or return an empty icon. The
 * cache has no lock, so calls belong on the GUI thread, as QPixmap itself expects.
 */
#include "theme/Icons.h"

#include <QHash>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <functional>

namespace {

// Every glyph is drawn on a 24-unit square; strokes are 2 units with round ends.
constexpr qreal kBox = 24;
constexpr qreal kStroke = 2;

// Each shape method sets the pen and brush it needs, so a glyph can mix strokes and fills in any
// order. Code that draws through p directly has to call pen() or solid() first, as the last one
// set stays in force.
struct Ink
{
    QPainter &p;
    QColor color;

    void pen(qreal width = kStroke)
    {
        p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
    }
    void solid()
    {
        // Without a pen the shape ends at its own geometry, not half a stroke beyond it.
        p.setPen(Qt::NoPen);
        p.setBrush(color);
    }
    void line(qreal x1, qreal y1, qreal x2, qreal y2, qreal width = kStroke)
    {
        pen(width);
        p.drawLine(QPointF(x1, y1), QPointF(x2, y2));
    }
    void poly(std::initializer_list<QPointF> points, qreal width = kStroke)
    {
        pen(width);
        p.drawPolyline(points.begin(), int(points.size()));
    }
    void dot(qreal x, qreal y, qreal r)
    {
        solid();
        p.drawEllipse(QPointF(x, y), r, r);
    }
    void ring(qreal x, qreal y, qreal r, qreal width = kStroke)
    {
        pen(width);
        p.drawEllipse(QPointF(x, y), r, r);
    }
    void box(const QRectF &r, qreal radius, qreal width = kStroke)
    {
        pen(width);
        p.drawRoundedRect(r, radius, radius);
    }
    void fillBox(const QRectF &r, qreal radius)
    {
        solid();
        p.drawRoundedRect(r, radius, radius);
    }
    // Cuts the following drawing out of what is already there (marks inside filled shapes).
    void cut(bool on) { p.setCompositionMode(on ? QPainter::CompositionMode_Clear : QPainter::CompositionMode_SourceOver); }
};

// An airliner seen from above, nose up, centred on (12, 12).
QPainterPath airplane()
{
    // The outline runs from the nose down the right side and back up the left. Each left point
    // mirrors a right one at 24 - x (13.5 and 10.5, 21 and 3), so change them in pairs.
    QPainterPath a;
    a.moveTo(12, 2);
    a.cubicTo(13, 2, 13.5, 3, 13.5, 4.5);
    a.lineTo(13.5, 9);
    a.lineTo(21, 13.5);
    a.lineTo(21, 15.5);
    a.lineTo(13.5, 13.2);
    a.lineTo(13.5, 18);
    a.lineTo(16, 19.8);
    a.lineTo(16, 21.5);
    a.lineTo(12, 20.5);
    a.lineTo(8, 21.5);
    a.lineTo(8, 19.8);
    a.lineTo(10.5, 18);
    a.lineTo(10.5, 13.2);
    a.lineTo(3, 15.5);
    a.lineTo(3, 13.5);
    a.lineTo(10.5, 9);
    a.lineTo(10.5, 4.5);
    a.cubicTo(10.5, 3, 11, 2, 12, 2);
    a.closeSubpath();
    return a;
}

// The transform's last call acts first: the path moves so that (12, 12) is the origin, then is
// scaled, turned and placed at the centre. Positive degrees turn clockwise on screen: with 90,
// scale 1 and centre (12, 12), the nose at (12, 2) becomes (0, -10), then (10, 0), and lands at
// (22, 12).
QPainterPath turned(const QPainterPath &path, qreal degrees, qreal scale, QPointF centre)
{
    QTransform t;
    t.translate(centre.x(), centre.y());
    t.rotate(degrees);
    t.scale(scale, scale);
    t.translate(-12, -12);
    return t.map(path);
}

QPainterPath star()
{
    // Ten points 36 degrees apart alternate between the tips and the notches, starting straight up
    // at (12, 2.8). The lower tips reach only about 8.1 below the centre, so the centre sits at
    // 12.8 to keep the star near the middle of the box.
    QPainterPath s;
    for (int i = 0; i < 10; ++i) {
        const qreal r = i % 2 == 0 ? 10 : 4.3;
        const qreal a = qDegreesToRadians(-90 + i * 36.0);
        const QPointF pt(12 + r * qCos(a), 12.8 + r * qSin(a));
        if (i == 0)
            s.moveTo(pt);
        else
            s.lineTo(pt);
    }
    s.closeSubpath();
    return s;
}

// A speech bubble with its tail at the lower left.
void bubble(Ink &k)
{
    QPainterPath b;
    b.addRoundedRect(QRectF(3, 4, 18, 13), 4, 4);
    QPainterPath tail;
    tail.moveTo(7, 16);
    tail.lineTo(5.5, 21);
    tail.lineTo(12, 16);
    k.pen();
    // The tail starts at y 16, inside a body that ends at 17, so the union has a single outline
    // with no stroke across the joint.
    k.p.drawPath(b.united(tail).simplified());
}

void speaker(Ink &k)
{
    QPainterPath s;
    s.moveTo(3, 9.5);
    s.lineTo(6.5, 9.5);
    s.lineTo(11, 5.5);
    s.lineTo(11, 18.5);
    s.lineTo(6.5, 14.5);
    s.lineTo(3, 14.5);
    s.closeSubpath();
    k.solid();
    k.p.drawPath(s);
}

// Angles are in degrees, counter-clockwise from three o'clock, and drawArc() takes sixteenths:
// from -45 over 90 becomes -720 and 1440, an arc bulging to the right.
void arc(Ink &k, QPointF centre, qreal r, qreal fromDeg, qreal spanDeg, qreal width = kStroke)
{
    k.pen(width);
    k.p.drawArc(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), int(fromDeg * 16), int(spanDeg * 16));
}

void globe(Ink &k)
{
    k.ring(12, 12, 9.5, 1.7);
    k.pen(1.5);
    k.p.drawEllipse(QPointF(12, 12), 4.2, 9.5);
    k.line(2.5, 12, 21.5, 12, 1.5);
    // The upper and lower lines stop just inside the ring: 5 units from the centre it is about 8.1
    // wide on each side, from 3.9 to 20.1.
    k.line(4.2, 7, 19.8, 7, 1.5);
    k.line(4.2, 17, 19.8, 17, 1.5);
}

void gauge(Ink &k)
{
    k.ring(12, 12, 9.5, 1.8);
    // Dots along the dial from the lower left to the lower right; the needle a third of the way.
    for (int i = 0; i < 5; ++i) {
        // With y growing downward these angles run clockwise, unlike those of arc(): 150 is the
        // lower left, 270 the top and 390 the lower right, a sweep of 240.
        const qreal a = qDegreesToRadians(150 + i * 60.0);
        k.dot(12 + 6 * qCos(a), 12.5 + 6 * qSin(a), 1);
    }
    // This comes to 229.2 degrees, so the needle points up and to the left.
    const qreal n = qDegreesToRadians(150 + 0.33 * 240);
    k.line(12, 12.5, 12 + 5.5 * qCos(n), 12.5 + 5.5 * qSin(n), 1.9);
    k.dot(12, 12.5, 1.8);
}

using Painter = std::function<void(Ink &)>;

// The table is built on the first call and doesn't change afterwards, so the iterator pixmap()
// holds while drawing stays valid. Adding a glyph here is enough for has(), names() and pixmap()
// to know it.
const QHash<QString, Painter> &glyphs()
{
    static const QHash<QString, Painter> table = [] {
        QHash<QString, Painter> g;
        g.insert(QStringLiteral("plus"), [](Ink &k) {
            k.line(12, 4.5, 12, 19.5);
            k.line(4.5, 12, 19.5, 12);
        });
        g.insert(QStringLiteral("minus"), [](Ink &k) { k.line(4.5, 12, 19.5, 12); });
        g.insert(QStringLiteral("xmark"), [](Ink &k) {
            k.line(6, 6, 18, 18);
            k.line(18, 6, 6, 18);
        });
        g.insert(QStringLiteral("checkmark"), [](Ink &k) { k.poly({{4.5, 12.5}, {9.5, 17.5}, {19.5, 6.5}}, 2.2); });
        g.insert(QStringLiteral("chevron.down"), [](Ink &k) { k.poly({{5.5, 9}, {12, 15.5}, {18.5, 9}}); });
        g.insert(QStringLiteral("chevron.up"), [](Ink &k) { k.poly({{5.5, 15}, {12, 8.5}, {18.5, 15}}); });
        g.insert(QStringLiteral("chevron.left"), [](Ink &k) { k.poly({{15, 5.5}, {8.5, 12}, {15, 18.5}}); });
        g.insert(QStringLiteral("chevron.right"), [](Ink &k) { k.poly({{9, 5.5}, {15.5, 12}, {9, 18.5}}); });
        g.insert(QStringLiteral("ellipsis"), [](Ink &k) {
            for (qreal x : {5.0, 12.0, 19.0})
                k.dot(x, 12, 1.9);
        });
        g.insert(QStringLiteral("ellipsis.circle"), [](Ink &k) {
            k.ring(12, 12, 9.5, 1.8);
            for (qreal x : {7.5, 12.0, 16.5})
                k.dot(x, 12, 1.4);
        });
        g.insert(QStringLiteral("pause.fill"), [](Ink &k) {
            k.fillBox(QRectF(6, 4.5, 4.2, 15), 1.2);
            k.fillBox(QRectF(13.8, 4.5, 4.2, 15), 1.2);
        });
        g.insert(QStringLiteral("list.bullet"), [](Ink &k) {
            for (qreal y : {6.0, 12.0, 18.0}) {
                k.dot(4.5, y, 1.7);
                k.line(9.5, y, 20, y);
            }
        });
        g.insert(QStringLiteral("list.bullet.rectangle"), [](Ink &k) {
            k.box(QRectF(2.5, 4, 19, 16), 3, 1.7);
            for (qreal y : {8.5, 12.0, 15.5}) {
                k.dot(7, y, 1.1);
                k.line(10, y, 17.5, y, 1.5);
            }
        });
        g.insert(QStringLiteral("headphones"), [](Ink &k) {
            // The band is the upper half of a circle and ends at (3.5, 13) and (20.5, 13), where
            // the two side lines start, so move them together.
            arc(k, {12, 13}, 8.5, 0, 180, 2);
            k.line(3.5, 13, 3.5, 16);
            k.line(20.5, 13, 20.5, 16);
            k.fillBox(QRectF(2.5, 13.5, 5, 7.5), 1.8);
            k.fillBox(QRectF(16.5, 13.5, 5, 7.5), 1.8);
        });
        // Two names share this function; the speaker is filled under both. The waves are centred
        // on (11, 12), the middle of the cone's right edge.
        auto wave2 = [](Ink &k) {
            speaker(k);
            arc(k, {11, 12}, 4, -45, 90, 1.8);
            arc(k, {11, 12}, 8, -45, 90, 1.8);
        };
        g.insert(QStringLiteral("speaker.wave.2"), wave2);
        g.insert(QStringLiteral("speaker.wave.2.fill"), wave2);
        g.insert(QStringLiteral("speaker.slash"), [](Ink &k) {
            speaker(k);
            k.line(4, 4, 20, 20, 1.8);
        });
        g.insert(QStringLiteral("text.bubble"), [](Ink &k) {
            bubble(k);
            k.line(7.5, 9, 16.5, 9, 1.6);
            k.line(7.5, 12.5, 13.5, 12.5, 1.6);
        });
        g.insert(QStringLiteral("phone.bubble"), [](Ink &k) {
            bubble(k);
            // A handset inside: earpiece and mouthpiece joined by the grip.
            QPainterPath h;
            h.moveTo(8.5, 7.5);
            h.cubicTo(8, 12, 11, 14.5, 15.5, 14);
            k.pen(2.3);
            k.p.drawPath(h);
        });
        g.insert(QStringLiteral("bubble.left.and.exclamationmark.bubble.right"), [](Ink &k) {
            bubble(k);
            k.line(12, 7.5, 12, 11, 1.8);
            k.dot(12, 13.6, 1.1);
        });
        g.insert(QStringLiteral("map"), [](Ink &k) {
            k.pen(1.8);
            // Top and bottom edges zigzag by the same 2 units, so the sides and both folds are 14
            // long, and the folds at x 9 and 15 join corners of this outline.
            const QPointF outline[] = {{3, 6}, {9, 4}, {15, 6}, {21, 4}, {21, 18}, {15, 20}, {9, 18}, {3, 20}};
            k.p.drawPolygon(outline, 8);
            k.line(9, 4, 9, 18, 1.5);
            k.line(15, 6, 15, 20, 1.5);
        });
        g.insert(QStringLiteral("scope"), [](Ink &k) {
            k.ring(12, 12, 7.5, 1.8);
            // Each hair crosses the ring, here at y 4.5, and stops short of the dot in the middle.
            k.line(12, 2, 12, 6.5, 1.8);
            k.line(12, 17.5, 12, 22, 1.8);
            k.line(2, 12, 6.5, 12, 1.8);
            k.line(17.5, 12, 22, 12, 1.8);
            k.dot(12, 12, 1.6);
        });
        g.insert(QStringLiteral("binoculars"), [](Ink &k) {
            // The boxes overlap on purpose and, in an opaque colour, merge into one silhouette.
            k.fillBox(QRectF(2.5, 10, 8, 11), 4);
            k.fillBox(QRectF(13.5, 10, 8, 11), 4);
            k.fillBox(QRectF(4.5, 4.5, 4.5, 8), 1.5);
            k.fillBox(QRectF(15, 4.5, 4.5, 8), 1.5);
            k.fillBox(QRectF(9.5, 11, 5, 4), 1);
        });
        g.insert(QStringLiteral("airplane"), [](Ink &k) {
            k.solid();
            // The shape is drawn nose up, so a quarter turn makes it point right.
            k.p.drawPath(turned(airplane(), 90, 1, {12, 12}));
        });
        g.insert(QStringLiteral("airplane.circle"), [](Ink &k) {
            k.ring(12, 12, 10, 1.7);
            k.solid();
            // At this scale no corner of the plane lies more than about 6.4 from the centre, well
            // inside the ring of 10.
            k.p.drawPath(turned(airplane(), 45, 0.62, {12, 12}));
        });
        g.insert(QStringLiteral("airplane.departure"), [](Ink &k) {
            k.solid();
            // Turned 60 degrees from nose up, the plane climbs to the right at 30 above level. The
            // smaller scale and raised centre keep its lowest wing tip near y 18, clear of the
            // runway line at 21.
            k.p.drawPath(turned(airplane(), 60, 0.8, {12.5, 10.5}));
            k.line(2.5, 21, 21.5, 21, 1.8);
        });
        g.insert(QStringLiteral("desktopcomputer"), [](Ink &k) {
            k.box(QRectF(2.5, 3.5, 19, 13), 2, 1.8);
            k.line(12, 16.5, 12, 20, 1.8);
            k.line(8, 20.5, 16, 20.5, 1.8);
        });
        g.insert(QStringLiteral("globe"), globe);
        g.insert(QStringLiteral("globe.americas"), globe);
        g.insert(QStringLiteral("clock"), [](Ink &k) {
            k.ring(12, 12, 9.5, 1.8);
            k.poly({{12, 6.5}, {12, 12}, {15.5, 14.5}}, 1.8);
        });
        g.insert(QStringLiteral("gauge"), gauge);
        g.insert(QStringLiteral("gauge.with.dots.needle.33percent"), gauge);
        g.insert(QStringLiteral("star"), [](Ink &k) {
            k.pen(1.7);
            k.p.drawPath(star());
        });
        g.insert(QStringLiteral("star.fill"), [](Ink &k) {
            k.solid();
            k.p.drawPath(star());
        });
        g.insert(QStringLiteral("person.crop.circle"), [](Ink &k) {
            k.ring(12, 12, 9.5, 1.7);
            k.dot(12, 9.5, 3.4);
            QPainterPath body;
            // The shoulders sit just within the ring, whose stroke begins 8.65 from the centre
            // (9.5 less half of 1.7): the lowest point is 8.6 away and the corners about 8.63.
            body.moveTo(6, 18.2);
            body.cubicTo(7.5, 14.8, 16.5, 14.8, 18, 18.2);
            body.cubicTo(16.5, 19.8, 14.5, 20.6, 12, 20.6);
            body.cubicTo(9.5, 20.6, 7.5, 19.8, 6, 18.2);
            k.solid();
            k.p.drawPath(body);
        });
        g.insert(QStringLiteral("exclamationmark.triangle"), [](Ink &k) {
            k.pen(1.8);
            const QPointF t[] = {{12, 3}, {21.5, 20}, {2.5, 20}};
            k.p.drawPolygon(t, 3);
            k.line(12, 9, 12, 13.8, 2);
            k.dot(12, 16.8, 1.2);
        });
        g.insert(QStringLiteral("info.circle"), [](Ink &k) {
            k.ring(12, 12, 9.5, 1.8);
            k.line(12, 11, 12, 16.5, 2);
            k.dot(12, 7.6, 1.2);
        });
        g.insert(QStringLiteral("checkmark.circle.fill"), [](Ink &k) {
            k.dot(12, 12, 10);
            // Clear mode erases whatever the pen's colour, so the tick becomes a hole showing what
            // the icon is painted on. Switch it back afterwards, or later shapes would erase as
            // well.
            k.cut(true);
            k.poly({{7, 12.5}, {10.5, 16}, {17, 8.5}}, 2.2);
            k.cut(false);
        });
        g.insert(QStringLiteral("checkmark.square.fill"), [](Ink &k) {
            k.fillBox(QRectF(2.5, 2.5, 19, 19), 4.5);
            k.cut(true);
            k.poly({{7, 12.5}, {10.5, 16}, {17, 8.5}}, 2.2);
            k.cut(false);
        });
        g.insert(QStringLiteral("square"), [](Ink &k) { k.box(QRectF(3.5, 3.5, 17, 17), 4, 1.8); });
        g.insert(QStringLiteral("circle"), [](Ink &k) { k.ring(12, 12, 9.5, 1.8); });
        g.insert(QStringLiteral("briefcase"), [](Ink &k) {
            k.box(QRectF(3.5, 8, 17, 11.5), 2);
            k.poly({{9, 8}, {9, 5.5}, {15, 5.5}, {15, 8}});
            k.line(3.5, 13, 20.5, 13);
        });
        g.insert(QStringLiteral("shippingbox"), [](Ink &k) {
            // A polyline doesn't close itself, so the outline repeats its first point.
            k.poly({{12, 3.5}, {20, 7.5}, {20, 16.5}, {12, 20.5}, {4, 16.5}, {4, 7.5}, {12, 3.5}});
            k.poly({{4, 7.5}, {12, 11.5}, {20, 7.5}});
            k.line(12, 11.5, 12, 20.5);
        });
        g.insert(QStringLiteral("largecircle.fill.circle"), [](Ink &k) {
            k.ring(12, 12, 9.5, 1.8);
            k.dot(12, 12, 5.5);
        });
        g.insert(QStringLiteral("slider.horizontal.3"), [](Ink &k) {
            // Each pair is a track's y and the x of its knob.
            const std::pair<qreal, qreal> rows[] = {{6, 15}, {12, 8}, {18, 13}};
            for (const auto &[y, knob] : rows) {
                k.line(3, y, 21, y, 1.7);
                k.dot(knob, y, 2.4);
            }
        });
        g.insert(QStringLiteral("calendar.badge.clock"), [](Ink &k) {
            k.box(QRectF(2.5, 4.5, 14, 14), 2.5, 1.7);
            k.line(2.5, 8.5, 16.5, 8.5, 1.7);
            k.line(6, 2.5, 6, 5.5, 1.7);
            k.line(13, 2.5, 13, 5.5, 1.7);
            // The disc is cleared after the calendar and before the clock, or it would erase the
            // clock too. The clock's ring reaches 5.3 from its centre (4.5 and half of 1.6), which
            // leaves a gap of 0.7 around it.
            k.cut(true);
            k.dot(17, 17, 6);
            k.cut(false);
            k.ring(17, 17, 4.5, 1.6);
            k.poly({{17, 14.8}, {17, 17}, {18.8, 18}}, 1.4);
        });
        g.insert(QStringLiteral("antenna.radiowaves.left.and.right"), [](Ink &k) {
            k.dot(12, 10, 1.8);
            k.line(12, 12, 12, 21, 1.8);
            // Each arc is centred on due left (180) or due right (0): 135 plus half of 90, and 140
            // plus half of 80, both give 180. Keep that when changing a span.
            arc(k, {12, 10}, 4.5, 135, 90, 1.7);
            arc(k, {12, 10}, 4.5, -45, 90, 1.7);
            arc(k, {12, 10}, 8.5, 140, 80, 1.7);
            arc(k, {12, 10}, 8.5, -40, 80, 1.7);
        });
        g.insert(QStringLiteral("keyboard"), [](Ink &k) {
            k.box(QRectF(2.5, 6, 19, 12.5), 2.5, 1.7);
            // Five keys 3.1 apart run from x 5.8 to 18.2, which centres them on 12.
            for (int row = 0; row < 2; ++row)
                for (int i = 0; i < 5; ++i)
                    k.dot(5.8 + i * 3.1, 9.3 + row * 3.1, 0.95);
            k.line(8, 15.6, 16, 15.6, 1.7);
        });
        g.insert(QStringLiteral("graduationcap"), [](Ink &k) {
            QPainterPath board;
            board.moveTo(12, 4.5);
            board.lineTo(22, 9.5);
            board.lineTo(12, 14.5);
            board.lineTo(2, 9.5);
            board.closeSubpath();
            k.pen(1.7);
            k.p.drawPath(board);
            // The crown under the board, and the tassel on its right.
            QPainterPath crown;
            // The crown is left open at the top: its sides start just below the board's edge,
            // which is at y 11.75 where x is 6.5. It is stroked with the pen set for the board.
            crown.moveTo(6.5, 12.2);
            crown.lineTo(6.5, 16.5);
            crown.cubicTo(9, 19.5, 15, 19.5, 17.5, 16.5);
            crown.lineTo(17.5, 12.2);
            k.p.drawPath(crown);
            k.line(21, 10, 21, 16, 1.5);
            k.dot(21, 16.8, 1.2);
        });
        return g;
    }();
    return table;
}

// What decides how a cached picture looks. Size and ratio are whole 64ths, so comparing and
// hashing are exact: 16 points is 1024 and a ratio of 1.5 is 96. Sizes that round to the same 64th
// share a picture.
struct Key
{
    QString name;
    QRgb color;
    int size;  // 1/64 point
    int ratio; // 1/64
    friend bool operator==(const Key &, const Key &) = default;
};

// QHash finds this through the key's namespace. Equal keys must hash alike, so hash no field that
// the comparison leaves out.
size_t qHash(const Key &k, size_t seed = 0)
{
    return qHashMulti(seed, k.name, k.color, k.size, k.ratio);
}

// Counts pixmaps, not bytes.
constexpr qsizetype kCacheLimit = 512;

} // namespace

bool Icons::has(const QString &name)
{
    return glyphs().contains(name);
}

QStringList Icons::names()
{
    QStringList all = glyphs().keys();
    // QHash returns its keys in no fixed order; sorting makes the list the same on each run.
    all.sort();
    return all;
}

QPixmap Icons::pixmap(const QString &name, const QColor &color, qreal size, qreal ratio)
{
    const auto glyph = glyphs().constFind(name);
    // Written as "not greater than 0" so that NaN, which fails every comparison, is refused too.
    // The upper limits also keep the key's 64ths within an int: 4096 points gives 262144.
    if (glyph == glyphs().cend() || !(size > 0) || !(ratio > 0) || size > 4096 || ratio > 16)
        return {};
    static QHash<Key, QPixmap> cache;
    // The colour goes in with its alpha, so a faded icon and a solid one are kept apart.
    const Key key{name, color.rgba(), qRound(size * 64), qRound(ratio * 64)};
    if (const auto hit = cache.constFind(key); hit != cache.cend())
        return *hit;
    // Rounded up to whole pixels, and at least one: 15 points at a ratio of 1.25 is 18.75, so 19.
    const int side = qMax(1, qCeil(size * ratio));
    QPixmap pm(side, side);
    pm.fill(Qt::transparent);
    {
        // The painter has a scope of its own, so drawing has ended before the pixmap is shared
        // with the cache.
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // Scaling by the rounded side rather than size times ratio makes the 24-unit square fill
        // the pixmap to its edges.
        p.scale(side / kBox, side / kBox);
        Ink ink{p, color};
        (*glyph)(ink);
    }
    // Set only after drawing: a painter opened on a pixmap with a ratio of 2 already works in
    // points, and the scale above would come out twice too large.
    pm.setDevicePixelRatio(ratio);
    // The views ask for a handful of colours and sizes; a runaway caller only costs a refill.
    if (cache.size() >= kCacheLimit)
        cache.clear();
    cache.insert(key, pm);
    return pm;
}

void Icons::paint(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color)
{
    // The icon keeps its square shape, centred in the rectangle's shorter side. An empty rectangle
    // gives a side that pixmap() refuses.
    const qreal side = qMin(rect.width(), rect.height());
    // Only the device's ratio counts here; a scale set on the painter stretches the finished
    // picture.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    const QPixmap pm = pixmap(name, color, side, ratio);
    if (pm.isNull())
        return;
    // The target is in points and the source in the pixmap's own pixels, so a side that was
    // rounded up is fitted back to the exact size.
    const QRectF target(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    painter.drawPixmap(target, pm, QRectF(pm.rect()));
}

QIcon Icons::icon(const QString &name, const QColor &color, qreal size)
{
    QIcon icon;
    // A size of 16 gives pictures of 16 and 32 pixels a side, each carrying its ratio, and QIcon
    // chooses between them for the screen it is drawn on.
    for (qreal ratio : {1.0, 2.0}) {
        const QPixmap pm = pixmap(name, color, size, ratio);
        if (pm.isNull())
            return {};
        icon.addPixmap(pm);
    }
    return icon;
}
