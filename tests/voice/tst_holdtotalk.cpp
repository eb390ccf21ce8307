// Hold to Talk over a capture the test plays block by block, a live recognizer and a chain
// that answer as told, a clock and waits the test holds.
#include "engine/SettingsStore.h"
#include "voice/HoldToTalk.h"
#include "voice/LiveRecognizer.h"
#include "voice/SpeechEngine.h"
#include "voice/VoiceLog.h"
#include "voice/TalkStateMetaType.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>



namespace {

// Blocks arrive when the test plays them, on the test's thread.
class PlayedCapture final : public AudioCapture
{
public:
    Format fmt{16000, 1};
    std::optional<QString> refuse;
    Sink sink;
    std::function<void()> ended;
    bool running = false;
    int stops = 0;
    int *alive = nullptr;              // the rig's count of captures not yet destroyed
    PlayedCapture **latest = nullptr; // cleared when the latest goes, so no test reads a freed one
    ~PlayedCapture() override
    {
        if (alive)
            --*alive;
        if (latest && *latest == this)
            *latest = nullptr;
    }
    Format format() const override { return fmt; }
    std::expected<void, QString> start(Sink s, std::function<void()> e) override
    {
        if (refuse)
            return std::unexpected(*refuse);
        sink = std::move(s);
        ended = std::move(e);
        running = true;
        return {};
    }
    void stop() override
    {
        running = false;
        ++stops;
    }
    // `seconds` of a square wave of this amplitude (its level is exactly 8 × amplitude), in
    // 1024-frame blocks.
    void play(double seconds, float amplitude)
    {
        const int frames = int(fmt.sampleRate * seconds);
        std::vector<float> block(size_t(AudioCapture::blockFrames) * size_t(fmt.channels));
        for (int at = 0; at < frames && running; at += AudioCapture::blockFrames) {
            const int n = std::min(AudioCapture::blockFrames, frames - at);
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < fmt.channels; ++c)
                    block[size_t(i * fmt.channels + c)] = ((at + i) / 40 % 2 ? amplitude : -amplitude);
            sink(block.data(), n);
        }
    }
};

class ToldRequest final : public LiveRequest
{
public:
    qsizetype frames = 0;
    bool ended = false, cancelled = false;
    bool behind = false; // still decoding audio it fell behind on
    void append(const float *, int n) override { frames += n; }
    void endAudio() override { ended = true; }
    void cancel() override { cancelled = true; }
    bool finished() const override { return ended && !behind; }
};

class ToldLive final : public LiveRecognizer
{
public:
    std::shared_ptr<ToldRequest> last;
    Heard heard;
    QStringList strings;
    std::shared_ptr<LiveRequest> request(const QStringList &s, int, QObject *, Heard h) override
    {
        strings = s;
        heard = std::move(h);
        last = std::make_shared<ToldRequest>();
        return last;
    }
    void say(const QString &text) { heard(text); }
};

// Answers as told; holds its answer when asked to, noting the clip it was given.
class ToldEngine final : public SpeechEngine
{
public:
    QString label;
    std::optional<QString> answer;
    qint64 takesMs = 0;
    qint64 *clock = nullptr;
    bool hold = false;
    QList<SpeechClip> asked;
    QList<bool> clipExisted;
    Done held;
    explicit ToldEngine(QString name, std::optional<QString> a = std::nullopt)
        : label(std::move(name))
        , answer(std::move(a))
    {
    }
    QString name() const override { return label; }
    void transcribe(const SpeechClip &clip, Done done) override
    {
        asked.append(clip);
        clipExisted.append(QFile::exists(clip.file) && QFileInfo(clip.file).size() > 0);
        if (clock)
            *clock += takesMs;
        if (hold) {
            held = std::move(done);
            return;
        }
        QTimer::singleShot(0, [done = std::move(done), a = answer] { done(a); });
    }
};

