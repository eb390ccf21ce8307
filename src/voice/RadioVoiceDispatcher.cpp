/*
 * Carries a transmission from the waiting queue to the audio chain through a series of callbacks:
 * say() queues it, pump() takes one line, speak() gets its spoken form, tryEngine() walks the
 * engines, and lineOver() frees the turn and pumps again. m_speaking keeps it to one line at a
 * time. A line carries the value m_generation had when it started, so callbacks arriving after a
 * flush or key press find a mismatch and stop. They hold a QPointer because they may outlive the
 * dispatcher.
 */
#include "voice/RadioVoiceDispatcher.h"

#include "voice/KokoroVoice.h"
#include "voice/OnDeviceRuntimes.h"

#include "engine/AppSettings.h"
#include "engine/CoreRuntime.h"
#include "voice/AppleVoice.h"
#include "voice/HostedVoice.h"
#include "voice/RadioAudio.h"

#include <QPointer>

RadioVoiceDispatcher::RadioVoiceDispatcher(CoreRuntime &core, RadioAudio &audio, AppSettings &settings,
                                           Engines engines, QObject *parent)
    : RadioVoice(core, parent)
    , m_audio(audio)
    , m_settings(settings)
    , m_engines(std::move(engines))
{
}

RadioVoiceDispatcher::~RadioVoiceDispatcher() = default;

namespace {
// The process's one on-device voice, lent to a session's dispatcher.
class LentVoice final : public RadioVoiceEngine
{
public:
    explicit LentVoice(RadioVoiceEngine &engine)
        : m_engine(engine)
    {
    }
    QString name() const override { return m_engine.name(); }
    void voice(const VoiceLine &line, Done done) override { m_engine.voice(line, std::move(done)); }
    void stopNow() override { m_engine.stopNow(); }

private:
    // Not owned: deleting the wrapper leaves the engine alone, so the engine must outlive the
    // dispatcher holding it.
    RadioVoiceEngine &m_engine;
};
} // namespace

RadioVoiceDispatcher *RadioVoiceDispatcher::create(CoreRuntime &core)
{
    Engines e;
    e.hosted = std::make_unique<HostedVoice>();
    e.apple = std::make_unique<AppleVoice>();
    // The neural voices only where their runtime is installed.
    if (KokoroVoice *kokoro = OnDeviceRuntimes::radioVoice())
        e.onDevice = std::make_unique<LentVoice>(*kokoro);
    // Made without a parent, so deleting it is up to the caller.
    return new RadioVoiceDispatcher(core, RadioAudio::shared(), AppSettings::shared(), std::move(e));
}

// Waiting lines only: pump() has already removed the one being spoken.
QStringList RadioVoiceDispatcher::queuedTexts() const
{
    QStringList out;
    for (const Line &l : m_queue)
        out.append(l.text);
    return out;
}

// Hosted first, then on-device, then the system voice, leaving out those that are null. The
// pointers stay owned by m_engines.
QList<RadioVoiceEngine *> RadioVoiceDispatcher::engines() const
{
    QList<RadioVoiceEngine *> out;
    for (RadioVoiceEngine *e : {m_engines.hosted.get(), m_engines.onDevice.get(), m_engines.apple.get()})
        if (e)
            out.append(e);
    return out;
}

void RadioVoiceDispatcher::say(const Transmission &t)
{
    if (!enabled() || t.text.isEmpty())
        return;
    // At most the 3 newest earlier lines stay waiting beside the new one.
    while (qsizetype(m_queue.size()) > waitingLimit)
        m_queue.pop_front();
    // The seed picks whose voice this is: the callsign for a pilot, the sector for anyone else. It
    // is also the key of m_pinned.
    const bool pilot = t.speaker == QLatin1String("pilot");
    m_queue.push_back({t.text, t.speaker, pilot ? t.callsign : t.sectorId});
    pump();
}

void RadioVoiceDispatcher::pump()
{
    if (m_speaking || keyed() || m_queue.empty())
        return;
    // A copy, since pop_front() destroys the queued element.
    const Line line = m_queue.front();
    m_queue.pop_front();
    setSpeaking(true);
    speak(line, m_generation);
}

