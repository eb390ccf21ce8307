// Charts end to end over the real stand-in core in-process: at a KLAX approach seat the charts
// panel lists the field's charts, ticking an arrival asks the core for its overlay, and the
// radar draws its lines and labels.

#include "common/RecordingPaintDevice.h"
#include "common/TestPaths.h"
#include "engine/ChartsModel.h"
#include "engine/SessionRoadKit.h"
#include "panels/ChartsPanel.h"
#include "radar/ChartColor.h"
#include "radar/ChartOverlayPainter.h"
#include "radar/ScopeShared.h"
#include "radar/ScopeStyleModel.h"
#include "scope/ScopeScreen.h"
#include "theme/Theme.h"

#include <QAbstractButton>
#include <QPainter>
#include <QtTest>

namespace {

// Centres the camera on the overlay's lines, beside the side panel, at a scale that shows them whole.
void frameOn(ScopeScreen &screen, const ChartOverlay &overlay, const NMProjection &projection)
{
    QRectF bounds;
    // Each point goes in as a tiny rectangle, because QRectF::united() passes over a null one, and
    // a rectangle with no width and no height is null.
    for (const auto &line : overlay.lines)
        for (const QList<double> &p : line)
            bounds = bounds.united(QRectF(projection.point(p), QSizeF(0.001, 0.001)));
    // The part of the 1600 by 900 window taken as free beside the panel.
    const QSizeF canvas(1100, 900);
    screen.setCamera(ScopeCamera{bounds.center() + QPointF(bounds.width() * 0.2, 0),
                                 std::min(canvas.width() / bounds.width(), canvas.height() / bounds.height()) * 0.8,
                                 screen.camera().maxScale});
}

// Draws one frame into a device that keeps the paint calls, so tests can look at pens and texts
// instead of pixels. The inner block ends the painter before the operations are read.
QList<PaintOp> recorded(ScopeScreen &screen)
{
    RecordingPaintDevice device(QSize(1600, 900));
    {
        QPainter p(&device);
        screen.render(p, QSizeF(device.size()), 0);
    }
    return device.ops();
}

// Finds a chart's row by the id kept in its "chartId" property, and gives null when the panel
// doesn't list it. The static_cast relies on the panel's rows being buttons.
QAbstractButton *rowOf(const ChartsPanel &panel, const QString &id)
{
    for (QWidget *w : panel.rows())
        if (w->property("chartId").toString() == id)
            return static_cast<QAbstractButton *>(w);
    return nullptr;
}

// The first KLAX chart of a kind in the model's order, or nullopt. The id is looked up at run
// time, so the test doesn't depend on the name of a particular procedure.
std::optional<ChartItem> firstOf(const ChartsModel &charts, const QString &kind)
{
    for (const ChartItem &c : charts.list())
        if (c.kind == kind && c.icao == u"KLAX")
            return c;
    return std::nullopt;
}

} // namespace

