// How well Hold to Talk hears: sound files through the same grammar, recognizer and decision the
// game uses, one line per file. Without files it hears its own clip set, made at build time with
// the system voice, and counts what was heard right, what was refused, and what would have been
// sent wrong.
#include "voice/HearBench.h"
#include "common/TestPaths.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace {

// Printed through "%s", so percent signs in the text are not read as formats. The options named
// here have to match the ones main compares. By its own numbers the built-in set holds 24 lines *
// 4 voices * 2 speeds * 3 noise versions = 576 clips.
const char kHelp[] = R"(bench_hear — how well Hold to Talk hears, decided as the game decides

  bench_hear [--seat KIND[:FIELD]] [--callsigns "AAL1234,SWA522"] [WAV…]
  bench_hear --make-clips FOLDER
  bench_hear --help

Input
  WAV…          sound files (any rate, mono or stereo) of one spoken line each. They are heard
                with the grammar a press makes: the spoken forms of --callsigns (the aircraft on
                the frequency; needed with files), the seat's phrases and its field's runways.
  no files      the built-in set in hear-clips/ beside the program, made when the benchmark is
                built: 24 lines said by four system voices (en-us, en-us+m3, en-us+f2, en-gb) at
                130 and 170 words a minute, each clean and with white noise 20 dB and 10 dB under
                the speech. Its lines include a runway the field hasn't, ones the world
                refuses from an approach seat (flight level 350, a landing clearance) and an
                N-number said in the phonetic alphabet.
  --seat        the seat the lines are heard at: ground, tower, approach or center, with its
                field (default approach:KLAX). A tower or ground seat listens for the airfield
                clearances; runways its field hasn't are refused. What the seat may give and
                the aircraft can fly is the world's rule, not checked here: a line heard right
                that the world would refuse counts as heard right.
  --make-clips  writes the built-in set and its list (clips.tsv) into FOLDER.

Output (tab-separated, one line per file)
  file          the sound file
  heard         the recognizer's final words
  outcome       the instructions that would be sent (JSON), or "refused: <reason>"
  confidence    how sure the recognizer was, 0 to 1 ("-" when it can't say)
After the built-in set, one line per noise level:
  <set>  heard-right N  refused N  wrong-sent N  of N
  heard-right   sent, and what the line said would send
  refused       not sent, with the reason the game shows
  wrong-sent    sent, and not what was said
)";

} // namespace

// Reads all arguments first, then does one of three jobs: makes the clips, hears the built-in set,
// or hears the given files. The exit status is 2 for a wrong command line and 1 when a job can't
// be done. Lines refused or sent wrong still end in 0, so a script has to read the counts.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QStringList callsigns;
    QString makeClips;
    QStringList files;
    // Starts as the default seat and is empty only after a failed parse, which returns at once;
    // that is why it can be dereferenced below without a test.
    std::optional<HearBench::Seat> seat = HearBench::Seat{};
    for (qsizetype i = 0; i < args.size(); ++i) {
        // Arguments are taken in order, so an unknown option standing before --help ends the
        // program first.
        if (args[i] == QLatin1String("--help") || args[i] == QLatin1String("-h")) {
            std::printf("%s", kHelp);
            return 0;
        }
        // Taking the value with ++i keeps it from being read as a sound file. When the option
        // comes last and has no value, this test fails and it ends up as an unknown option with
        // status 2. Empty parts are skipped, so "AAL1234,,SWA522," gives two callsigns.
        if (args[i] == QLatin1String("--callsigns") && i + 1 < args.size()) {
            callsigns = args[++i].split(QLatin1Char(','), Qt::SkipEmptyParts);
        } else if (args[i] == QLatin1String("--seat") && i + 1 < args.size()) {
            seat = HearBench::seatFrom(args[++i]);
            if (!seat) {
                std::fprintf(stderr, "bench_hear: --seat takes ground, tower, approach or center, with :FIELD (\"tower:KLAX\")\n");
                return 2;
            }
        } else if (args[i] == QLatin1String("--make-clips") && i + 1 < args.size()) {
            makeClips = args[++i];
        } else if (args[i].startsWith(QLatin1String("--benchmark"))) {
            // Has to be tested before the general "-" case, which would refuse these flags.
            continue; // the benchmark runner's own flags
        } else if (args[i].startsWith(QLatin1String("-"))) {
            std::fprintf(stderr, "bench_hear: unknown option %s (see --help)\n", qPrintable(args[i]));
            return 2;
        } else {
            files.append(args[i]);
        }
    }
    // Handled before the bench is created, since making clips uses neither a seat nor callsigns;
    // any files given along with it are ignored.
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
    // An empty text means the bench is ready; otherwise the text is the reason shown to the user.
    if (const QString problem = bench.problem(); !problem.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(problem));
        return 1;
    }
    // Set before the runways are asked for and before anything is heard, because both depend on
    // the seat's field.
    bench.setSeat(*seat);
    // Only a warning, and the run goes on. It goes to stderr, so the tab-separated table on stdout
    // stays parseable.
    if (bench.runways().isEmpty())
        std::fprintf(stderr, "bench_hear: the map has no runways at %s\n", qPrintable(seat->field));
    if (files.isEmpty()) {
        const QString folder = (qfBinDir() + QStringLiteral("/hear-clips"));
        // The callback prints each result as it arrives and flushes it, so a long run shows its
        // progress even through a pipe; the returned tally serves the summary below.
        const auto tally = bench.runClipSet(folder, [](const HearBench::Result &r) {
            std::printf("%s\n", qPrintable(r.line()));
            std::fflush(stdout);
        });
        if (!tally) {
            std::fprintf(stderr, "%s\n", qPrintable(tally.error()));
            return 1;
        }
        // One summary line per set, after all the clip lines.
        for (const auto &[set, t] : tally->bySet)
            std::printf("%s\theard-right %d\trefused %d\twrong-sent %d\tof %d\n", qPrintable(set), t.right, t.refused,
                        t.wrongSent, t.total());
        return 0;
    }
    // Checked only for given files; the built-in set above runs without the option.
    if (callsigns.isEmpty()) {
        std::fprintf(stderr, "bench_hear: files need --callsigns \"AAL1234,SWA522,…\" (see --help)\n");
        return 2;
    }
    for (const QString &file : files) {
        std::printf("%s\n", qPrintable(bench.hearFile(file, callsigns).line()));
        std::fflush(stdout);
    }
    return 0;
}
