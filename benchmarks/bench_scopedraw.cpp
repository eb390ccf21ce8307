// The radar scope's frame: building it (targets, status, tag text) and painting it at
// 1920 × 1080 with the map, 300 targets with full tags, trails and predicted lines.
#include "theme/ScopeTheme.h"
#include "common/TestPaths.h"
#include "theme/Theme.h"
#include "radar/ChartOverlayPainter.h"
#include "radar/PictureScale.h"
#include "radar/ScopeRenderer.h"
#include "radar/CameraPath.h"
#include "radar/ScopeScene.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTextStream>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

const QSizeF kCanvas(1920, 1080);

ScopeFrame busyFrame(bool focus, int targets = 300)
{
    ScopeFrame f = ScopeScene::frame();
    f.camera.scale = 7;
    ScopeScene::addTraffic(f, targets - int(f.aircraft.size()), 150);
    if (focus)
        ScopeScene::withFocus(f);
    f.density = TagDensity::Full;
    f.ptlMin = 2;
    f.selectedId = f.aircraft.first().id;
    return f;
}

void BM_ScopeFrameTargets(benchmark::State &state)
{
    const ScopeFrame f = busyFrame(state.range(0) != 0);
    const QTransform transform = ScopeFrame::frameTransform(f.camera, kCanvas);
    const QRectF cull = ScopeFrame::cullRect(kCanvas);
    QList<ScopeFrame::Target> targets;
    for (auto _ : state) {
        f.makeTargets(transform, cull, targets);
        benchmark::DoNotOptimize(targets.data());
    }
    state.counters["targets"] = double(targets.size());
}
BENCHMARK(BM_ScopeFrameTargets)->Arg(0)->Arg(1)->ArgName("focus")->Unit(benchmark::kMicrosecond);

// Targets plus every tag's lines and badges: all the frame decides before measuring.
void BM_ScopeFrameBuild(benchmark::State &state)
{
    const ScopeFrame f = busyFrame(state.range(0) != 0);
    const QTransform transform = ScopeFrame::frameTransform(f.camera, kCanvas);
    const QRectF cull = ScopeFrame::cullRect(kCanvas);
    QList<ScopeFrame::Target> targets;
    std::vector<ScopeFrame::TagLines> lines(400);
    for (auto _ : state) {
        f.makeTargets(transform, cull, targets);
        for (qsizetype i = 0; i < targets.size(); ++i) {
            f.tagLines(targets[i], lines[size_t(i)]);
            benchmark::DoNotOptimize(f.badges(targets[i]));
        }
    }
    state.counters["targets"] = double(targets.size());
}
BENCHMARK(BM_ScopeFrameBuild)->Arg(0)->Arg(1)->ArgName("focus")->Unit(benchmark::kMicrosecond);

void BM_TagLayout300(benchmark::State &state)
{
    const ScopeFrame f = busyFrame(false);
    ScopeRenderer renderer;
    QImage image(kCanvas.toSize(), QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&image);
        renderer.draw(f, p, kCanvas);
    }
    QList<TagLayout::Request> requests = renderer.requests();
    TagSlots memory;
    QList<TagLayout::Box> boxes;
    const bool moving = state.range(0) != 0;
    // The map's names the tags keep off, as the renderer hands them over.
    QList<QRectF> names;
    if (state.range(1) != 0)
        names = renderer.mapLabelBoxes(f, ScopeFrame::frameTransform(f.camera, kCanvas), ScopeFrame::cullRect(kCanvas));
    int i = 0;
    for (auto _ : state) {
        if (moving) // every target a tenth of a point this way or back, so nothing is as it was
            for (TagLayout::Request &q : requests)
                q.at.rx() += i % 2 ? -0.1 : 0.1;
        ++i;
        TagLayout::place(requests, memory, kCanvas, boxes, false, names);
        benchmark::DoNotOptimize(boxes.data());
    }
    state.counters["tags"] = double(requests.size());
    state.counters["names"] = double(names.size());
}
// moving 0: the same targets frame after frame; 1: every target moved since the last frame.
// names 1: the map's names kept clear as well.
BENCHMARK(BM_TagLayout300)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->ArgNames({"moving", "names"})
    ->Unit(benchmark::kMicrosecond);

