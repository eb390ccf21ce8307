/*
 * Drives the voice engine with a fake runtime that writes its own model file and returns a fixed
 * WAV, so a download needs no network. Tables first pin down how a seed and a role select a voice
 * and a speed. The later tests follow the model from its state at construction through the first
 * voice() call, which starts the runtime, to ready, failed or abandoned. The settings store and
 * the Models folder carry that state, so each of those tests gets its own temporary directory. The
 * runtime works off the test's thread, and the tests pump events until its answer arrives.
 */
#include "VoiceTestKit.h"

#include "engine/SettingsStore.h"
#include "voice/KokoroVoice.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QThread>
#include <QTemporaryDir>
#include <QtTest>

namespace tst_kokorovoice {

using namespace voicekit;
using Kind = OnDeviceModel::State::Kind;

namespace {
// Encodes the buffer as a 16-bit mono PCM WAV with a 44-byte header. A buffer of 4800 frames gives
// 9600 data bytes and 9644 bytes in all.
QByteArray wav(const AudioBuffer &b)
{
    QByteArray out;
    // Both helpers append the number's bytes as they lie in memory. WAV fields are little-endian,
    // so this needs a little-endian host.
    auto u32 = [&](quint32 v) { out.append(reinterpret_cast<const char *>(&v), 4); };
    auto u16 = [&](quint16 v) { out.append(reinterpret_cast<const char *>(&v), 2); };
    out.append("RIFF");
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the fmt chunk and 8 for
    // the data header make 36, plus two bytes a frame.
    u32(quint32(36 + b.frames() * 2));
    out.append("WAVEfmt ");
    // In order: chunk length, PCM format, one channel, sample rate, bytes per second, bytes per
    // frame, bits per sample. At 24000 Hz the byte rate is 48000.
    u32(16), u16(1), u16(1), u32(quint32(b.sampleRate())), u32(quint32(b.sampleRate() * 2)), u16(2), u16(16);
    out.append("data");
    u32(quint32(b.frames() * 2));
    // Samples must lie within -1 to 1, or the conversion to 16 bits goes out of range. The
    // fraction is cut off: 0.4 becomes 13106.
    for (qsizetype i = 0; i < b.frames(); ++i)
        u16(quint16(qint16(b.data()[i] * 32767)));
    return out;
}

// A runtime that writes `bytes` into the folder when prepared, or fails as told.
struct FakeRuntime final : KokoroRuntime
{
    // Set by create() and read by prepare(), so create() has to come first.
    QString folder;
    // When set, prepare() returns this text as its error and writes no model file.
    std::optional<QString> prepareFails;
    qint64 bytes = 10;
    QByteArray audio = wav(sine(300, 0.2, 0.4f, 24000));
    // While set and false, prepare waits for it; `entered` and `prepared` tell when it has
    // begun and returned.
    std::shared_ptr<std::atomic<bool>> gate;
    // Shared, so that a test can still read the flags after the runtime itself has been destroyed.
    std::shared_ptr<std::atomic<bool>> entered = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> prepared = std::make_shared<std::atomic<bool>>(false);
    std::expected<void, QString> create(const QString &f) override
    {
        folder = f;
        return {};
    }
    // Blocks its thread while the gate is shut. A test opens the gate from the main thread, so
    // this must run on another one, which is why the flags are atomic.
    std::expected<void, QString> prepare(const QStringList &ids) override
    {
        entered->store(true);
        // The guard sets the flag on the error returns too, so a test waiting for it isn't left
        // hanging by a failure.
        const auto done = qScopeGuard([this] { prepared->store(true); });
        while (gate && !gate->load())
            QThread::msleep(2);
        // The runtime must be asked for the full set of voices; picks() checks that the list has
        // the same 21 entries.
        if (ids.size() != 21)
            return std::unexpected(QStringLiteral("voices"));
        if (prepareFails)
            return std::unexpected(*prepareFails);
        QFile w(folder + QStringLiteral("/model.bin"));
        w.open(QIODevice::WriteOnly);
        w.write(QByteArray(bytes, 'k'));
        return {};
    }
    std::expected<QByteArray, QString> synthesize(const QString &, const QString &, float) override { return audio; }
};

// Polls while pumping the event loop, so queued answers can reach the main thread. The condition
// is tested once more after the time runs out.
bool waitFor(const std::function<bool()> &f, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!f() && t.elapsed() < ms)
        QTest::qWait(5);
    return f();
}
} // namespace

