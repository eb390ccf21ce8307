// The microphone test's meter over blocks cut from pieces of any size.
#include "voice/BlockChunker.h"
#include "voice/MicrophoneTester.h"

#include <QtTest>

#include <vector>

namespace {
// Hands the test's pieces to the tester through the same cutting the microphone uses.
class PieceCapture final : public AudioCapture
{
public:
    // A test that sets the rate to 0 stands for a machine without an input.
    Format fmt{48000, 2};
    bool refuse = false;
    std::unique_ptr<BlockChunker> chunker;
    // Counts calls to start(), refused ones included.
    int starts = 0;
    Format format() const override { return fmt; }
    // Makes a new chunker for each successful start, which takes over the sink. The second
    // callback is ignored.
    std::expected<void, QString> start(Sink sink, std::function<void()>) override
    {
        ++starts;
        if (refuse)
            return std::unexpected(QStringLiteral("busy"));
        chunker = std::make_unique<BlockChunker>(fmt.channels, std::move(sink));
        return {};
    }
    // Leaves the chunker null, so piece() may be called only between a successful start and
    // stop().
    void stop() override { chunker.reset(); }
    void piece(qsizetype frames, float value)
    {
        // Samples are interleaved, so a piece of 700 stereo frames holds 1400 floats of the same
        // value.
        std::vector<float> x(size_t(frames) * size_t(fmt.channels), value);
        chunker->push(x.data(), frames);
    }
};
} // namespace

class TestMicrophoneTester : public QObject
{
    Q_OBJECT
private slots:
    void chunksAreWholeBlocksInOrder()
    {
        QList<int> sizes;
        std::vector<float> seen;
        // Sizes are counted in frames while the data holds two samples for each, hence the factor
        // of 2.
        BlockChunker chunker(2, [&](const float *x, int frames) {
            sizes.append(frames);
            seen.insert(seen.end(), x, x + 2 * frames);
        });
        std::vector<float> all;
        for (int piece : {300, 1000, 2000, 500}) {
            std::vector<float> x(size_t(piece) * 2);
            // Each sample is numbered by its place in the whole stream, 0 to 7599, so a lost,
            // repeated or swapped sample shows up in the final comparison. Floats hold these
            // integers exactly.
            for (float &v : x)
                v = float(all.size() + size_t(&v - x.data()));
            chunker.push(x.data(), piece);
            all.insert(all.end(), x.begin(), x.end());
        }
        // The pieces add up to 3800 frames: three blocks of 1024 come out by themselves, and the
        // remaining 728 wait for flush().
        QCOMPARE(sizes, (QList<int>{1024, 1024, 1024}));
        chunker.flush();
        QCOMPARE(sizes.last(), 3800 - 3 * 1024);
        QVERIFY(seen == all);
    }

    // Full scale, then quiet: 1, then 0.85 a block; a louder block jumps up at once.
    void meterFallsBackPerBlock()
    {
        // Points into an object the tester owns, so the test doesn't touch it after stop().
        PieceCapture *capture = nullptr;
        MicrophoneTester tester([&] {
            auto c = std::make_unique<PieceCapture>();
            capture = c.get();
            return c;
        });
        tester.start();
        QVERIFY(tester.running());
        // 700 and 324 frames make exactly one block, so the level moves once although two pieces
        // arrive.
        capture->piece(700, 1.0f);
        capture->piece(324, 1.0f);
        tester.publish();
        QCOMPARE(tester.level(), 1.0f);
        const QList<float> expected{0.85f, 0.7225f, 0.614125f};
        for (float want : expected) {
            capture->piece(1000, 0.0f);
            capture->piece(24, 0.0f);
            tester.publish();
            QVERIFY(qFuzzyCompare(tester.level(), want));
        }
        // Ten times quieter than full scale, yet above the decayed 0.614125 times 0.85, about
        // 0.522, so the new block sets the level.
        capture->piece(1024, 0.1f); // level 0.8
        tester.publish();
        QVERIFY(qFuzzyCompare(tester.level(), 0.8f));

        tester.start(); // running: nothing
        QCOMPARE(capture->starts, 1);
        tester.stop();
        QVERIFY(!tester.running());
        QCOMPARE(tester.level(), 0.0f);
        // Stopping a tester that is already idle must be harmless.
        tester.stop();
        QCOMPARE(tester.level(), 0.0f);
    }

    void staysIdle_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<bool>("refuse");
        // Two ways to fail: a format with rate 0, and a capture whose start() returns an error.
        // Both must leave the tester idle at level 0.
        QTest::newRow("no input") << 0 << false;
        QTest::newRow("won't start") << 44100 << true;
    }
    void staysIdle()
    {
        QFETCH(int, rate);
        QFETCH(bool, refuse);
        MicrophoneTester tester([&] {
            auto c = std::make_unique<PieceCapture>();
            c->fmt.sampleRate = rate;
            c->refuse = refuse;
            return c;
        });
        tester.start();
        QVERIFY(!tester.running());
        QCOMPARE(tester.level(), 0.0f);
    }
};

// Unlike the guiless tests, this one gets the application class that fits the Qt modules it is
// linked with.
QTEST_MAIN(TestMicrophoneTester)
#include "tst_microphonetester.moc"
