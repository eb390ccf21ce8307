/*
 * Exercises how radio lines are queued, matched to a speech engine and cut off, with scripted
 * engines in place of real synthesis. A line given to say() gets its spoken form from the fake
 * core, is offered to the engines in turn, and the audio one of them returns goes to the offline
 * radio chain, whose mixer shows whether it is playing. The tests step the slow parts by hand:
 * held engines answer on answerOldest(), the output advances on render(), and line endings wait in
 * the held schedule until runAll(). Each test builds its own Rig, so pins, queue and settings
 * don't carry over.
 */
#include "VoiceTestKit.h"

#include "common/FakeCoreRuntime.h"
#include "engine/AppSettings.h"
#include "engine/SettingsStore.h"
#include "voice/OfflineOutput.h"
#include "voice/RadioVoiceDispatcher.h"

#include <QTemporaryDir>
#include <QtTest>

// Lets QTest carry a Transmission in a data column and QFETCH take it out again. The macro has to
// stand at global scope, outside the namespace below.
Q_DECLARE_METATYPE(Transmission)

namespace tst_radiovoicedispatcher {

using namespace voicekit;
using Mode = ScriptedEngine::Mode;

namespace {
Transmission pilot(const QString &callsign, const QString &text)
{
    Transmission t;
    t.callsign = callsign;
    t.sectorId = QStringLiteral("SCT-A");
    t.speaker = QStringLiteral("pilot");
    t.text = text;
    return t;
}

// The callsign is fixed and differs from the sectors passed in, so a seed taken from the wrong
// field shows up in the comparison.
Transmission controller(const QString &sector, const QString &text)
{
    Transmission t;
    t.callsign = QStringLiteral("AAL12");
    t.sectorId = sector;
    t.speaker = QStringLiteral("controller");
    t.text = text;
    return t;
}

// A dispatcher over a fake core, the offline chain and three scripted engines.
struct Rig
{
    // Members are built in this order and destroyed in reverse. The store needs the folder, the
    // settings need the store, the audio needs the schedule and the output, and the dispatcher
    // comes last so that it goes before everything it refers to.
    QTemporaryDir dir;
    SettingsStore store{dir.filePath(QStringLiteral("prefs.json"))};
    AppSettings settings{store};
    FakeCoreRuntime core;
    HeldSchedule schedule;
    // Owned by the audio member through the unique_ptr made on the next line. This raw pointer is
    // kept only so that tests can render, and must not be deleted here.
    OfflineOutput *output = new OfflineOutput;
    RadioAudio audio{std::unique_ptr<RadioOutput>(output), schedule.function()};
    ScriptedEngine *hosted;
    ScriptedEngine *onDevice;
    ScriptedEngine *apple;
    std::unique_ptr<RadioVoiceDispatcher> voice;

    // By default the hosted and on-device engines give nothing, so a line falls through to the
    // apple engine, which answers with audio. Tests change the modes to steer a line elsewhere.
    explicit Rig(Mode onDeviceMode = Mode::nothing, Mode appleMode = Mode::audio)
    {
        core.synchronous = true;
        RadioVoiceDispatcher::Engines e;
        e.hosted = std::make_unique<ScriptedEngine>(QStringLiteral("hosted"), Mode::nothing);
        e.onDevice = std::make_unique<ScriptedEngine>(QStringLiteral("kokoro"), onDeviceMode);
        e.apple = std::make_unique<ScriptedEngine>(QStringLiteral("apple"), appleMode);
        // The raw pointers have to be taken before the engines are moved into the dispatcher,
        // which owns them from then on.
        hosted = static_cast<ScriptedEngine *>(e.hosted.get());
        onDevice = static_cast<ScriptedEngine *>(e.onDevice.get());
        apple = static_cast<ScriptedEngine *>(e.apple.get());
        voice = std::make_unique<RadioVoiceDispatcher>(core, audio, settings, std::move(e));
        voice->useStore(store);
    }
    // The cast is there because this method is const, which makes the audio member const too,
    // while the mixer is reached through a non-const object.
    bool playing() const { return !const_cast<RadioAudio &>(audio).mixer().voiceIdle(); }
    // Plays out whatever is on the air and runs the tail.
    void playOut()
    {
        // The order matters: rendering uses up the samples, processing events delivers what was
        // posted meanwhile, and only then is the held work run, which lets the line's turn end and
        // the next one start.
        output->render(44100);
        QCoreApplication::processEvents();
        schedule.runAll();
    }
};
} // namespace

class TestRadioVoiceDispatcher : public QObject
{
    Q_OBJECT
private slots:
    void nothingQueuedWhenOffOrEmpty()
    {
        // The apple engine holds its lines, so a line wrongly accepted would stay unfinished and
        // speaking() would still be true when checked.
        Rig r(Mode::nothing, Mode::hold);
        r.voice->say(pilot(QStringLiteral("AAL1"), QString()));
        QVERIFY(!r.voice->speaking());
        r.voice->setEnabled(false);
        QCOMPARE(r.store.value(QStringLiteral("radioVoice")), QVariant(false));
        r.voice->say(pilot(QStringLiteral("AAL1"), QStringLiteral("hello")));
        QVERIFY(!r.voice->speaking());
        QVERIFY(r.apple->lines.isEmpty());
    }

