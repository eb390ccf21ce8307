/*
 * Drives WhisperSpeech with a scripted runtime in place of a real decoder, so text cleaning, the
 * length limit, prompt building and the download-load-transcribe path are checked without real
 * model weights. The static helpers are tested directly from data tables. The remaining tests
 * build a Rig, call warmUp, wait for the model state to settle, then send clips and compare both
 * the answer and what the runtime recorded. Settings and model files live in a temporary directory
 * owned by each Rig.
 */
#include "engine/SettingsStore.h"
#include "voice/WhisperSpeech.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <mutex>

namespace tst_whisperspeech {

namespace {
// What the runtime was asked and answers; shared with the runtimes the recognizer makes.
struct Told
{
    // Held by create and transcribe while they touch the counters and recorded arguments.
    std::mutex m;
    // Two segments, so a correct answer shows that they are joined with a space and that the
    // leading tag is removed: "United 5 heavy".
    QStringList results{QStringLiteral("(wind noise) United 5"), QStringLiteral("heavy")};
    bool failTranscribe = false;
    QList<int> promptTokens;
    QString path;
    int transcribes = 0;
    int creates = 0;
};

class ToldRuntime final : public WhisperRuntime
{
public:
    explicit ToldRuntime(Told &t)
        : told(t)
    {
    }
    // A reference, so counts outlive the runtime itself and stay readable from the test; the Told
    // must outlive every runtime made from it.
    Told &told;
    std::expected<QString, QString> download(const QString &variant, const QString &folder,
                                             const std::function<void(double)> &progress) override
    {
        // Leaves a one-byte file in a folder named after the variant, reports full progress and
        // returns that folder, which is enough for the model to become ready.
        const QString into = folder + QLatin1Char('/') + variant;
        QDir().mkpath(into);
        QFile f(into + QStringLiteral("/weights"));
        f.open(QIODevice::WriteOnly);
        f.write("w");
        progress(1.0);
        return into;
    }
    std::expected<void, QString> create(const Config &) override
    {
        std::lock_guard lock(told.m);
        ++told.creates;
        return {};
    }
    bool hasTokenizer() const override { return true; }
    // The first id is the text length, which reveals exactly what was encoded: " SoCal" with its
    // leading space gives 6. 50300 lies above firstSpecialId and must be filtered out, leaving 6
    // and 7.
    QList<int> encode(const QString &text) const override { return {int(text.size()), 50300, 7}; }
    int firstSpecialId() const override { return 50257; }
    std::expected<QStringList, QString> transcribe(const QString &path, const Options &options) override
    {
        std::lock_guard lock(told.m);
        ++told.transcribes;
        told.path = path;
        told.promptTokens = options.promptTokens;
        if (told.failTranscribe)
            return std::unexpected(QStringLiteral("decoder failed"));
        return told.results;
    }
};

// Member order matters: speech is declared last and so destroyed first, while the store and the
// Told its runtimes refer to still exist.
struct Rig
{
    QTemporaryDir dir;
    SettingsStore store{dir.filePath(QStringLiteral("prefs.json"))};
    Told told;
    std::unique_ptr<WhisperSpeech> speech;
    explicit Rig(bool runtime = true)
    {
        WhisperSpeech::MakeRuntime make;
        if (runtime)
            make = [this] { return std::make_unique<ToldRuntime>(told); };
        else
            make = [] { return std::make_unique<NoWhisperRuntime>(); };
        QDir().mkpath(dir.filePath(QStringLiteral("Models")));
        speech = std::make_unique<WhisperSpeech>(make, store, dir.filePath(QStringLiteral("Models")));
    }
    // Turns the callback into a plain return value by running the event loop for up to 5 seconds.
    // The clip file is never created, since the scripted runtime only records its path.
    std::optional<QString> transcribe(qint64 ms)
    {
        bool done = false;
        std::optional<QString> out;
        speech->transcribe({dir.filePath(QStringLiteral("ptt-A.m4a")), ms, QStringLiteral("SoCal"), {}},
                           [&](std::optional<QString> t) {
                               out = t;
                               done = true;
                           });
        // A timeout gives a text rather than nullopt, so a test expecting nullopt cannot pass
        // merely because no callback came.
        if (!QTest::qWaitFor([&] { return done; }, 5000))
            return QStringLiteral("no answer");
        return out;
    }
};
} // namespace

class TestWhisperSpeech : public QObject
{
    Q_OBJECT
private slots:
    void clean_data()
    {
        QTest::addColumn<QString>("heard");
        QTest::addColumn<QString>("kept");
        // Stock phrases are dropped whatever their case, and only when they are the whole text, as
        // the next row shows.
        for (const char *stock : {"Thank you.", "thanks for watching", "You", "Bye.", "okay", "No.", "yes", "...",
                                  "air traffic control tower", "AIR TRAFFIC CONTROL", "Active aircraft: 12"})
            QTest::newRow(stock) << QString::fromUtf8(stock) << QString();
        QTest::newRow("controller stays") << "Air traffic controller" << "Air traffic controller";
        QTest::newRow("filler") << "Um, hmm..." << QString();
        QTest::newRow("mhm") << "Mhm." << QString();
        // Filler is dropped only when nothing else was said; before real words it is kept as
        // heard.
        QTest::newRow("filler before words") << "Um, climb and maintain 5000" << "Um, climb and maintain 5000";
        QTest::newRow("only a tag") << "[BLANK_AUDIO]" << QString();
        QTest::newRow("only parentheses") << "(static)" << QString();
        QTest::newRow("tag before words") << "(wind noise) United 5 heavy" << "United 5 heavy";
        QTest::newRow("asterisks and spaces") << "*cough*  turn\tleft " << "turn left";
        // A separator between digits is removed along with any space after it, so 1-3000 and 1,
        // 3000 both become 13000.
        QTest::newRow("hyphen thousands") << "descend and maintain 1-3000" << "descend and maintain 13000";
        QTest::newRow("comma thousands") << "1, 3000" << "13000";
        QTest::newRow("slash thousands") << "12/5000" << "125000";
        // A spelling word is split off when glued to a lower-case word or a digit, but BRAVO5 and
        // Alphabet below must stay whole.
        QTest::newRow("spelled after word") << "runwayAlpha" << "runway Alpha";
        QTest::newRow("x-ray after digit") << "5X-ray" << "5 X-ray";
        QTest::newRow("upper case word") << "ALPHA" << "ALPHA";
        QTest::newRow("longer word") << "Alphabet" << "Alphabet";
        QTest::newRow("capitals before digit") << "BRAVO5" << "BRAVO5";
    }
    void clean()
    {
        QFETCH(QString, heard);
        QFETCH(QString, kept);
        QCOMPARE(WhisperSpeech::clean(heard), kept);
    }

