// How well Hold to Talk hears its own clip set (the system voice in four voices at two rates,
// clean and under noise): nothing misheard may ever be sent, and the share heard right must
// not fall below what it reaches now.
#include "voice/EspeakSynth.h"
#include "voice/HearBench.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const QString kCore = QStringLiteral(QF_BIN_DIR "/atc-core.js");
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
        QVERIFY2(made, qPrintable(made.error()));
        QVERIFY(*made >= 40);
        HearBench bench(kCore);
        QVERIFY2(bench.problem().isEmpty(), qPrintable(bench.problem()));
        QStringList lines;
        const auto tallies = bench.runClipSet(dir.path(), [&](const HearBench::Result &r) { lines.append(r.line()); });
        QVERIFY2(tallies, qPrintable(tallies.error()));
        const QString all = lines.join(QLatin1Char('\n'));
        int right = 0, total = 0;
        for (const auto &[set, t] : tallies->bySet) {
            // A misheard line goes back to the player, never out to an aircraft.
            QVERIFY2(t.wrongSent == 0, qPrintable(set + QStringLiteral(":\n") + all));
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
    static constexpr int kRightFloor = 24;
};

QTEST_GUILESS_MAIN(TestHearBench)
#include "tst_hearbench.moc"
