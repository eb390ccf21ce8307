// How well Hold to Talk hears its own clip set (the system voice in four voices at two rates,
// clean and under noise): neither what is sent misheard nor the share heard right may get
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
        QVERIFY(*made >= 40);
        HearBench bench(kCore);
        QVERIFY2(bench.problem().isEmpty(), qPrintable(bench.problem()));
        QStringList lines;
        const auto tallies = bench.runClipSet(dir.path(), [&](const HearBench::Result &r) { lines.append(r.line()); });
        QF_VERIFY_EXPECTED(tallies);
        const QString all = lines.join(QLatin1Char('\n'));
        int right = 0, total = 0;
        // What may be sent misheard, per set, no more than today: nothing of the clean lines;
        // under noise, a left or right turn heard as "fly heading" (the direction lost).
        const std::map<QString, int> wrongAtMost{{QStringLiteral("clean"), 0}, {QStringLiteral("20 dB"), 2},
                                                 {QStringLiteral("10 dB"), 1}};
        for (const auto &[set, t] : tallies->bySet) {
            QVERIFY2(t.wrongSent <= wrongAtMost.at(set), qPrintable(set + QStringLiteral(":\n") + all));
            QCOMPARE(t.total(), 16);
            if (set != QLatin1String("10 dB")) {
                right += t.right;
                total += t.total();
            }
        }
        QCOMPARE(total, 32);
        // What it hears right of the clean and 20 dB clips today; less is a regression.
        QVERIFY2(right >= kRightFloor, qPrintable(QString::number(right) + QStringLiteral("\n") + all));
    }

private:
    static constexpr int kRightFloor = 22;
};

QTEST_GUILESS_MAIN(TestHearBench)
#include "tst_hearbench.moc"