class TestKokoroVoice : public QObject
{
    Q_OBJECT
private slots:
    // The pool depends on role and airline prefix. The prefix is matched with case, so "baw123"
    // falls back to the general pilot pool, and a controller ignores the airline.
    void picks_data()
    {
        QTest::addColumn<QString>("seed");
        QTest::addColumn<QString>("speaker");
        QTest::addColumn<QStringList>("from");
        QTest::newRow("British airline") << "BAW123" << "pilot" << KokoroVoice::britishPilotVoiceIds();
        QTest::newRow("same in lower case") << "baw123" << "pilot" << KokoroVoice::pilotVoiceIds();
        QTest::newRow("one letter seed") << "B" << "pilot" << KokoroVoice::pilotVoiceIds();
        QTest::newRow("controller") << "BAW123" << "controller" << KokoroVoice::controllerVoiceIds();
    }
    void picks()
    {
        QFETCH(QString, seed);
        QFETCH(QString, speaker);
        QFETCH(QStringList, from);
        const QString id = KokoroVoice::pickVoice(seed, speaker);
        QVERIFY(from.contains(id));
        // The index is the seed's hash modulo the pool size, so a callsign keeps its voice.
        // Adding, removing or reordering ids in a pool changes who speaks.
        QCOMPARE(id, from.at(qsizetype(stableSeedHash(seed) % std::uint32_t(from.size()))));
        QCOMPARE(KokoroVoice::allVoiceIds().size(), 21);
    }

    void speeds_data()
    {
        QTest::addColumn<int>("k");
        QTest::addColumn<float>("speed");
        // The steps are 1.12 times 0.96, 0.98, 1.00, 1.02, 1.04 and 1.06; k = 3 gives 1.1424.
        const float want[] = {1.0752f, 1.0976f, 1.12f, 1.1424f, 1.1648f, 1.1872f};
        for (int k = 0; k < 6; ++k)
            QTest::addRow("k=%d", k) << k << want[k];
    }
    void speeds()
    {
        QFETCH(int, k);
        QFETCH(float, speed);
        // Puts k above the low five bits and a constant 5 in them: k = 3 passes 101, and 101 / 32
        // is 3 again.
        QVERIFY(std::abs(KokoroVoice::speed(1.0, std::uint32_t(k) * 32 + 5) - speed) < 1e-5f);
    }

    void fetchFraction()
    {
        // Half at 49,000,000 bytes means the whole counts as 98,000,000. At 96,000,000 the plain
        // share would be about 0.98, so the result is held at 0.97.
        QCOMPARE(KokoroVoice::fetchFraction(49'000'000), 0.5);
        QCOMPARE(KokoroVoice::fetchFraction(96'000'000), 0.97);
        QCOMPARE(KokoroVoice::fetchFraction(0), 0.0);
    }

    // Before its model is ready it yields nothing at once and the download starts; once the
    // download has prepared the runtime, lines are voiced.
    void downloadThenSpeak()
    {
        QTemporaryDir dir;
        SettingsStore store(dir.filePath(QStringLiteral("prefs.json")));
        auto *made = new std::optional<FakeRuntime *>;
        KokoroVoice kokoro([made] {
            auto rt = std::make_unique<FakeRuntime>();
            *made = rt.get();
            return rt;
        }, store, dir.filePath(QStringLiteral("Models")));
        // The outer optional says whether the callback ran, the inner one whether it brought
        // audio.
        std::optional<std::optional<AudioBuffer>> got;
        kokoro.voice({{}, QStringLiteral("hi"), QStringLiteral("pilot"), QStringLiteral("AAL1"), 1.0},
                     [&](std::optional<AudioBuffer> b) { got = b; });
        // Checked without waiting: the empty answer has to come before voice() returns.
        QVERIFY(got && !*got);
        QVERIFY(kokoro.model().state().is(Kind::downloading));
        QVERIFY(waitFor([&] { return kokoro.model().state().is(Kind::ready); }));
        QVERIFY(kokoro.canSpeak());
        QCOMPARE(store.stringValue(QStringLiteral("model.kokoro-82m.folder")), QStringLiteral("kokoro"));
        got.reset();
        kokoro.voice({{}, QStringLiteral("hi"), QStringLiteral("pilot"), QStringLiteral("AAL1"), 1.0},
                     [&](std::optional<AudioBuffer> b) { got = b; });
        QVERIFY(waitFor([&] { return got.has_value(); }));
        QVERIFY(*got && (*got)->isRadioFormat());
        delete made;
    }