void RadioVoiceDispatcher::flush()
{
    // Advanced before the players stop, so an ending reported from stopPlayers() is already stale
    // and can't start a line. Engines aren't told to stop here; what they still deliver isn't
    // played, though it may pin its seed.
    ++m_generation;
    m_queue.clear();
    m_audio.stopPlayers();
    setSpeaking(false);
}

void RadioVoiceDispatcher::setKeyed(bool keyed)
{
    setKeyedFlag(keyed);
    if (!keyed) {
        pump();
        return;
    }
    // The interrupted line is lost, as pump() took it off the queue, but the waiting ones stay and
    // resume on release. An engine that answers with nothing when stopped finds the key down and
    // doesn't pass the line to the next engine.
    ++m_generation;
    m_audio.stopPlayers();
    for (RadioVoiceEngine *e : engines())
        e->stopNow();
    setSpeaking(false);
}

void RadioVoiceDispatcher::speak(const Line &line, quint64 generation)
{
    const QPointer<RadioVoiceDispatcher> self(this);
    core().callAsync(QStringLiteral("spokenText"), {line.text}, this, [self, line, generation](CoreAnswer answer) {
        if (!self)
            return;
        if (generation != self->m_generation)
            return; // flushed or keyed meanwhile: the next line has its own turn
        // Without an answer from the core, the line is spoken as written.
        VoiceLine v{line.text, answer ? *answer : line.text, line.speaker, line.seed,
                    VoiceLine::usablePace(self->m_settings.voicePace())};
        auto order = std::make_shared<QList<RadioVoiceEngine *>>(self->engines());
        const QString pin = self->m_pinned.value(line.seed);
        if (!pin.isEmpty()) {
            for (qsizetype i = 0; i < order->size(); ++i) {
                if (order->at(i)->name() == pin) {
                    // move() keeps the others in order: hosted, on-device, apple with on-device
                    // pinned becomes on-device, hosted, apple. A pin whose engine isn't in the
                    // list changes nothing.
                    order->move(i, 0);
                    break;
                }
            }
        }
        self->tryEngine(order, 0, v, generation);
    });
}

void RadioVoiceDispatcher::tryEngine(std::shared_ptr<QList<RadioVoiceEngine *>> order, qsizetype index,
                                     VoiceLine line, quint64 generation)
{
    // No engine produced audio: the line is skipped and the next one gets its turn. With three
    // engines this happens at index 3.
    if (index >= order->size())
        return lineOver(generation);
    RadioVoiceEngine *engine = order->at(index);
    const QPointer<RadioVoiceDispatcher> self(this);
    engine->voice(line, [self, order, index, line, generation, name = engine->name()](std::optional<AudioBuffer> audio) {
        if (!self)
            return;
        // Audio that can't be converted, or converts to no frames, counts as a failure just like
        // no audio, and the next engine is asked.
        std::optional<AudioBuffer> radio = audio ? RadioAudio::convert(*audio) : std::nullopt;
        if (!radio || radio->frames() == 0) {
            if (self->keyed() || generation != self->m_generation)
                return self->lineOver(generation);
            return self->tryEngine(order, index + 1, line, generation);
        }
        // A seed keeps the first engine that voiced it, also when the line isn't played.
        if (name != QLatin1String("apple") && !self->m_pinned.contains(line.seed))
            self->m_pinned.insert(line.seed, name);
        if (self->keyed() || generation != self->m_generation)
            return self->lineOver(generation);
        self->m_audio.playLine(*radio, [self, generation] {
            if (self)
                self->lineOver(generation);
        });
    });
}

void RadioVoiceDispatcher::lineOver(quint64 generation)
{
    // A line from before a flush or key press: the turn was already taken from it.
    if (generation != m_generation)
        return;
    // Must come before pump(), which does nothing while m_speaking is set.
    setSpeaking(false);
    pump();
}

void RadioVoiceDispatcher::setSpeaking(bool on)
{
    if (m_speaking == on)
        return;
    // Set before the signal, so that a slot reading speaking() or calling pump() sees the new
    // state.
    m_speaking = on;
    emit speakingChanged();
}