struct Rig
{
    QTemporaryDir dir;
    SettingsStore store{dir.filePath(QStringLiteral("prefs.json"))};
    VoiceLog log{store, dir.filePath(QStringLiteral("VoiceLog"))};
    qint64 clock = 1000;
    QList<int> waits;
    bool holdWaits = false;
    bool clockFollowsWaits = false;
    QList<std::function<void()>> heldWaits;
    ToldLive live;
    ToldEngine hosted{QStringLiteral("hosted")};
    ToldEngine whisper{QStringLiteral("whisper-base.en")};
    PlayedCapture *capture = nullptr; // the latest, while it lives
    int capturesAlive = 0;
    QList<PlayedCapture *> captures;
    AudioCapture::Format format{16000, 1};
    std::optional<QString> refuseStart;
    bool refuseClip = false;
    std::unique_ptr<HoldToTalk> ptt;

    Rig()
    {
        HoldToTalk::Parts p;
        p.capture = [this] {
            auto c = std::make_unique<PlayedCapture>();
            c->fmt = format;
            c->refuse = refuseStart;
            capture = c.get();
            captures.append(capture);
            c->alive = &capturesAlive;
            ++capturesAlive;
            c->latest = &capture;
            return c;
        };
        p.live = &live;
        p.engines = [this] { return QList<SpeechEngine *>{&hosted, &whisper}; };
        p.log = &log;
        p.microphoneName = [] { return QStringLiteral("USB Mic"); };
        p.clockMs = [this] { return clock; };
        p.wait = [this](int ms, QObject *, std::function<void()> then) {
            waits.append(ms);
            if (clockFollowsWaits)
                clock += ms;
            if (holdWaits)
                heldWaits.append(then);
            else
                QTimer::singleShot(0, then);
        };
        p.tempFolder = dir.filePath(QStringLiteral("tmp"));
        QDir().mkpath(p.tempFolder);
        p.refuseClip = [this](const ClipWriter::Settings &) { return refuseClip; };
        hosted.clock = whisper.clock = &clock;
        ptt = std::make_unique<HoldToTalk>(std::move(p));
    }

    void press(const QStringList &strings = {QStringLiteral("alaska three forty one")})
    {
        ptt->setKeyed(true);
        ptt->begin(strings, {});
    }
    // Releases and waits for the answer.
    std::optional<QString> release(bool *answered = nullptr)
    {
        ptt->setKeyed(false);
        // An answer may come after this returns (held waits): it lands in the rig, not in
        // locals long gone.
        auto answer = std::make_shared<std::pair<bool, std::optional<QString>>>();
        ptt->finish(QStringLiteral("SoCal Approach. Alaska 341."), QStringLiteral("SoCal Approach"),
                    {QStringLiteral("ASA341")}, [answer](std::optional<QString> t) {
                        answer->second = std::move(t);
                        answer->first = true;
                    });
        // Whether the answer came; the caller checks it.
        if (!holdWaits && !hosted.hold && !whisper.hold)
            (void)QTest::qWaitFor([&] { return answer->first; }, 5000);
        if (answered)
            *answered = answer->first;
        return answer->second;
    }
    QStringList tmpFiles() const { return QDir(dir.filePath(QStringLiteral("tmp"))).entryList(QDir::Files); }
};

} // namespace

