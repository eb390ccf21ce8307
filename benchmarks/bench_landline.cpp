// The messages panel asks for the neighbours whenever the selection or the world changes:
// the adjacency band over the player's area is the costly part.
#include "engine/LandlineNeighbours.h"
#include "engine/LandlineReply.h"

#include <benchmark/benchmark.h>

#include <QtMath>

namespace {

// A ring-shaped sector outline with `points` vertices around (cx, cy).
QPainterPath blob(double cx, double cy, double r, int points)
{
    QPainterPath p;
    p.setFillRule(Qt::WindingFill);
    for (int i = 0; i < points; ++i) {
        const double a = 2 * M_PI * i / points;
        const double rr = r * (1.0 + 0.15 * std::sin(5 * a));
        const QPointF pt(cx + rr * std::cos(a), cy + rr * std::sin(a));
        i == 0 ? p.moveTo(pt) : p.lineTo(pt);
    }
    p.closeSubpath();
    return p;
}

// An 8 × 10 grid of sectors 25 NM apart, two per position; the player works two in the middle.
struct Airspace
{
    QStringList mine{QStringLiteral("S44"), QStringLiteral("S45")};
    QList<SectorInfo> sectors;
    QList<OpenPosition> positions;
    MapGeometry map;

    Airspace()
    {
        for (int i = 0; i < 80; ++i) {
            const QString id = QStringLiteral("S%1").arg(i);
            SectorInfo s;
            s.id = id;
            s.kind = QStringLiteral("arrival");
            s.label = QStringLiteral("Sector %1").arg(i);
            sectors.append(s);
            map.sectors.append({id, blob(25.0 * (i % 10), 25.0 * (i / 10), 14, 60), std::nullopt});
            if (i % 2 == 0) {
                OpenPosition p;
                p.id = QStringLiteral("P%1").arg(i);
                p.label = QStringLiteral("SoCal Approach Sector %1").arg(i);
                p.sectorIds = {id, QStringLiteral("S%1").arg(i + 1)};
                positions.append(p);
            }
        }
    }

    LandlineNeighbours neighbours() const
    {
        return {mine, sectors, positions, &map, nullptr, std::nullopt,
                [this](const AircraftState &a) { return mine.contains(a.ownerSectorId); },
                [](const QString &id) { return id; }};
    }
};

void BM_MessageTargets(benchmark::State &state)
{
    const Airspace airspace;
    AircraftState selected;
    selected.ownerSectorId = QStringLiteral("S3");
    for (auto _ : state)
        benchmark::DoNotOptimize(airspace.neighbours().messageTargets(selected));
}
BENCHMARK(BM_MessageTargets)->Unit(benchmark::kMicrosecond);

void BM_ReadReply(benchmark::State &state)
{
    const QString line = QStringLiteral("SoCal Approach, point out approved");
    for (auto _ : state)
        benchmark::DoNotOptimize(LandlineReply::read(line));
}
BENCHMARK(BM_ReadReply);

} // namespace

BENCHMARK_MAIN();