    // While a line plays B…F arrive: the oldest waiting lines give way.
    void burstKeepsTheNewest()
    {
        Rig r(Mode::nothing, Mode::hold);
        r.voice->say(pilot(QStringLiteral("AAL1"), QStringLiteral("A")));
        QVERIFY(r.voice->speaking());
        for (const char *t : {"B", "C", "D", "E"})
            r.voice->say(pilot(QStringLiteral("AAL1"), QString::fromLatin1(t)));
        // A has already left the queue for the engine, so four lines wait behind it. F would make
        // five, and B is dropped to keep four.
        QCOMPARE(r.voice->queuedTexts(), QStringList({"B", "C", "D", "E"}));
        r.voice->say(pilot(QStringLiteral("AAL1"), QStringLiteral("F")));
        QCOMPARE(r.voice->queuedTexts(), QStringList({"C", "D", "E", "F"}));
    }

    void seedsAndSpokenForm_data()
    {
        QTest::addColumn<Transmission>("transmission");
        QTest::addColumn<QString>("seed");
        QTest::newRow("pilot: callsign") << pilot(QStringLiteral("UAL9"), QStringLiteral("x")) << "UAL9";
        QTest::newRow("controller: sector") << controller(QStringLiteral("LAX-TWR"), QStringLiteral("x")) << "LAX-TWR";
    }
    void seedsAndSpokenForm()
    {
        // The fake core has no answer set for spokenText, so the engine gets the transmission's
        // own text, though the core is still asked once.
        QFETCH(Transmission, transmission);
        QFETCH(QString, seed);
        Rig r;
        r.voice->say(transmission);
        QCOMPARE(r.apple->lines.size(), 1);
        QCOMPARE(r.apple->lines.first().seed, seed);
        QCOMPARE(r.apple->lines.first().speaker, transmission.speaker);
        QCOMPARE(r.apple->lines.first().spoken, transmission.text); // the core said nothing
        QCOMPARE(r.core.count(QStringLiteral("spokenText")), 1);
    }
    void spokenFormFromTheCoreAndPace()
    {
        Rig r;
        r.core.answer(QStringLiteral("spokenText"), QStringLiteral("american one two"));
        // A pace that is not a number must not reach an engine: the line goes out at 1.0 instead.
        r.settings.setVoicePace(std::numeric_limits<double>::quiet_NaN());
        r.voice->say(pilot(QStringLiteral("AAL12"), QStringLiteral("AAL12 roger")));
        QCOMPARE(r.apple->lines.first().spoken, QStringLiteral("american one two"));
        QCOMPARE(r.apple->lines.first().text, QStringLiteral("AAL12 roger"));
        QCOMPARE(r.apple->lines.first().pace, 1.0);
        QVERIFY(r.playing());
    }

    void orderAndPins()
    {
        Rig r(Mode::nothing);
        // Two engines return nothing, so one line is counted once at each of the three. The tail
        // must then be played out, or the next line would wait in the queue instead of being
        // offered.
        r.voice->say(pilot(QStringLiteral("AAL1"), QStringLiteral("one")));
        // hosted, on-device, system voice, in that order; the system voice is never pinned
        QCOMPARE(r.hosted->lines.size(), 1);
        QCOMPARE(r.onDevice->lines.size(), 1);
        QCOMPARE(r.apple->lines.size(), 1);
        QVERIFY(r.voice->pinned().isEmpty());
        r.playOut();

        r.onDevice->mode = Mode::audio;
        // The hosted engine gives nothing again and the on-device one now answers, so the apple
        // count stays at 1 and the callsign is tied to "kokoro".
        r.voice->say(pilot(QStringLiteral("AAL1"), QStringLiteral("two")));
        QCOMPARE(r.voice->pinned().value(QStringLiteral("AAL1")), QStringLiteral("kokoro"));
        QCOMPARE(r.apple->lines.size(), 1);
        r.playOut();

        // Pinned: tried first, before hosted; a pin is never replaced.
        r.onDevice->mode = Mode::nothing;
        r.voice->say(pilot(QStringLiteral("AAL1"), QStringLiteral("three")));
        QCOMPARE(r.onDevice->lines.size(), 3);
        QCOMPARE(r.hosted->lines.size(), 3);
        QCOMPARE(r.apple->lines.size(), 2);
        QCOMPARE(r.voice->pinned().value(QStringLiteral("AAL1")), QStringLiteral("kokoro"));
    }