class TestHoldToTalk : public QObject
{
    Q_OBJECT
private slots:
    void pressCapturesAndReleaseIsIdle()
    {
        Rig r;
        QSignalSpy states(r.ptt.get(), &PushToTalk::stateChanged);
        r.press();
        QCOMPARE(r.ptt->state(), PushToTalk::State::listening);
        QVERIFY(r.capture->running);
        QCOMPARE(r.live.strings, QStringList{QStringLiteral("alaska three forty one")});
        QVERIFY(r.ptt->clipPath().startsWith(r.dir.filePath(QStringLiteral("tmp/ptt-"))));
        QVERIFY(r.ptt->clipPath().endsWith(QStringLiteral(".m4a")));
        const QString uuid = QFileInfo(r.ptt->clipPath()).completeBaseName().mid(4);
        QCOMPARE(uuid, uuid.toUpper());
        r.capture->play(1.0, 0.3);
        QCOMPARE(r.live.last->frames, 16000);
        // The meter follows within a frame or two.
        QTRY_VERIFY(r.ptt->level() > 0.5f);
        r.clock += 1000;
        r.live.say(QStringLiteral("alaska three forty one turn left"));
        QCOMPARE(r.ptt->liveText(), QStringLiteral("alaska three forty one turn left"));

        const auto heard = r.release();
        QCOMPARE(heard, QStringLiteral("alaska three forty one turn left"));
        QVERIFY(r.live.last->ended);
        QCOMPARE(r.ptt->state(), PushToTalk::State::idle);
        QCOMPARE(r.ptt->level(), 0.0f);
        QVERIFY(r.ptt->peakLevel() > 0.5f);
        QCOMPARE(r.ptt->lastEngine(), QStringLiteral("apple"));
        QVERIFY(!r.ptt->problem());
        QCOMPARE(states.size(), 3); // listening, transcribing, idle
        // The clip the recognizers read was complete; it goes with the attempt.
        QCOMPARE(r.hosted.clipExisted, QList<bool>{true});
        QCOMPARE(r.hosted.asked[0].durationMs, 1000);
        QCOMPARE(r.hosted.asked[0].prompt, QStringLiteral("SoCal Approach. Alaska 341."));
        QVERIFY(r.tmpFiles().isEmpty());
        // The attempt is freed once it is done: its capture, and with it the clip writer and
        // its thread (the attempt owns both).
        QTRY_COMPARE(r.capturesAlive, 0);
    }

    // A press while busy and a release while not listening change nothing.
    void busyPressesAndStrayReleases()
    {
        Rig r;
        bool answered = false;
        QVERIFY(!r.release(&answered));
        QVERIFY(answered);
        QCOMPARE(r.captures.size(), 0);

        r.press();
        r.press();
        QCOMPARE(r.captures.size(), 1);

        r.capture->play(0.5, 0.3);
        r.whisper.hold = true;
        r.release();
        QTRY_COMPARE(r.whisper.asked.size(), 1);
        QCOMPARE(r.ptt->state(), PushToTalk::State::transcribing);
        r.press();
        QCOMPARE(r.captures.size(), 1);
        answered = false;
        QVERIFY(!r.release(&answered));
        QVERIFY(answered);
        r.whisper.held(QStringLiteral("done"));
        QCOMPARE(r.ptt->state(), PushToTalk::State::idle);
    }