    // A download cancelled or deleted while the runtime still fetches, or a model deleted while
    // it loads: when the runtime gets there after all, its voices stay unused, as the model says.
    void abandonedRuntimeStaysUnused_data()
    {
        QTest::addColumn<bool>("onDisk");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("download cancelled") << false << false;
        QTest::newRow("download deleted") << false << true;
        QTest::newRow("deleted while loading") << true << true;
    }
    void abandonedRuntimeStaysUnused()
    {
        QFETCH(bool, onDisk);
        QFETCH(bool, deleted);
        QTemporaryDir dir;
        const QString models = dir.filePath(QStringLiteral("Models"));
        SettingsStore store(dir.filePath(QStringLiteral("prefs.json")));
        // An existing folder plus its name in the settings is enough for the model to start out as
        // ready, even with nothing inside.
        if (onDisk) {
            QDir().mkpath(models + QStringLiteral("/kokoro"));
            store.setValue(QStringLiteral("model.kokoro-82m.folder"), QStringLiteral("kokoro"));
        }
        // Made here rather than in the runtime, so the test can hold them before the factory has
        // run.
        auto gate = std::make_shared<std::atomic<bool>>(false);
        auto entered = std::make_shared<std::atomic<bool>>(false);
        auto prepared = std::make_shared<std::atomic<bool>>(false);
        KokoroVoice kokoro([gate, entered, prepared] {
            auto rt = std::make_unique<FakeRuntime>();
            rt->gate = gate;
            rt->entered = entered;
            rt->prepared = prepared;
            return rt;
        }, store, models);
        const VoiceLine line{{}, QStringLiteral("hi"), QStringLiteral("pilot"), QStringLiteral("AAL1"), 1.0};
        kokoro.voice(line, [](auto) {});
        QVERIFY(kokoro.model().state().is(onDisk ? Kind::ready : Kind::downloading));
        // Waits until prepare() is under way, so that the removal or cancel lands in the middle of
        // it and not before it.
        QVERIFY(waitFor([&] { return entered->load(); }));
        if (deleted)
            kokoro.model().remove();
        else
            kokoro.model().cancel();
        // Opened after the model was given up: prepare() now succeeds late, and that success must
        // not bring the voices back.
        gate->store(true);
        QVERIFY(waitFor([&] { return prepared->load(); }));
        QTest::qWait(50); // the runtime's answer reaches the main thread
        QVERIFY(!kokoro.canSpeak());
        QVERIFY(kokoro.model().state().is(Kind::missing));
        QVERIFY(store.stringValue(QStringLiteral("model.kokoro-82m.folder")).isEmpty());
    }

    // A model on disk that won't load: deleted, then failed with the message, not fetched
    // again before the back-off.
    void loadFailureWaits()
    {
        QTemporaryDir dir;
        const QString models = dir.filePath(QStringLiteral("Models"));
        QDir().mkpath(models + QStringLiteral("/kokoro"));
        SettingsStore store(dir.filePath(QStringLiteral("prefs.json")));
        store.setValue(QStringLiteral("model.kokoro-82m.folder"), QStringLiteral("kokoro"));
        // Counts factory calls, which shows whether a second attempt was made.
        int runtimes = 0;
        KokoroVoice kokoro([&runtimes] {
            ++runtimes;
            auto rt = std::make_unique<FakeRuntime>();
            rt->prepareFails = QStringLiteral("The model file is damaged.");
            return rt;
        }, store, models);
        // Ready says that the folder was found, not that it loads; loading starts with the first
        // line to voice.
        QVERIFY(kokoro.model().state().is(Kind::ready));
        bool answered = false;
        kokoro.voice({{}, QStringLiteral("hi"), QStringLiteral("pilot"), QStringLiteral("A"), 1.0}, [&](auto) { answered = true; });
        QVERIFY(answered);
        QVERIFY(waitFor([&] { return kokoro.model().state().is(Kind::failed); }));
        QCOMPARE(kokoro.model().state().message, QStringLiteral("The model file is damaged."));
        QVERIFY(!QFileInfo::exists(models + QStringLiteral("/kokoro")));
        // A second line inside the back-off period: it must neither create another runtime nor
        // leave the failed state.
        kokoro.voice({{}, QStringLiteral("hi"), QStringLiteral("pilot"), QStringLiteral("A"), 1.0}, [](auto) {});
        QTest::qWait(50);
        QCOMPARE(runtimes, 1);
        QVERIFY(kokoro.model().state().is(Kind::failed));
    }
};

} // namespace tst_kokorovoice

// Runs the tests with a QCoreApplication, which gives them an event loop without a display. The
// moc file is included below because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(tst_kokorovoice::TestKokoroVoice)
#include "tst_kokorovoice.moc"
