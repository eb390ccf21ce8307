// What the recognizer is fed: the same audio always gives the same samples (an attempt heard
// twice is heard alike), and silence no more than a step of dither.
#include "voice/DecodeResampler.h"

#include <QtTest>

#include <cmath>
#include <numbers>

namespace {

std::vector<std::int16_t> convert(const std::vector<float> &in, int rate, std::size_t chunk)
{
    DecodeResampler r(rate, 16000);
    std::vector<std::int16_t> out;
    const auto sink = [&](const std::int16_t *s, std::size_t n) { out.insert(out.end(), s, s + n); };
    for (std::size_t at = 0; at < in.size(); at += chunk)
        r.feed(in.data() + at, std::min(chunk, in.size() - at), sink);
    r.feed(nullptr, 0, sink);
    return out;
}

// A quiet tone with exact silence either side, as the clip set and a keyed-but-silent mic give.
std::vector<float> toneInSilence(int rate)
{
    std::vector<float> x(std::size_t(rate) * 2, 0.0f);
    for (std::size_t i = std::size_t(rate / 2); i < std::size_t(rate) * 3 / 2; ++i)
        x[i] = float(0.01 * std::sin(2 * std::numbers::pi * 440.0 * double(i) / rate));
    return x;
}

} // namespace

class TestDecodeResampler : public QObject
{
    Q_OBJECT
private slots:
    void sameAudioSameSamples_data()
    {
        QTest::addColumn<int>("rate");
        QTest::newRow("22050 Hz (the system voice)") << 22050;
        QTest::newRow("44100 Hz") << 44100;
        QTest::newRow("48000 Hz (a microphone)") << 48000;
        QTest::newRow("16000 Hz (no conversion)") << 16000;
    }
    void sameAudioSameSamples()
    {
        QFETCH(int, rate);
        const std::vector<float> x = toneInSilence(rate);
        const auto first = convert(x, rate, 1024);
        const auto second = convert(x, rate, 1024);
        QVERIFY(!first.empty());
        QVERIFY(std::abs(qint64(first.size()) - qint64(x.size()) * 16000 / rate) <= 64);
        QVERIFY(first == second);
        // Silence (well clear of the tone and the filter's ringing) stays within a step.
        const std::size_t quarter = first.size() / 8;
        for (std::size_t i = 0; i < quarter; ++i)
            QVERIFY(std::abs(first[i]) <= 1);
        for (std::size_t i = first.size() - quarter; i < first.size(); ++i)
            QVERIFY(std::abs(first[i]) <= 1);
        // The tone comes through at its level (0.01 of full scale).
        const auto loudest = *std::max_element(first.begin(), first.end());
        QVERIFY2(loudest > 300 && loudest < 360, qPrintable(QString::number(loudest)));
    }

    void badRateMakesNothing()
    {
        DecodeResampler r(0, 16000);
        QVERIFY(!r.isValid());
        const float s[4] = {};
        QCOMPARE(r.feed(s, 4, [](const std::int16_t *, std::size_t) {}), std::size_t(0));
    }
};

QTEST_GUILESS_MAIN(TestDecodeResampler)
#include "tst_decoderesampler.moc"