    // A tap too short to hold a word, or a hold that brought no audio, leaves no clip anywhere:
    // no voice-log call, no file, no recognizer asked; the live text is still used.
    void tapMakesNoClip_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<bool>("clip");
        QTest::newRow("no audio at all") << 0.0 << false;
        QTest::newRow("a tenth of a second") << 0.1 << false;
        QTest::newRow("half a second") << 0.5 << true;
    }
    void tapMakesNoClip()
    {
        QFETCH(double, seconds);
        QFETCH(bool, clip);
        Rig r;
        r.log.setEnabled(true);
        r.press();
        if (seconds > 0)
            r.capture->play(seconds, 0.3);
        r.live.say(QStringLiteral("alaska three forty one"));
        r.release();
        QTRY_COMPARE(r.ptt->state(), PushToTalk::State::idle);
        QCOMPARE(r.hosted.asked.size(), clip ? 1 : 0);
        QCOMPARE(r.ptt->lastLogId().has_value(), clip);
        QCOMPARE(r.tmpFiles(), QStringList());
        const QStringList logged = QDir(r.log.folder()).entryList({QStringLiteral("*.m4a")}, QDir::Files);
        QCOMPARE(logged.size(), clip ? 1 : 0);
        for (const QString &f : logged)
            QVERIFY(QFileInfo(QDir(r.log.folder()).filePath(f)).size() > 1000);
        QTRY_COMPARE(r.capturesAlive, 0);
    }

    // Let go before the press got going: nothing is captured.
    void releasedBeforeThePress()
    {
        Rig r;
        r.ptt->setKeyed(false);
        r.ptt->begin({}, {});
        QCOMPARE(r.ptt->state(), PushToTalk::State::idle);
        QCOMPARE(r.captures.size(), 0);
    }

    void startProblems_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<QString>("refuse");
        QTest::addColumn<QString>("problem");
        QTest::newRow("no input") << 0 << QString() << QStringLiteral("No microphone available.");
        QTest::newRow("start fails") << 48000 << QStringLiteral("device busy")
                                     << QStringLiteral("The microphone didn't start: device busy");
    }
    void startProblems()
    {
        QFETCH(int, rate);
        QFETCH(QString, refuse);
        QFETCH(QString, problem);
        Rig r;
        r.format = {rate, 1};
        if (!refuse.isEmpty())
            r.refuseStart = refuse;
        r.press();
        QCOMPARE(r.ptt->state(), PushToTalk::State::idle);
        QCOMPARE(r.ptt->problem(), problem);
        // Nothing of the attempt is left behind.
        QVERIFY(r.tmpFiles().isEmpty());
        // The next good press clears it.
        r.format = {16000, 1};
        r.refuseStart.reset();
        r.press();
        QCOMPARE(r.ptt->state(), PushToTalk::State::listening);
        QVERIFY(!r.ptt->problem());
    }

    // First non-empty text wins; "" counts as none but is logged; later ones aren't asked.
    void chain_data()
    {
        QTest::addColumn<QVariant>("hosted");
        QTest::addColumn<QVariant>("whisper");
        QTest::addColumn<QString>("used");
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("whisperAsked");
        const QVariant none;
        QTest::newRow("hosted wins") << QVariant(QStringLiteral("united five")) << QVariant(QStringLiteral("other"))
                                     << QStringLiteral("united five") << QStringLiteral("hosted") << 0;
        QTest::newRow("empty then whisper") << QVariant(QString(QLatin1String(""))) << QVariant(QStringLiteral(" delta two "))
                                            << QStringLiteral(" delta two ") << QStringLiteral("whisper-base.en") << 1;
        QTest::newRow("none: live text") << none << none << QStringLiteral("live words") << QStringLiteral("apple") << 1;
    }
    void chain()
    {
        QFETCH(QVariant, hosted);
        QFETCH(QVariant, whisper);
        QFETCH(QString, used);
        QFETCH(QString, engine);
        QFETCH(int, whisperAsked);
        Rig r;
        r.hosted.answer = hosted.isValid() ? std::optional<QString>(hosted.toString()) : std::nullopt;
        r.whisper.answer = whisper.isValid() ? std::optional<QString>(whisper.toString()) : std::nullopt;
        r.hosted.takesMs = 40;
        r.press();
        r.capture->play(0.5, 0.3);
        r.live.say(QStringLiteral("  live words\t"));
        r.clock += 500;
        QCOMPARE(r.release(), used);
        QCOMPARE(r.whisper.asked.size(), whisperAsked);
        QCOMPARE(r.ptt->lastEngine(), engine);
        // The 0.35 s wait only when no recognizer had text.
        QCOMPARE(r.waits, engine == QStringLiteral("apple") ? QList<int>{350} : QList<int>{});

        const QString id = r.ptt->lastLogId().value();
        r.log.close(id, std::nullopt, QStringLiteral("sent"), true);
        QVERIFY(QFile::exists(r.log.folder() + QLatin1Char('/') + id + QStringLiteral(".m4a")));
        QFile f(r.log.folder() + QLatin1Char('/') + id + QStringLiteral(".json"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
        QCOMPARE(o.value(QStringLiteral("used")).toString(), used);
        QCOMPARE(o.value(QStringLiteral("usedEngine")).toString(), engine);
        QCOMPARE(o.value(QStringLiteral("appleLive")).toString(), QStringLiteral("live words"));
        QCOMPARE(o.value(QStringLiteral("position")).toString(), QStringLiteral("SoCal Approach"));
        const QJsonArray heard = o.value(QStringLiteral("engines")).toArray();
        QCOMPARE(heard.size(), 1 + whisperAsked);
        QCOMPARE(heard[0].toObject().value(QStringLiteral("engine")).toString(), QStringLiteral("hosted"));
        QCOMPARE(heard[0].toObject().value(QStringLiteral("ms")).toInt(), 40);
        QCOMPARE(heard[0].toObject().contains(QStringLiteral("text")), hosted.isValid());
    }

    // Every clip setting refused: no log entry, no chain, the live text after the wait.
    void refusedClip()
    {
        Rig r;
        r.refuseClip = true;
        r.press();
        QCOMPARE(r.ptt->state(), PushToTalk::State::listening);
        QVERIFY(r.ptt->clipPath().isEmpty());
        r.live.say(QStringLiteral(" contact tower "));
        r.clock += 800;
        QCOMPARE(r.release(), QStringLiteral("contact tower"));
        QCOMPARE(r.waits, QList<int>{350});
        QVERIFY(r.hosted.asked.isEmpty());
        QVERIFY(!r.ptt->lastLogId());
        QCOMPARE(r.log.callIds(), QStringList());
        QCOMPARE(r.ptt->lastEngine(), QStringLiteral("apple"));
    }

    // A recognizer that fell behind (a busy machine) is waited for past the fixed wait, up to
    // a limit, so its final text isn't lost.
    void lateFinal_data()
    {
        QTest::addColumn<int>("finalAfterMs");
        QTest::addColumn<QString>("heard");
        QTest::newRow("in time") << 200 << "united five contact tower";
        QTest::newRow("behind") << 1500 << "united five contact tower";
        QTest::newRow("past the limit: the partial") << 4000 << "united five";
    }
    void lateFinal()
    {
        QFETCH(int, finalAfterMs);
        QFETCH(QString, heard);
        Rig r;
        r.clockFollowsWaits = true;
        r.press();
        r.live.say(QStringLiteral("united five"));
        r.clock += 700;
        r.live.last->behind = true;
        const qint64 released = r.clock;
        // The recognizer catches up when the clock gets there.
        QTimer catchUp;
        QObject::connect(&catchUp, &QTimer::timeout, [&] {
            if (r.live.last->behind && r.clock - released >= finalAfterMs) {
                r.live.say(QStringLiteral("united five contact tower"));
                r.live.last->behind = false;
            }
        });
        catchUp.start(0);
        QCOMPARE(r.release(), heard);
        QCOMPARE(r.waits.first(), 350);
    }

    // Nothing heard on a long, quiet capture names the microphone.
    void quietMicrophone_data()
    {
        QTest::addColumn<int>("ms");
        QTest::addColumn<float>("amplitude");
        QTest::addColumn<bool>("problem");
        const float peak1199 = 0.1199f / 8.0f;
        const float peak12 = 0.12f / 8.0f;
        QTest::newRow("600 ms silent") << 600 << 0.0f << false;
        QTest::newRow("601 ms at 0.1199") << 601 << peak1199 << true;
        QTest::newRow("601 ms at 0.12") << 601 << peak12 << false;
    }
    void quietMicrophone()
    {
        QFETCH(int, ms);
        QFETCH(float, amplitude);
        QFETCH(bool, problem);
        Rig r;
        r.press();
        r.capture->play(0.3, amplitude);
        r.clock += ms;
        QVERIFY(!r.release());
        QCOMPARE(r.ptt->problem().has_value(), problem);
        if (problem)
            QCOMPARE(*r.ptt->problem(), HoldToTalk::quietProblem(QStringLiteral("USB Mic")));
        // lastEngine keeps an earlier recognizer's name after nothing was heard.
        QVERIFY(!r.ptt->lastEngine());
    }

    void lastEngineIsKept()
    {
        Rig r;
        r.hosted.answer = QStringLiteral("first");
        r.press();
        r.capture->play(0.7, 0.3);
        r.clock += 700;
        QCOMPARE(r.release(), QStringLiteral("first"));
        r.hosted.answer.reset();
        r.press();
        r.clock += 700;
        QVERIFY(!r.release());
        QCOMPARE(r.ptt->lastEngine(), QStringLiteral("hosted"));
    }

    // Cancel in each state; a cancelled transcription keeps its clip until its chain is done,
    // and its end leaves the next attempt alone.
    void cancelListening()
    {
        Rig r;
        r.press();
        r.live.say(QStringLiteral("united"));
        const QString clip = r.ptt->clipPath();
        QVERIFY(QFile::exists(clip));
        r.ptt->cancel();
        QCOMPARE(r.ptt->state(), PushToTalk::State::idle);
        QCOMPARE(r.ptt->level(), 0.0f);
        QVERIFY(!r.capture || !r.capture->running);
        QVERIFY(r.live.last->cancelled);
        QVERIFY(!QFile::exists(clip));
        QCOMPARE(r.ptt->liveText(), QStringLiteral("united")); // left as it was
        QVERIFY(!r.ptt->lastLogId());
        r.ptt->cancel(); // idle: harmless
        QCOMPARE(r.ptt->state(), PushToTalk::State::idle);
        QVERIFY(r.log.callIds().isEmpty());
    }

    void cancelTranscribingSparesTheNextAttempt()
    {
        Rig r;
        r.whisper.hold = true;
        r.press();
        r.capture->play(0.5, 0.3);
        r.clock += 900;
        bool firstAnswered = false;
        std::optional<QString> firstText;
        r.ptt->setKeyed(false);
        r.ptt->finish(QString(), QString(), {}, [&](std::optional<QString> t) {
            firstAnswered = true;
            firstText = t;
        });
        QTRY_COMPARE(r.whisper.asked.size(), 1);
        const QString firstClip = r.whisper.asked[0].file;
        const QString firstLog = r.ptt->lastLogId().value();

        // A new press, cancelled, then another press that listens.
        r.ptt->cancel();
        QCOMPARE(r.ptt->state(), PushToTalk::State::idle);
        QVERIFY(QFile::exists(firstClip)); // still being read
        r.press();
        QCOMPARE(r.ptt->state(), PushToTalk::State::listening);
        PlayedCapture *second = r.capture;
        const QString secondClip = r.ptt->clipPath();
        r.live.say(QStringLiteral("second words"));

        // The first chain ends: its own clip goes, the second attempt carries on.
        r.whisper.held(QStringLiteral("american twelve"));
        QVERIFY(firstAnswered);
        QCOMPARE(firstText, QStringLiteral("american twelve"));
        QVERIFY(!QFile::exists(firstClip));
        QCOMPARE(r.ptt->state(), PushToTalk::State::listening);
        QVERIFY(second->running);
        QVERIFY(QFile::exists(secondClip));
        QVERIFY(!r.live.last->cancelled);
        QCOMPARE(r.ptt->liveText(), QStringLiteral("second words"));
        QVERIFY(r.log.isOpen(firstLog));

        r.whisper.hold = false;
        r.clock += 700;
        QCOMPARE(r.release(), QStringLiteral("second words"));
        QVERIFY(r.tmpFiles().isEmpty());
    }

    // A log folder that can't be written: no log, talking still works.
    void unwritableLogFolder()
    {
        Rig r;
        QFile blocker(r.dir.filePath(QStringLiteral("blocked")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        VoiceLog stuck(r.store, r.dir.filePath(QStringLiteral("blocked/VoiceLog")));
        HoldToTalk::Parts p;
        p.capture = [&r] {
            auto c = std::make_unique<PlayedCapture>();
            r.capture = c.get();
            return c;
        };
        p.live = &r.live;
        p.log = &stuck;
        p.tempFolder = r.dir.filePath(QStringLiteral("tmp"));
        HoldToTalk ptt(std::move(p));
        ptt.setKeyed(true);
        ptt.begin({}, {});
        r.live.say(QStringLiteral("united five contact tower"));
        ptt.setKeyed(false);
        std::optional<QString> heard;
        bool done = false;
        ptt.finish({}, {}, {}, [&](std::optional<QString> t) {
            heard = t;
            done = true;
        });
        QTRY_VERIFY(done);
        QCOMPARE(heard, QStringLiteral("united five contact tower"));
        stuck.close(ptt.lastLogId(), std::nullopt, QStringLiteral("sent"), true);
        QCOMPARE(stuck.count(), 0);
        QVERIFY(r.tmpFiles().isEmpty());
    }

    // The log off: no copy, no entry; the chain is the same.
    void logOff()
    {
        Rig r;
        r.log.setEnabled(false);
        r.hosted.answer = QStringLiteral("descend");
        r.press();
        r.capture->play(0.7, 0.3);
        r.clock += 700;
        QCOMPARE(r.release(), QStringLiteral("descend"));
        QVERIFY(!r.ptt->lastLogId());
        QVERIFY(r.log.callIds().isEmpty());
    }
};

QTEST_MAIN(TestHoldToTalk)
#include "tst_holdtotalk.moc"