// The camera of frame `i` of a benchmark that keeps moving it. Panning: 0.01 NM a frame to the
// east. Zooming: the wheel, 0.05 points per NM a frame from 7 to 7.5 and back in one step.
// Gliding: the radar tools' animated zoom, in by 1.4 and out again, six eased frames of 200 ms
// at 30 frames a second each, the last one at rest. GlidingOn: the same, but each glide out
// ends a little off the view the glide in started from, so that no glide comes back to a view
// seen before.
struct Motion
{
    enum Kind { Still, Panning, Zooming, Gliding, GlidingOn } kind = Still;

    void step(ScopeFrame &f, int i) const
    {
        switch (kind) {
        case Still:
            break;
        case Panning:
            f.camera.center += QPointF(0.01, 0);
            break;
        case Zooming:
            f.camera.scale = f.camera.scale > 7.5 ? 7 : f.camera.scale + 0.05;
            break;
        case Gliding:
        case GlidingOn: {
            const int k = i % 12;
            const bool in = k < 6;
            const bool odd = kind == GlidingOn && (i / 12) % 2 == 1;
            const double base = odd ? 7.07 : 7, next = kind == GlidingOn && !odd ? 7.07 : 7;
            const double from = in ? base : base * 1.4, to = in ? base * 1.4 : next;
            const double u = (k % 6 + 1) / 6.0;
            f.camera.scale = from + (to - from) * (1 - (1 - u) * (1 - u));
            f.glideTo.reset();
            if (k % 6 != 5)
                f.glideTo = ScopeCamera{f.camera.center, to, f.camera.maxScale};
            break;
        }
        }
    }

    // Frame `i` (counted on) a thirtieth of a second on, the camera moved, drawn into `image`.
    QList<ScopeFrame::Hit> draw(ScopeFrame &f, int &i, ScopeRenderer &renderer, QImage &image) const
    {
        f.now += 1 / 30.0;
        step(f, i++);
        QPainter p(&image);
        return renderer.draw(f, p, kCanvas);
    }
};

