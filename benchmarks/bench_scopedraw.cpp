// The radar scope's frame: building it (targets, status, tag text) and painting it at
// 1920 × 1080 with the map, 300 targets with full tags, trails and predicted lines.
#include "theme/ScopeTheme.h"
#include "theme/Theme.h"
#include "radar/ScopeRenderer.h"
#include "radar/ScopeScene.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextStream>

#include <benchmark/benchmark.h>

namespace {

const QSizeF kCanvas(1920, 1080);

ScopeFrame busyFrame(bool focus)
{
    ScopeFrame f = ScopeScene::frame();
    f.camera.scale = 7;
    ScopeScene::addTraffic(f, 300 - int(f.aircraft.size()), 150);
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
    const QList<TagLayout::Request> requests = renderer.requests();
    TagSlots memory;
    QList<TagLayout::Box> boxes;
    for (auto _ : state) {
        TagLayout::place(requests, memory, kCanvas, boxes);
        benchmark::DoNotOptimize(boxes.data());
    }
    state.counters["tags"] = double(requests.size());
}
BENCHMARK(BM_TagLayout300)->Unit(benchmark::kMicrosecond);

// A whole frame into a 1920 × 1080 image. Arg 0: the map picture comes from the cache (the
// camera holds still); arg 1: the camera pans every frame, so the map picture slides; arg 2: as
// 0 without trails and predicted lines; arg 3: the camera zooms every frame, so the map is
// painted anew.
void BM_ScopeDraw(benchmark::State &state)
{
    ScopeFrame f = busyFrame(false);
    ScopeRenderer renderer;
    renderer.setBackground(ScopeTheme::background);
    QImage image(kCanvas.toSize(), QImage::Format_ARGB32_Premultiplied);
    QList<ScopeFrame::Hit> hits;
    const bool moving = state.range(0) == 1;
    const bool zooming = state.range(0) == 3;
    if (state.range(0) == 2) { // what trails and predicted lines cost
        f.trails.clear();
        f.ptlMin = 0;
    }
    for (auto _ : state) {
        f.now += 1 / 30.0;
        if (moving)
            f.camera.center += QPointF(0.01, 0);
        if (zooming) // a wheel zoom: every frame paints the map picture anew
            f.camera.scale = f.camera.scale > 7.5 ? 7 : f.camera.scale + 0.05;
        QPainter p(&image);
        hits = renderer.draw(f, p, kCanvas);
    }
    state.counters["targets"] = double(hits.size());
    state.counters["tags"] = double(renderer.drawnTags().size());
    state.counters["mapBuilds"] = double(renderer.mapBuilds());
}
BENCHMARK(BM_ScopeDraw)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->ArgName("moving")->Unit(benchmark::kMillisecond);

// Fixed scenes for checking that a change to the drawing paints the same pixels: `--png=DIR`
// writes them, `--compare=DIR` paints them again and reports how far they are from the files.
QList<std::pair<QString, QImage>> fixedScenes()
{
    struct Scene
    {
        QString name;
        std::function<void(ScopeFrame &)> change;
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
    };
    QList<std::pair<QString, QImage>> out;
    for (const Scene &scene : scenes) {
        ScopeFrame f = busyFrame(false);
        f.now = 12.25;
        scene.change(f);
        ScopeRenderer renderer;
        renderer.setBackground(ScopeTheme::background);
        QImage image(kCanvas.toSize(), QImage::Format_ARGB32_Premultiplied);
        for (int pass = 0; pass < 2; ++pass) { // the second frame draws from the caches
            QPainter p(&image);
            renderer.draw(f, p, kCanvas);
        }
        out.append({scene.name, image});
    }
    return out;
}

int pictures(const QString &option)
{
    const bool write = option.startsWith(QLatin1String("--png="));
    const QDir dir(option.section(u'=', 1));
    QTextStream log(stdout);
    int failed = 0;
    for (const auto &[name, image] : fixedScenes()) {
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
        int differ = 0, worst = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb a = image.pixel(x, y), b = old.pixel(x, y);
                const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                        std::abs(qBlue(a) - qBlue(b))});
                differ += d > 0;
                worst = std::max(worst, d);
            }
        log << name << ": " << differ << " pixels differ, by at most " << worst << Qt::endl;
        failed += differ > 0;
    }
    return failed;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    Theme::registerFonts(QStringLiteral(QF_SOURCE_DIR "/resources/fonts"));
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a.startsWith(QLatin1String("--frames="))) {
            // A fixed number of busy frames, for instruction counters (callgrind and the like):
            // "--frames=N" with a still camera, "--frames=N,zoom" zooming every frame.
            ScopeFrame f = busyFrame(false);
            ScopeRenderer renderer;
            renderer.setBackground(ScopeTheme::background);
            QImage image(kCanvas.toSize(), QImage::Format_ARGB32_Premultiplied);
            const bool zoom = a.endsWith(QLatin1String(",zoom"));
            const int frames = a.section(u'=', 1).section(u',', 0, 0).toInt();
            for (int k = 0; k <= frames; ++k) { // the first frame paints the map picture
                f.now += 1 / 30.0;
                if (zoom)
                    f.camera.scale = f.camera.scale > 7.5 ? 7 : f.camera.scale + 0.05;
                QPainter p(&image);
                renderer.draw(f, p, kCanvas);
            }
            return 0;
        }
        if (a.startsWith(QLatin1String("--png=")) || a.startsWith(QLatin1String("--compare=")))
            return pictures(a);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
