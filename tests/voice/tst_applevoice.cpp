#include "VoiceTestKit.h"

#include "voice/AppleVoice.h"
#include "voice/EspeakSynth.h"

#include <QSignalSpy>
#include <QtTest>

using namespace voicekit;

namespace {
struct FakeVoices final : SystemVoiceList
{
    QList<SystemVoice> list;
    std::optional<SystemVoice> fallback;
    QList<SystemVoice> voices() const override { return list; }
    std::optional<SystemVoice> voiceFor(const QString &) const override { return fallback; }
};

QList<SystemVoice> made(int enhanced, int plain)
{
    QList<SystemVoice> out;
    // Listed out of order on purpose: the choice goes by sorted identifier.
    for (int i = plain - 1; i >= 0; --i)
        out.append({QStringLiteral("en-us+p%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("en-us"), false, false});
    for (int i = 0; i < enhanced; ++i)
        out.append({QStringLiteral("en-gb+e%1").arg(i), QStringLiteral("en-gb"), true, false});
    out.append({QStringLiteral("de+m1"), QStringLiteral("de"), true, false});
    out.append({QStringLiteral("en-us+croak"), QStringLiteral("en-us"), true, true});
    return out;
}

bool waitFor(const std::function<bool()> &done, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QTest::qWait(10);
    return done();
}
} // namespace

class TestAppleVoice : public QObject
{
    Q_OBJECT
private slots:
    void voiceList_data()
    {
        QTest::addColumn<int>("enhanced");
        QTest::addColumn<int>("plain");
        QTest::addColumn<int>("chosenFrom");
        QTest::addColumn<QString>("first");
        QTest::newRow("3 enhanced and 10 plain: all 13") << 3 << 10 << 13 << "en-gb+e0";
        QTest::newRow("4 enhanced: those") << 4 << 10 << 4 << "en-gb+e0";
        QTest::newRow("plain only") << 0 << 5 << 5 << "en-us+p00";
    }
    void voiceList()
    {
        QFETCH(int, enhanced);
        QFETCH(int, plain);
        QFETCH(int, chosenFrom);
        QFETCH(QString, first);
        const QList<SystemVoice> list = AppleVoice::englishVoices(made(enhanced, plain));
        QCOMPARE(list.size(), chosenFrom);
        QCOMPARE(list.first().identifier, first);
        for (qsizetype i = 1; i < list.size(); ++i)
            QVERIFY(list[i - 1].identifier < list[i].identifier);

        FakeVoices fake;
        fake.list = made(enhanced, plain);
        AppleVoice apple(&fake, [](auto &&...) {});
        QSet<QString> pilots, controllers;
        for (std::uint32_t h = 0; h < 200; ++h) {
            pilots.insert(apple.pickVoice(h, QStringLiteral("pilot"))->identifier);
            controllers.insert(apple.pickVoice(h, QStringLiteral("controller"))->identifier);
        }
        QCOMPARE(pilots.size(), chosenFrom);
        QCOMPARE(controllers, QSet<QString>({list[0].identifier, list[1].identifier, list[2].identifier}));
    }

    // Same seed, same voice, rate and pitch; controllers of one sector share theirs.
    void sameSeedSameVoice()
    {
        FakeVoices fake;
        fake.list = made(0, 12);
        QStringList asked;
        AppleVoice apple(&fake, [&](const QString &, const QString &voice, int wpm, int pitch, QObject *, auto done) {
            asked.append(QStringLiteral("%1 %2 %3").arg(voice).arg(wpm).arg(pitch));
            done(std::nullopt);
        });
        for (const char *seed : {"BAW12", "BAW12", "N123AB", "N123AB"})
            apple.voice({{}, QStringLiteral("x"), QStringLiteral("pilot"), QString::fromLatin1(seed), 1.0}, [](auto) {});
        QCOMPARE(asked[0], asked[1]);
        QCOMPARE(asked[2], asked[3]);
        QVERIFY(asked[0] != asked[2]);
    }

    void noEnglishVoiceFallsBack()
    {
        FakeVoices fake;
        fake.fallback = SystemVoice{QStringLiteral("en-us"), QStringLiteral("en-us")};
        AppleVoice apple(&fake, [](auto &&...) {});
        QCOMPARE(apple.pickVoice(7, QStringLiteral("pilot"))->identifier, QStringLiteral("en-us"));
    }

    void rateAndPitchRange()
    {
        // 175 words a minute × rate ÷ 0.5: rate 0.52…0.58 at pace 1, pitch 0.9…1.15 × 50.
        QSet<int> wpm, pitch;
        for (std::uint32_t h = 0; h < 400; ++h) {
            wpm.insert(AppleVoice::wordsPerMinute(1.0, h));
            pitch.insert(AppleVoice::pitch(h));
        }
        QCOMPARE(*std::min_element(wpm.begin(), wpm.end()), 182);
        QCOMPARE(*std::max_element(wpm.begin(), wpm.end()), 203);
        QCOMPARE(*std::min_element(pitch.begin(), pitch.end()), 45);
        QCOMPARE(*std::max_element(pitch.begin(), pitch.end()), 57);
        // An absurd pace is held to twice the normal rate.
        QCOMPARE(AppleVoice::wordsPerMinute(1e9, 0), AppleVoice::wordsPerMinute(2.0, 0));
        QCOMPARE(AppleVoice::wordsPerMinute(-std::numeric_limits<double>::infinity(), 3),
                 AppleVoice::wordsPerMinute(1.0, 3));
    }

    void seedHash_data()
    {
        QTest::addColumn<QString>("seed");
        QTest::addColumn<uint>("hash");
        QTest::newRow("empty") << QString() << 0x811c9dc5u;
        QTest::newRow("abc") << QStringLiteral("abc") << 0x1a47e90bu;
        QTest::newRow("utf-8 bytes") << QStringLiteral("é") << 0x1e9de8c1u;
    }
    void seedHash()
    {
        QFETCH(QString, seed);
        QFETCH(uint, hash);
        QCOMPARE(uint(stableSeedHash(seed)), hash);
    }

    // The real synthesizer: a line comes out as radio-format audio with sound in it; the same
    // seed gives the same voice.
    void realSynthesizerSpeaks()
    {
        if (EspeakSynth::instance().voices().isEmpty())
            QSKIP("The speech synthesizer's data is not installed.");
        AppleVoice apple;
        const VoiceLine line{QStringLiteral("x"), QStringLiteral("American twelve, turn left heading one eight zero"),
                             QStringLiteral("pilot"), QStringLiteral("AAL12"), 1.0};
        std::optional<AudioBuffer> first, second;
        bool a = false, b = false;
        apple.voice(line, [&](std::optional<AudioBuffer> out) { first = out; a = true; });
        apple.voice(line, [&](std::optional<AudioBuffer> out) { second = out; b = true; });
        QVERIFY(waitFor([&] { return a && b; }));
        QVERIFY(first && second);
        QVERIFY(first->isRadioFormat());
        QVERIFY(first->seconds() > 1.0);
        QVERIFY(energy(first->data(), first->frames()) / double(first->frames()) > 1e-4);
        // The same voice, rate and pitch: the same length to within a few milliseconds.
        QVERIFY(std::abs(first->frames() - second->frames()) < 441);
    }

    void markupIsSpokenAsText()
    {
        if (EspeakSynth::instance().voices().isEmpty())
            QSKIP("The speech synthesizer's data is not installed.");
        AppleVoice apple;
        std::optional<AudioBuffer> plain, tagged;
        bool a = false, b = false;
        // With markup read as such, the tag would vanish and the two would sound alike.
        apple.voice({{}, QStringLiteral("roger"), QStringLiteral("pilot"), QStringLiteral("S"), 1.0},
                    [&](auto out) { plain = out; a = true; });
        apple.voice({{}, QStringLiteral("<break time=\"3s\"/>roger"), QStringLiteral("pilot"), QStringLiteral("S"), 1.0},
                    [&](auto out) { tagged = out; b = true; });
        QVERIFY(waitFor([&] { return a && b; }));
        QVERIFY(plain && tagged);
        QVERIFY(tagged->seconds() > plain->seconds() + 0.5);
        QVERIFY(tagged->seconds() < plain->seconds() + 2.9);
    }

    void keyPressStopsSynthesis()
    {
        if (EspeakSynth::instance().voices().isEmpty())
            QSKIP("The speech synthesizer's data is not installed.");
        AppleVoice apple;
        QString longText;
        for (int i = 0; i < 60; ++i)
            longText += QStringLiteral("descend and maintain one two thousand, ");
        std::optional<AudioBuffer> out;
        bool done = false;
        apple.voice({{}, longText, QStringLiteral("pilot"), QStringLiteral("UAL1"), 1.0},
                    [&](std::optional<AudioBuffer> o) { out = o; done = true; });
        apple.stopNow();
        QVERIFY(waitFor([&] { return done; }));
        QVERIFY(!out);
        // The synthesizer is free again at once for the next line.
        done = false;
        apple.voice({{}, QStringLiteral("roger"), QStringLiteral("pilot"), QStringLiteral("UAL1"), 1.0},
                    [&](std::optional<AudioBuffer> o) { out = o; done = true; });
        QVERIFY(waitFor([&] { return done; }, 5000));
        QVERIFY(out);
    }
};

QTEST_GUILESS_MAIN(TestAppleVoice)
#include "tst_applevoice.moc"