    // Audio that arrives while the key is held isn't played, but the seed keeps its engine.
    void keyedDropStillPins()
    {
        Rig r(Mode::hold);
        r.voice->say(pilot(QStringLiteral("DAL5"), QStringLiteral("one")));
        r.voice->setKeyed(true);
        QVERIFY(!r.voice->speaking());
        // The key press reaches engines still at work: one on-device request is pending here, and
        // the stops of these two engines add up to two.
        QCOMPARE(r.apple->stops + r.onDevice->stops, 2);
        r.onDevice->answerOldest();
        QCOMPARE(r.voice->pinned().value(QStringLiteral("DAL5")), QStringLiteral("kokoro"));
        QVERIFY(!r.playing());
    }

    // A line still being synthesized when the queue is flushed, the voices are switched off or
    // the key goes down plays nothing when its audio arrives, and its ending doesn't end the
    // next line's turn.
    void staleLineNeitherPlaysNorEndsTheNext_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("flush") << "flush";
        QTest::newRow("voices off") << "off";
        QTest::newRow("key press") << "key";
    }
    void staleLineNeitherPlaysNorEndsTheNext()
    {
        QFETCH(QString, how);
        Rig r(Mode::nothing, Mode::hold);
        r.voice->say(pilot(QStringLiteral("AAL1"), QStringLiteral("old")));
        if (how == QLatin1String("flush"))
            r.voice->flush();
        else if (how == QLatin1String("off"))
            r.voice->setEnabled(false);
        else
            r.voice->setKeyed(true);
        // Voices must be on again before the new line, since say() drops lines while they are off.
        // The key is released for a similar reason: lines said while it is held only wait.
        if (how == QLatin1String("off"))
            r.voice->setEnabled(true);
        if (how == QLatin1String("key"))
            r.voice->setKeyed(false);
        r.voice->say(pilot(QStringLiteral("AAL2"), QStringLiteral("new")));
        QVERIFY(r.voice->speaking());
        // Both requests are now pending at the engine, the old one first, so the answer below
        // belongs to a line that has lost its turn.
        QCOMPARE(r.apple->held.size(), 2);

        r.apple->answerOldest(); // the old line's audio
        QVERIFY(!r.playing());
        QVERIFY(r.voice->speaking());
        r.voice->say(pilot(QStringLiteral("AAL3"), QStringLiteral("waiting")));
        QCOMPARE(r.apple->held.size(), 1); // the next line didn't start over the current one

        r.apple->answerOldest();
        QVERIFY(r.playing());
    }

    // A line stopped mid-play: its late ending doesn't clear the turn of the line after it.
    void stoppedLineLateEndingChangesNothing()
    {
        Rig r(Mode::nothing, Mode::audio);
        r.voice->say(pilot(QStringLiteral("AAL1"), QStringLiteral("first")));
        QVERIFY(r.playing());
        r.voice->flush();
        QCOMPARE(r.schedule.items.size(), 1); // the stopped line's ending, after the tail
        // Holding the second line in synthesis keeps it unfinished while the first line's ending
        // runs. If that ending cleared the turn, the third line would go to the engine and held
        // would be 2, not 1.
        r.apple->mode = Mode::hold;
        r.voice->say(pilot(QStringLiteral("AAL2"), QStringLiteral("second")));
        QVERIFY(r.voice->speaking());
        r.schedule.runAll();
        QVERIFY(r.voice->speaking());
        r.voice->say(pilot(QStringLiteral("AAL3"), QStringLiteral("third")));
        QCOMPARE(r.apple->held.size(), 1);
    }

    void keyPressStopsReleaseResumes()
    {
        Rig r;
        r.voice->say(pilot(QStringLiteral("AAL1"), QStringLiteral("first")));
        QVERIFY(r.playing());
        // Pressing the key silences the speech and the hiss at once, with no rendering or
        // scheduled work needed in between.
        r.voice->setKeyed(true);
        QVERIFY(!r.playing());
        QVERIFY(!r.audio.mixer().hissOn());
        r.voice->say(pilot(QStringLiteral("AAL1"), QStringLiteral("second")));
        QCOMPARE(r.voice->queuedTexts(), QStringList({"second"}));
        r.voice->setKeyed(false);
        QVERIFY(r.playing());
        QCOMPARE(r.apple->lines.size(), 2); // the cut-off line isn't said again
        QCOMPARE(r.apple->lines.last().text, QStringLiteral("second"));
    }

    void allEnginesFailDropsTheLine()
    {
        Rig r(Mode::nothing, Mode::nothing);
        // With no engine able to speak, the turn is given up within say() itself. Otherwise the
        // second line would queue behind a line that never ends.
        r.voice->say(pilot(QStringLiteral("AAL1"), QStringLiteral("first")));
        QVERIFY(!r.voice->speaking());
        r.apple->mode = Mode::audio;
        r.voice->say(pilot(QStringLiteral("AAL1"), QStringLiteral("second")));
        QVERIFY(r.playing());
    }
};

} // namespace tst_radiovoicedispatcher

// A core application without a GUI is enough here: the tests need only event processing, not a
// window or an audio device.
QTEST_GUILESS_MAIN(tst_radiovoicedispatcher::TestRadioVoiceDispatcher)
#include "tst_radiovoicedispatcher.moc"