class TestScopeCharts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // QSKIP in initTestCase skips the whole class, so a build without the runtime doesn't
        // count as a failure.
        if (!runtimeBuilt())
            QSKIP(qPrintable(QStringLiteral("The core and engine are not laid out in ") + qfBinDir() + QStringLiteral(" (build the qf_sim_runtime target).")));
        Theme::registerFonts((qfSourceDir() + QStringLiteral("/resources/fonts")));
    }

    void tickedArrivalOnTheRadar()
    {
        Road road;
        road->loadCatalog();
        road->loadMap();
        road->startOnDevice(3);
        // The core runs for real here, so each step waits for its effect; going live gets up to a
        // minute.
        QVERIFY(road.live(60000));
        QVERIFY(waitFor([&] { return road->catalog().has_value() && road->map(); }));
        // Charts are listed for the seat's field, so the test needs an approach seat there with
        // the relief already over.
        const std::optional<OpenPosition> position = road.seatedAt(SeatKind::approach, QStringLiteral("KLAX"));
        QVERIFY2(position, "an approach position at KLAX, taken with its relief over");

        ScopeShared shared;
        ScopeStyleModel style(road.store);
        ScopeScreen::Parts parts;
        parts.store = &road.store;
        parts.style = &style;
        parts.shared = &shared;
        parts.animate = false;
        ScopeScreen screen(*road.session, std::move(parts));
        screen.resize(1600, 900);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        screen.setSide(SidePanel::charts);
        ChartsPanel *panel = nullptr;
        // The panel is created and then filled in its own time; the lambda stores the pointer and
        // succeeds once there are rows to click.
        QVERIFY(waitFor([&] {
            panel = screen.findChild<ChartsPanel *>();
            return panel && !panel->rows().isEmpty();
        }));

        // Tick the field's first arrival.
        ChartsModel &charts = road->charts();
        const std::optional<ChartItem> star = firstOf(charts, QStringLiteral("STAR"));
        QVERIFY2(star, "an arrival for KLAX");
        QAbstractButton *row = rowOf(*panel, star->id);
        QVERIFY(row);
        QTest::mouseClick(row, Qt::LeftButton);
        // The tick is in the model at once, but the overlay comes from the core, hence the wait on
        // the next line.
        QCOMPARE(charts.on(), QSet<QString>{star->id});
        QVERIFY(waitFor([&] { return !charts.overlays().isEmpty(); }));
        // A copy, so the later ticks can't change it while it is being compared with the drawing.
        const ChartOverlay overlay = charts.overlays().first();
        QCOMPARE(overlay.kind, QStringLiteral("STAR"));
        QCOMPARE(overlay.color, charts.colors().value(QStringLiteral("STAR")));
        QVERIFY(!overlay.labels.isEmpty());

        const NMProjection projection = road->map()->projection;
        frameOn(screen, overlay, projection);
        const QColor color = chartColor(overlay.color);
        bool stroked = false;
        QSet<QString> words;
        // The chart's strokes are told from the rest of the radar by colour and the opacity of
        // 0.85 together. One operation must hold at least as many lines as the overlay has.
        for (const PaintOp &op : recorded(screen)) {
            if (op.kind == PaintOp::Lines && op.pen.color() == color && qFuzzyCompare(op.opacity, 0.85))
                stroked = stroked || op.lines.size() >= overlay.lines.size();
            if (op.kind == PaintOp::Text)
                words.insert(op.text);
        }
        QVERIFY2(stroked, "the chart's lines, in its colour");
        // More than half of the labels is enough, since some may not be drawn. The division drops
        // the fraction: of 5 labels, 5 / 2 = 2, so at least 3 must appear.
        int written = 0;
        for (const ChartOverlay::Label &l : overlay.labels)
            written += words.contains(ChartOverlayPainter::labelText(l)) ? 1 : 0;
        QVERIFY2(written > overlay.labels.size() / 2, qPrintable(QStringLiteral("%1 of %2 labels").arg(written).arg(overlay.labels.size())));
        QVERIFY(screen.grab().save((qfBinDir() + QStringLiteral("/standin-scope-charts.png"))));

        // Unticking takes the chart off at the next snapshot; a departure ticked instead is dashed.
        QTest::mouseClick(row, Qt::LeftButton);
        QVERIFY(waitFor([&] { return charts.overlays().isEmpty(); }));
        const std::optional<ChartItem> sid = firstOf(charts, QStringLiteral("SID"));
        QVERIFY2(sid, "a departure for KLAX");
        QTest::mouseClick(rowOf(*panel, sid->id), Qt::LeftButton);
        QVERIFY(waitFor([&] { return !charts.overlays().isEmpty(); }));
        const ChartOverlay departure = charts.overlays().first();
        QCOMPARE(departure.kind, QStringLiteral("SID"));
        // The width is the divisor below, so it must be above zero.
        QVERIFY(!departure.dash.isEmpty() && departure.width > 0);
        frameOn(screen, departure, projection);
        // QPen counts a dash pattern in pen widths and the overlay gives plain lengths: a dash of
        // 6 with a width of 1.5 becomes 4. The painter's pen must show the same quotients.
        QList<qreal> pattern;
        for (double d : departure.dash)
            pattern.append(d / departure.width);
        bool dashed = false;
        for (const PaintOp &op : recorded(screen))
            dashed = dashed || (op.kind == PaintOp::Lines && op.pen.color() == chartColor(departure.color) && op.pen.dashPattern() == pattern);
        QVERIFY2(dashed, "the departure's lines, dashed in pen widths");
        QVERIFY(screen.grab().save((qfBinDir() + QStringLiteral("/standin-scope-sid.png"))));
    }
};

// Supplies main() and the QApplication that the screen and its fonts need.
QTEST_MAIN(TestScopeCharts)
#include "tst_scopecharts.moc"
