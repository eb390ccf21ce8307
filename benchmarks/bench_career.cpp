/*
 * Measures what it costs to write a career profile to disk and to read it back. Both benchmarks
 * put the same invented career into a profile whose file lies in a temporary directory. One then
 * saves that filled object again and again, while the other opens a new object on the same path in
 * each pass.
 */
#include "career/StoredProfile.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// A full career: 30 shifts with 20-event breakdowns and a dozen mission records.
void fill(StoredProfile &profile)
{
    for (int s = 0; s < 30; ++s) {
        QString events;
        for (int e = 0; e < 20; ++e) {
            // The first placeholder is a comma for each event but the first, so the joined text
            // fits between the brackets of a JSON array; atSec runs from 0 to 19 * 37 = 703.
            events += QStringLiteral(R"(%1{"atSec":%2,"kind":"handoffOnTime","callsign":"AAL%3","points":5})")
                          .arg(e ? QStringLiteral(",") : QString())
                          .arg(e * 37)
                          .arg(1000 + e);
        }
        profile.recordShift(QStringLiteral(R"({"breakdown":{"totalPoints":%1,"positionLabel":"SoCal Approach",)"
                                           R"("counts":{"handoffsOnTime":12,"landingsWorked":8},"events":[%2]}})")
                                .arg(40 + s)
                                .arg(events),
                            std::nullopt, 1800);
    }
    for (int m = 0; m < 12; ++m) {
        MissionStatus status;
        status.missionId = QStringLiteral("mission-%1").arg(m);
        status.state = MissionStatus::State::passed;
        status.elapsedSec = 300 + m;
        status.stars = 2;
        profile.recordMission(status);
    }
}

// What every keystroke in the name field costs.
void BM_ProfileSave(benchmark::State &state)
{
    QTemporaryDir dir;
    StoredProfile profile(dir.filePath(QStringLiteral("profile.json")));
    fill(profile);
    for (auto _ : state)
        profile.save();
}
BENCHMARK(BM_ProfileSave)->Unit(benchmark::kMillisecond);

void BM_ProfileLoad(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("profile.json"));
    {
        // The inner scope ends the filling object before the timed loop opens the same path.
        StoredProfile profile(path);
        fill(profile);
    }
    for (auto _ : state) {
        StoredProfile again(path);
        // Handing a loaded value to the benchmark library keeps the compiler from dropping the
        // read as unused.
        benchmark::DoNotOptimize(again.data().atcPoints);
    }
}
BENCHMARK(BM_ProfileLoad)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
