// How well Hold to Talk hears its own clip set (the system voice in four voices at two rates,
// clean and under noise): nothing misheard is sent, and the share heard right may not get
// worse than it is now.
#include "common/ExpectedCheck.h"
#include "voice/EspeakSynth.h"
#include "common/TestPaths.h"
#include "voice/HearBench.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const QString kCore = (qfBinDir() + QStringLiteral("/atc-core.js"));
}

class TestHearBench : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!QFileInfo::exists(kCore))
            QSKIP("The core script is not built.");
        if (EspeakSynth::instance().voices().isEmpty())
            QSKIP("The speech synthesizer's data is not installed.");
        if (!QFileInfo::exists(SphinxRecognizer::defaultModelFolder() + QStringLiteral("/en-us/mdef")))
            QSKIP("The pocketsphinx English model is not installed.");
    }

    void clipSetBounds()
    {
        QTemporaryDir dir;
        const auto made = HearBench::makeClips(dir.path());
        QF_VERIFY_EXPECTED(made);
        QVERIFY(*made >= 72);
        HearBench bench(kCore);
        QVERIFY2(bench.problem().isEmpty(), qPrintable(bench.problem()));
        QStringList lines;
        const auto tallies = bench.runClipSet(dir.path(), [&](const HearBench::Result &r) { lines.append(r.line()); });
        QF_VERIFY_EXPECTED(tallies);
        const QString all = lines.join(QLatin1Char('\n'));
        // Nothing is sent misheard, however loud the noise; and no set is heard right less
        // often than it is now at an approach seat (of 24 lines, 8 of which the seat must
        // refuse or name by registration).
        const std::map<QString, int> rightAtLeast{{QStringLiteral("clean"), 17}, {QStringLiteral("20 dB"), 18},
                                                  {QStringLiteral("10 dB"), 10}};
        QCOMPARE(tallies->bySet.size(), rightAtLeast.size());
        for (const auto &[set, t] : tallies->bySet) {
            QCOMPARE(t.total(), 24);
            QVERIFY2(t.wrongSent == 0, qPrintable(set + QStringLiteral(":\n") + all));
            QVERIFY2(t.right >= rightAtLeast.at(set), qPrintable(set + QStringLiteral(": ") + QString::number(t.right)
                                                                 + QStringLiteral(" right\n") + all));
        }
    }
};

QTEST_GUILESS_MAIN(TestHearBench)
#include "tst_hearbench.moc"
