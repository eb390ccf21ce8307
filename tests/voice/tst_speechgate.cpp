// The gate in front of the decoder: the hiss before the speech is held back, the speech and a
// little before it go through whole, and an attempt that never opens it loses nothing.
#include "voice/SpeechGate.h"

#include <QtTest>

#include <cmath>
#include <numbers>
#include <random>

namespace {

constexpr int kRate = 16000;

// `lead` seconds of noise (or silence), then a second of a tone `snrDb` above it, then noise.
std::vector<float> clip(double lead, double noiseLevel, double toneLevel)
{
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, noiseLevel);
    const auto n = std::size_t((lead + 1.5) * kRate);
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = double(i) / kRate;
        const double tone = (t >= lead && t < lead + 1.0) ? toneLevel * std::sin(2 * std::numbers::pi * 300.0 * t) : 0.0;
        x[i] = float(tone + (noiseLevel > 0 ? noise(random) : 0.0));
    }
    return x;
}

struct Passed
{
    std::vector<float> samples;
    std::size_t heldBack = 0; // samples never let through before the first that was
};

Passed run(const std::vector<float> &x, std::size_t chunk)
{
    SpeechGate gate(kRate);
    Passed p;
    for (std::size_t at = 0; at < x.size(); at += chunk) {
        const auto out = gate.push(x.data() + at, std::min(chunk, x.size() - at));
        p.samples.insert(p.samples.end(), out.begin(), out.end());
    }
    const auto rest = gate.finish();
    p.samples.insert(p.samples.end(), rest.begin(), rest.end());
    p.heldBack = x.size() - p.samples.size();
    return p;
}

} // namespace

class TestSpeechGate : public QObject
{
    Q_OBJECT
private slots:
    void opensAtTheSpeech_data()
    {
        QTest::addColumn<double>("lead");
        QTest::addColumn<double>("noise");
        QTest::addColumn<double>("tone");
        QTest::addColumn<int>("chunk");
        QTest::newRow("hiss 20 dB under, 1 s before") << 1.0 << 0.01 << 0.14 << 1024;
        QTest::newRow("hiss 10 dB under, 0.5 s before") << 0.5 << 0.03 << 0.14 << 1024;
        QTest::newRow("exact silence before") << 0.5 << 0.0 << 0.1 << 1024;
        QTest::newRow("in tiny pieces") << 1.0 << 0.01 << 0.14 << 7;
        QTest::newRow("in one piece") << 1.0 << 0.01 << 0.14 << int(2.5 * kRate);
    }
    void opensAtTheSpeech()
    {
        QFETCH(double, lead);
        QFETCH(double, noise);
        QFETCH(double, tone);
        QFETCH(int, chunk);
        const std::vector<float> x = clip(lead, noise, tone);
        const Passed p = run(x, std::size_t(chunk));
        // Held back: the lead, less a quarter second before the speech (and the frames it
        // takes to be sure), give or take a frame.
        const double heldSeconds = double(p.heldBack) / kRate;
        QVERIFY2(heldSeconds > lead - 0.25 - 0.1 && heldSeconds <= lead - 0.25 + 0.04,
                 qPrintable(QString::number(heldSeconds)));
        // What goes through is the clip's own end, unchanged.
        QVERIFY(std::equal(p.samples.begin(), p.samples.end(), x.end() - std::ptrdiff_t(p.samples.size())));
    }

    void neverOpenedLosesNothing_data()
    {
        QTest::addColumn<double>("noise");
        QTest::newRow("steady hiss") << 0.02;
        QTest::newRow("silence") << 0.0;
    }
    void neverOpenedLosesNothing()
    {
        QFETCH(double, noise);
        const std::vector<float> x = clip(0.5, noise, 0.0);
        const Passed p = run(x, 1024);
        QCOMPARE(p.heldBack, std::size_t(0));
        QVERIFY(p.samples == x);
    }

    void speechFromTheFirstSample_data()
    {
        QTest::addColumn<double>("noise");
        QTest::newRow("over silence") << 0.0;
        QTest::newRow("over hiss") << 0.01;
    }
    void speechFromTheFirstSample()
    {
        // Loud from the first frame, so the quietest frame is only known in the pause between
        // two words, and the gate opens at the second: the first still goes through.
        QFETCH(double, noise);
        std::vector<float> x = clip(0.0, noise, 0.14);
        const std::vector<float> second = clip(0.3, noise, 0.14);
        x.insert(x.end(), second.begin(), second.end());
        const Passed p = run(x, 1024);
        QCOMPARE(p.heldBack, std::size_t(0));
        QVERIFY(p.samples == x);
    }
};

QTEST_GUILESS_MAIN(TestSpeechGate)
#include "tst_speechgate.moc"