    void duration_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<bool>("transcribed");
        // The limit is inclusive: 600 ms is the shortest clip accepted.
        QTest::newRow("599 ms") << qint64(599) << false;
        QTest::newRow("600 ms") << qint64(600) << true;
    }
    void duration()
    {
        QFETCH(qint64, ms);
        QFETCH(bool, transcribed);
        QCOMPARE(WhisperSpeech::longEnough(ms), transcribed);
    }

    void promptTokens()
    {
        QString seen;
        // 300 text tokens with special ones among them.
        const auto encode = [&](const QString &text) {
            // Kept to show that a space is put before the prompt ahead of encoding.
            seen = text;
            QList<int> ids;
            for (int i = 0; i < 300; ++i) {
                ids.append(i);
                // Adds a special id after 0, 50, 100 and so on, six in total.
                if (i % 50 == 0)
                    ids.append(50257 + i);
            }
            return ids;
        };
        const QList<int> tokens = WhisperSpeech::promptTokens(QStringLiteral("SoCal Approach."), encode, 50257);
        QCOMPARE(seen, QStringLiteral(" SoCal Approach."));
        // Special ids must go before the cut to 220. Cutting first would keep five of them among
        // the 220 and leave only 215 text tokens.
        QCOMPARE(tokens.size(), 220);
        QCOMPARE(tokens.first(), 0);
        QCOMPARE(tokens.last(), 219);
    }

    // Downloaded, loaded once, primed with the prompt, cleaned; short clips never decoded.
    void transcribesThroughTheRuntime()
    {
        Rig r;
        r.speech->warmUp();
        QTRY_VERIFY(r.speech->model().state().is(OnDeviceModel::State::Kind::ready));
        QCOMPARE(r.transcribe(599), std::nullopt);
        // The first clip after the download waits for the load.
        QCOMPARE(r.transcribe(600), QStringLiteral("United 5 heavy"));
        // Two clips were sent but one was decoded, so the 599 ms clip never reached the runtime.
        QCOMPARE(r.told.transcribes, 1);
        QCOMPARE(r.told.creates, 1);
        QCOMPARE(r.told.path, r.dir.filePath(QStringLiteral("ptt-A.m4a")));
        QCOMPARE(r.told.promptTokens, (QList<int>{6, 7})); // " SoCal", the special id dropped
        QCOMPARE(r.transcribe(2000), QStringLiteral("United 5 heavy"));
        // The second accepted clip reuses the loaded runtime.
        QCOMPARE(r.told.creates, 1);
    }

    void failuresAreEmpty_data()
    {
        QTest::addColumn<QStringList>("results");
        QTest::addColumn<bool>("fail");
        QTest::newRow("decoder failed") << QStringList{QStringLiteral("x")} << true;
        QTest::newRow("cleans to nothing") << QStringList{QStringLiteral("Thank you.")} << false;
    }
    void failuresAreEmpty()
    {
        QFETCH(QStringList, results);
        QFETCH(bool, fail);
        Rig r;
        r.told.results = results;
        r.told.failTranscribe = fail;
        r.speech->warmUp();
        QTRY_VERIFY(r.speech->model().state().is(OnDeviceModel::State::Kind::ready));
        QCOMPARE(r.transcribe(1000), std::nullopt);
        // Proves the empty answer came after decoding, not from a length or readiness check that
        // skipped it.
        QCOMPARE(r.told.transcribes, 1);
    }

    // No runtime on this computer: the download fails at once, saying so, and nothing is heard.
    void noRuntimeHere()
    {
        Rig r(false);
        r.speech->warmUp();
        QTRY_COMPARE(r.speech->model().state(), OnDeviceModel::State::failed(NoWhisperRuntime::message()));
        QCOMPARE(r.transcribe(1000), std::nullopt);
        QVERIFY(!r.speech->loaded());
        QCOMPARE(r.speech->name(), QStringLiteral("whisper-base.en"));
    }
};

} // namespace tst_whisperspeech

// Supplies the application object whose event loop the waits above depend on.
QTEST_MAIN(tst_whisperspeech::TestWhisperSpeech)
#include "tst_whisperspeech.moc"