// A whole frame into a 1920 × 1080 image. Arg 0: the camera holds still, so the map picture
// comes from the cache; arg 1: it pans, so the picture slides; arg 2: as 0 without trails and
// predicted lines; arg 3: a wheel zoom, so the picture is scaled; arg 4: animated zooms in and
// back out, between two views whose pictures are kept; arg 5: animated zooms to new views (one
// map picture each). mapBuilds: map pictures painted a frame.
void BM_ScopeDraw(benchmark::State &state)
{
    ScopeFrame f = busyFrame(false);
    ScopeRenderer renderer;
    renderer.setBackground(ScopeTheme::background);
    QImage image(kCanvas.toSize(), QImage::Format_ARGB32_Premultiplied);
    QList<ScopeFrame::Hit> hits;
    const Motion motion{state.range(0) == 1   ? Motion::Panning
                        : state.range(0) == 3 ? Motion::Zooming
                        : state.range(0) == 4 ? Motion::Gliding
                        : state.range(0) == 5 ? Motion::GlidingOn
                                              : Motion::Still};
    if (state.range(0) == 2) { // what trails and predicted lines cost
        f.trails.clear();
        f.ptlMin = 0;
    }
    int i = 0;
    const auto frame = [&] { hits = motion.draw(f, i, renderer, image); };
    // One round of the motion first, untimed: the pictures a move paints once (the view at
    // rest, the margin a zoom out by input adds) would otherwise weigh on the figure by how
    // many frames the harness happens to run.
    for (int k = 0; k < 12; ++k)
        frame();
    const int builds = renderer.mapBuilds();
    for (auto _ : state)
        frame();
    state.counters["targets"] = double(hits.size());
    state.counters["tags"] = double(renderer.drawnTags().size());
    state.counters["mapBuilds"] = benchmark::Counter(renderer.mapBuilds() - builds, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ScopeDraw)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(5)->ArgName("moving")->Unit(benchmark::kMillisecond);

// The map picture of the busy scene (with the margin a moving camera paints) scaled into a
// 1920 × 1080 view, the whole view at once as a zooming frame does: arg 0 copies it unscaled,
// as a frame at rest does; 1 magnifies it by 1.1 (nearest pixels); 2 by 1.35 (blended).
void BM_PictureScale(benchmark::State &state)
{
    const ScopeFrame f = busyFrame(false);
    ScopeRenderer renderer;
    renderer.setBackground(ScopeTheme::background);
    QImage view(kCanvas.toSize(), QImage::Format_RGB32);
    {
        QPainter p(&view);
        renderer.draw(f, p, kCanvas);
    }
    // A picture of the map alone: the view's first frame drawn without traffic, with a margin.
    ScopeFrame bare = f;
    bare.aircraft.clear();
    QImage picture(kCanvas.toSize() + QSize(320, 320), QImage::Format_RGB32);
    picture.fill(ScopeTheme::background);
    {
        QPainter p(&picture);
        p.translate(160, 160);
        renderer.draw(bare, p, kCanvas);
    }
    PictureScale scale;
    scale.markBlank(picture, picture.pixel(0, 0));
    const double factor = state.range(0) == 1 ? 1.1 : 1.35;
    const auto filter = state.range(0) == 2 ? PictureScale::Filter::Linear : PictureScale::Filter::Nearest;
    const double dx = -160 * factor - kCanvas.width() * (factor - 1) / 2, dy = -160 * factor - kCanvas.height() * (factor - 1) / 2;
    for (auto _ : state) {
        if (state.range(0) == 0) {
            QPainter p(&view);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(QPointF(-160, -160), picture);
        } else {
            scale.plan(picture.width(), view.width(), factor, dx, filter);
            scale.resample(picture, view, 0, dy);
        }
        benchmark::DoNotOptimize(view.constBits());
    }
    state.counters["pixels"] = double(view.width()) * view.height();
}
BENCHMARK(BM_PictureScale)->Arg(0)->Arg(1)->Arg(2)->ArgName("scaled")->Unit(benchmark::kMicrosecond);

// A thousand targets with full tags, the camera still: the tag layout must stay near linear.
// Arg 1: every aircraft moved a little since the last frame, as when a new picture of the
// traffic arrives.
void BM_ScopeDraw1000(benchmark::State &state)
{
    ScopeFrame f = busyFrame(false, 1000);
    ScopeRenderer renderer;
    renderer.setBackground(ScopeTheme::background);
    QImage image(kCanvas.toSize(), QImage::Format_ARGB32_Premultiplied);
    QList<ScopeFrame::Hit> hits;
    const bool moving = state.range(0) != 0;
    int i = 0;
    for (auto _ : state) {
        f.now += 1 / 30.0;
        if (moving)
            for (AircraftState &a : f.aircraft)
                a.lon += i % 2 ? -2e-4 : 2e-4;
        ++i;
        QPainter p(&image);
        hits = renderer.draw(f, p, kCanvas);
    }
    state.counters["targets"] = double(hits.size());
    state.counters["tags"] = double(renderer.drawnTags().size());
}
BENCHMARK(BM_ScopeDraw1000)->Arg(0)->Arg(1)->ArgName("moving")->Unit(benchmark::kMillisecond);

// `charts` ticked charts over the frame's view, drawn like procedures: three transitions from
// the edge of the view, each walking toward its chart's field in legs of 8 to 20 NM, 25
// labelled fixes along them (every other with an altitude, every fourth with a note, the last
// one strong); a third of the charts dashed.
QList<ChartOverlay> tickedCharts(const ScopeFrame &f, int charts)
{
    QRandomGenerator rng(29);
    const NMProjection &p = f.map.projection;
    const QSizeF reach(kCanvas.width() / 2 / f.camera.scale, kCanvas.height() / 2 / f.camera.scale);
    const auto latLon = [&p](QPointF nm) { return QList<double>{p.lat0 + nm.y() / 60.0, p.lon0 + nm.x() / (60.0 * p.cosLat0)}; };
    const auto spread = [&rng](double r) { return (rng.generateDouble() * 2 - 1) * r; };
    static const QStringList colors{"#E0B23C", "#4FA3E0", "#3CC48D"};
    QList<ChartOverlay> out;
    for (int c = 0; c < charts; ++c) {
        ChartOverlay o;
        o.kind = QStringLiteral("STAR");
        o.color = colors[c % 3];
        o.width = c % 3 == 2 ? 1.5 : 1;
        if (c % 3 == 1)
            o.dash = {6, 4};
        const QPointF field = f.camera.center + QPointF(spread(20), spread(20));
        for (int line = 0; line < 3; ++line) {
            QPointF at = f.camera.center + QPointF(spread(reach.width()), spread(reach.height()));
            QList<QList<double>> points;
            for (int i = 0; i < 9; ++i) {
                points.append(latLon(at));
                const QPointF to = field - at;
                const double left = std::hypot(to.x(), to.y());
                if (left > 1)
                    at += to / left * std::min(left, 8 + rng.generateDouble() * 12) + QPointF(spread(2), spread(2));
            }
            o.lines.append(points);
        }
        for (int i = 0; i < 25; ++i) {
            ChartOverlay::Label l;
            l.at = o.lines[i % 3][i / 3];
            l.name = QStringLiteral("FX%1%2").arg(QChar(u'A' + c)).arg(i, 2, 10, QLatin1Char('0'));
            if (i % 2 == 0)
                l.alt = QStringLiteral("%1+").arg(4000 + 1000 * (i % 7));
            if (i % 4 == 0)
                l.note = QStringLiteral("%1 KT").arg(210 + 10 * (i % 5));
            l.strong = i == 24;
            o.labels.append(l);
        }
        o.title = QStringLiteral("LAX CHART%1").arg(c + 1);
        out.append(o);
    }
    return out;
}

// BM_ScopeDraw with 8 ticked charts (200 labels) drawn between the tags' layout and the
// targets; the painter keeps its measured texts from frame to frame. Moving 0: the camera holds
// still, so the charts' lines come from their layer; 1: it pans, so they are drawn each frame.
void BM_ScopeDrawCharts(benchmark::State &state)
{
    ScopeFrame f = busyFrame(false);
    const QList<ChartOverlay> overlays = tickedCharts(f, int(state.range(0)));
    f.drawChartOverlays = ChartOverlayPainter::hook(std::make_shared<ChartOverlayPainter>(), overlays);
    ScopeRenderer renderer;
    renderer.setBackground(ScopeTheme::background);
    QImage image(kCanvas.toSize(), QImage::Format_ARGB32_Premultiplied);
    QList<ScopeFrame::Hit> hits;
    const Motion motion{state.range(1) == 1 ? Motion::Panning : Motion::Still};
    int i = 0;
    for (auto _ : state) {
        f.now += 1 / 30.0;
        motion.step(f, i++);
        QPainter p(&image);
        hits = renderer.draw(f, p, kCanvas);
    }
    state.counters["targets"] = double(hits.size());
    state.counters["tags"] = double(renderer.drawnTags().size());
}
BENCHMARK(BM_ScopeDrawCharts)->Args({8, 0})->Args({8, 1})->ArgNames({"charts", "moving"})->Unit(benchmark::kMillisecond);

// The charts alone: 8 ticked charts placed among the obstacles of 300 targets and their tags.
// Arg 0: the lines come from their layer; 1: the brightness changes every frame, so they are
// drawn each time.
void BM_ChartOverlays(benchmark::State &state)
{
    const ScopeFrame f = busyFrame(false);
    const QList<ChartOverlay> overlays = tickedCharts(f, 8);
    ScopeRenderer renderer;
    QImage image(kCanvas.toSize(), QImage::Format_ARGB32_Premultiplied);
    QList<QRectF> obstacles;
    // The obstacle list of a real frame: every target's square and every tag's box.
    {
        ScopeFrame g = f;
        g.drawChartOverlays = [&obstacles](QPainter &, const QTransform &, QList<QRectF> &occupied, const ScopeFrame &) {
            obstacles = occupied;
        };
        QPainter p(&image);
        renderer.draw(g, p, kCanvas);
    }
    const QTransform transform = ScopeFrame::frameTransform(f.camera, kCanvas);
    ChartOverlayPainter painter;
    qsizetype placed = 0;
    int i = 0;
    for (auto _ : state) {
        QList<QRectF> occupied = obstacles;
        QPainter p(&image);
        const double charts = state.range(0) == 1 && i++ % 2 ? 0.99 : 1.0;
        painter.draw(p, transform, occupied, overlays, f.map.projection, charts);
        placed = occupied.size() - obstacles.size();
    }
    state.counters["obstacles"] = double(obstacles.size());
    state.counters["placed"] = double(placed);
}
BENCHMARK(BM_ChartOverlays)->Arg(0)->Arg(1)->ArgName("redrawn")->Unit(benchmark::kMicrosecond);

// Fixed scenes for checking that a change to the drawing paints the same pixels: `--png=DIR`
// writes them, `--compare=DIR` paints them again and reports how far they are from the files.
// The moving scenes are the frame the camera settles on after a zoom or a pan; each must also
// be the frame a fresh renderer paints at that camera.
struct FixedScene
{
    QString name;
    QImage image;
    QImage fresh; // null for a still scene
};

QList<FixedScene> fixedScenes()
{
    struct Scene
    {
        QString name;
        std::function<void(ScopeFrame &)> change;
        std::optional<ScopeCamera> moveTo = std::nullopt;
        bool glide = false;
    };
    const ScopeCamera start = busyFrame(false).camera;
    const auto moved = [&start](double zoom, QPointF by) {
        return ScopeCamera{start.center + by, start.scale * zoom, start.maxScale};
    };
    const QList<Scene> scenes = {
        {QStringLiteral("busy"), [](ScopeFrame &) {}},
        {QStringLiteral("focus"), [](ScopeFrame &f) { ScopeScene::withFocus(f); }},
        {QStringLiteral("calm"),
         [](ScopeFrame &f) {
             f.density = TagDensity::Calm;
             f.style.palette = ScopeStyle::Palette::Amber;
             f.style.other = 0.6;
             f.style.history = 0.5;
             f.vector = ScopeFrame::Vector{{600, 500}, {900, 300}, QStringLiteral("h270")};
         }},
        {QStringLiteral("close"),
         [](ScopeFrame &f) {
             f.camera.scale = 14;
             f.ptlMin = 5;
         }},
        {QStringLiteral("zoom"), [](ScopeFrame &) {}, moved(1.4, {}), true},
        {QStringLiteral("pan"), [](ScopeFrame &) {}, moved(1, {-12, 7}), false},
    };
    const auto paint = [](ScopeRenderer &renderer, const ScopeFrame &f, QImage &image) {
        QPainter p(&image);
        renderer.draw(f, p, kCanvas);
    };
    QList<FixedScene> out;
    for (const Scene &scene : scenes) {
        ScopeFrame f = busyFrame(false);
        f.now = 12.25;
        scene.change(f);
        ScopeRenderer renderer;
        renderer.setBackground(ScopeTheme::background);
        QImage image(kCanvas.toSize(), QImage::Format_ARGB32_Premultiplied);
        paint(renderer, f, image);
        QImage fresh;
        if (scene.moveTo) {
            for (const ScopeCamera &camera : CameraPath::steps(f.camera, *scene.moveTo, 6, scene.glide)) {
                f.camera = camera;
                f.glideTo = scene.glide ? scene.moveTo : std::nullopt;
                paint(renderer, f, image);
            }
            f.glideTo.reset();
            if (!scene.glide) // a move by input stops when two frames repeat its camera
                paint(renderer, f, image);
            ScopeFrame g = f;
            g.tagSlots = std::make_shared<TagSlots>(*f.tagSlots);
            ScopeRenderer first;
            first.setBackground(ScopeTheme::background);
            fresh = QImage(kCanvas.toSize(), QImage::Format_ARGB32_Premultiplied);
            paint(first, g, fresh);
        }
        paint(renderer, f, image); // still: the second frame draws from the caches; moved: at rest
        out.append({scene.name, image, fresh});
    }
    return out;
}

// Pixels that differ, and by how much at most in any channel.
std::pair<int, int> difference(const QImage &image, const QImage &old)
{
    int differ = 0, worst = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb a = image.pixel(x, y), b = old.pixel(x, y);
            const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                    std::abs(qBlue(a) - qBlue(b))});
            differ += d > 0;
            worst = std::max(worst, d);
        }
    return {differ, worst};
}

