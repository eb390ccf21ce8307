// The radar scope's frame: building it (targets, status, tag text) and painting it at
// 1920 × 1080 with the map, 300 targets with full tags, trails and predicted lines.
#include "app/ScopeTheme.h"
#include "app/Theme.h"
#include "radar/ScopeRenderer.h"
#include "radar/ScopeScene.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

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
// camera holds still); arg 1: the camera moves every frame, so the map is painted anew.
void BM_ScopeDraw(benchmark::State &state)
{
    ScopeFrame f = busyFrame(false);
    ScopeRenderer renderer;
    renderer.setBackground(ScopeTheme::background);
    QImage image(kCanvas.toSize(), QImage::Format_ARGB32_Premultiplied);
    QList<ScopeFrame::Hit> hits;
    const bool moving = state.range(0) == 1;
    if (state.range(0) == 2) { // what trails and predicted lines cost
        f.trails.clear();
        f.ptlMin = 0;
    }
    for (auto _ : state) {
        f.now += 1 / 30.0;
        if (moving)
            f.camera.center += QPointF(0.01, 0);
        QPainter p(&image);
        hits = renderer.draw(f, p, kCanvas);
    }
    state.counters["targets"] = double(hits.size());
    state.counters["tags"] = double(renderer.drawnTags().size());
    state.counters["mapBuilds"] = double(renderer.mapBuilds());
}
BENCHMARK(BM_ScopeDraw)->Arg(0)->Arg(1)->Arg(2)->ArgName("moving")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    Theme::registerFonts(QStringLiteral(QF_SOURCE_DIR "/resources/fonts"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
