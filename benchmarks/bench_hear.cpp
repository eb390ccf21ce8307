// How well Hold to Talk hears: sound files through the same grammar, recognizer and checks the
// game uses, one line per file (file, heard text, the instruction that would be sent or why
// not, confidence). Without files it hears its own clip set, made at build time with the
// system voice (four voices, two rates, clean and with noise at 20 and 10 dB), and counts
// what was heard right, what was refused, and what would have been sent wrong.
//
//   bench_hear [--callsigns "AAL1234,SWA522"] [WAV…]
//   bench_hear --make-clips FOLDER
#include "voice/HearBench.h"
#include "common/TestPaths.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QStringList callsigns;
    QString makeClips;
    QStringList files;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--callsigns") && i + 1 < args.size())
            callsigns = args[++i].split(QLatin1Char(','), Qt::SkipEmptyParts);
        else if (args[i] == QLatin1String("--make-clips") && i + 1 < args.size())
            makeClips = args[++i];
        else if (args[i].startsWith(QLatin1String("--benchmark")))
            continue; // the benchmark runner's own flags
        else
            files.append(args[i]);
    }
    if (!makeClips.isEmpty()) {
        const auto made = HearBench::makeClips(makeClips);
        if (!made) {
            std::fprintf(stderr, "%s\n", qPrintable(made.error()));
            return 1;
        }
        std::printf("%d clips in %s\n", *made, qPrintable(makeClips));
        return 0;
    }
    HearBench bench;
    if (const QString problem = bench.problem(); !problem.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(problem));
        return 1;
    }
    if (files.isEmpty()) {
        const QString folder = (qfBinDir() + QStringLiteral("/hear-clips"));
        const auto tally = bench.runClipSet(folder, [](const HearBench::Result &r) {
            std::printf("%s\n", qPrintable(r.line()));
            std::fflush(stdout);
        });
        if (!tally) {
            std::fprintf(stderr, "%s\n", qPrintable(tally.error()));
            return 1;
        }
        for (const auto &[set, t] : tally->bySet)
            std::printf("%s\theard-right %d\trefused %d\twrong-sent %d\tof %d\n", qPrintable(set), t.right, t.refused,
                        t.wrongSent, t.total());
        return 0;
    }
    if (callsigns.isEmpty()) {
        std::fprintf(stderr, "bench_hear --callsigns \"AAL1234,SWA522,…\" WAV…\n");
        return 2;
    }
    for (const QString &file : files) {
        std::printf("%s\n", qPrintable(bench.hearFile(file, callsigns).line()));
        std::fflush(stdout);
    }
    return 0;
}