int pictures(const QString &option)
{
    const bool write = option.startsWith(QLatin1String("--png="));
    const QDir dir(option.section(u'=', 1));
    QTextStream log(stdout);
    int failed = 0;
    for (const auto &[name, image, fresh] : fixedScenes()) {
        if (!fresh.isNull()) {
            const auto [differ, worst] = difference(image, fresh);
            log << name << ": at rest after the move, " << differ << " pixels differ from a fresh frame, by at most "
                << worst << Qt::endl;
            failed += differ > 0;
        }
        const QString path = dir.filePath(name + QStringLiteral(".png"));
        if (write) {
            image.save(path);
            log << "wrote " << path << Qt::endl;
            continue;
        }
        const QImage old = QImage(path).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (old.size() != image.size()) {
            log << name << ": no picture to compare at " << path << Qt::endl;
            ++failed;
            continue;
        }
        const auto [differ, worst] = difference(image, old);
        log << name << ": " << differ << " pixels differ, by at most " << worst << Qt::endl;
        failed += differ > 0;
    }
    return failed;
}

// The ratios of a moving frame to a still one, from one process that takes the motions in
// turn: `rounds` rounds of 36 frames of each, in a shuffled order, each frame timed. Load from
// elsewhere on the machine then falls on every motion alike, where separate benchmark runs
// minutes apart compare different moments.
int interleaved(int rounds)
{
    struct Run
    {
        const char *name;
        Motion motion;
        ScopeFrame frame = busyFrame(false);
        ScopeRenderer renderer;
        QImage image{kCanvas.toSize(), QImage::Format_ARGB32_Premultiplied};
        int i = 0;
        std::vector<double> ms;
        void frameOnce() { motion.draw(frame, i, renderer, image); }
    };
    std::vector<std::unique_ptr<Run>> runs;
    for (const auto &[name, kind] : {std::pair{"still", Motion::Still}, {"wheel", Motion::Zooming},
                                     {"glide", Motion::Gliding}, {"glide on", Motion::GlidingOn}}) {
        auto run = std::make_unique<Run>(name, Motion{kind});
        run->renderer.setBackground(ScopeTheme::background);
        for (int k = 0; k < 12; ++k)
            run->frameOnce();
        runs.push_back(std::move(run));
    }
    std::mt19937 rng(7);
    std::vector<Run *> order;
    for (auto &run : runs)
        order.push_back(run.get());
    for (int r = 0; r < rounds; ++r) {
        std::shuffle(order.begin(), order.end(), rng);
        for (Run *run : order)
            for (int k = 0; k < 36; ++k) {
                const auto start = std::chrono::steady_clock::now();
                run->frameOnce();
                run->ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            }
    }
    const auto quantile = [](std::vector<double> v, double q) {
        std::sort(v.begin(), v.end());
        return v[size_t(q * double(v.size() - 1))];
    };
    QTextStream log(stdout);
    const double still = quantile(runs.front()->ms, 0.5);
    for (const auto &run : runs)
        log << qSetFieldWidth(9) << run->name << qSetFieldWidth(0) << "  median " << quantile(run->ms, 0.5)
            << " ms  p10 " << quantile(run->ms, 0.1) << " ms  ÷ still " << quantile(run->ms, 0.5) / still << Qt::endl;
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    Theme::registerFonts((qfSourceDir() + QStringLiteral("/resources/fonts")));
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a.startsWith(QLatin1String("--frames="))) {
            // A fixed number of busy frames, for instruction counters (callgrind and the like):
            // "--frames=N" with a still camera, "--frames=N,pan", ",zoom" (the wheel), ",glide"
            // (animated zooms) or ",glideon" (animated zooms to new views) moving it as the
            // benchmark does, ",1000" with a thousand targets,
            // ",traffic" with every aircraft moved a little each frame.
            const QStringList options = a.section(u'=', 1).split(u',');
            ScopeFrame f = busyFrame(false, options.contains(QLatin1String("1000")) ? 1000 : 300);
            ScopeRenderer renderer;
            renderer.setBackground(ScopeTheme::background);
            QImage image(kCanvas.toSize(), QImage::Format_ARGB32_Premultiplied);
            const Motion motion{options.contains(QLatin1String("pan"))    ? Motion::Panning
                                : options.contains(QLatin1String("zoom"))  ? Motion::Zooming
                                : options.contains(QLatin1String("glideon")) ? Motion::GlidingOn
                                : options.contains(QLatin1String("glide")) ? Motion::Gliding
                                                                           : Motion::Still};
            const int frames = options.value(0).toInt();
            for (int k = 0; k <= frames; ++k) { // the first frame paints the map picture
                f.now += 1 / 30.0;
                if (k > 0)
                    motion.step(f, k - 1);
                if (options.contains(QLatin1String("traffic")))
                    for (AircraftState &a : f.aircraft)
                        a.lon += k % 2 ? -2e-4 : 2e-4;
                QPainter p(&image);
                renderer.draw(f, p, kCanvas);
            }
            return 0;
        }
        // "--interleave=ROUNDS": the moving frames' medians against the still frame's, taken in turns.
        if (a.startsWith(QLatin1String("--interleave=")))
            return interleaved(std::max(1, a.section(u'=', 1).toInt()));
        if (a.startsWith(QLatin1String("--png=")) || a.startsWith(QLatin1String("--compare=")))
            return pictures(a);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
