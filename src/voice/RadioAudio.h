#pragma once

#include "engine/RadioChain.h"
#include "voice/AudioBuffer.h"
#include "voice/RadioMixer.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

class RadioOutput;

// The one playback chain every radio line is heard through: the voice band-limited to the
// telephone band with a presence lift, softly saturated, over a quiet hiss that runs only
// while a line is on the air. Also the conversions that bring synthesized audio into the
// radio format (44100 Hz mono float). Main thread, except the mix loop.
class RadioAudio final : public QObject, public RadioChain
{
    Q_OBJECT
public:
    // Runs `work` after `delay` on the main thread unless `context` is gone.
    using Schedule = std::function<void(std::chrono::milliseconds delay, QObject *context, std::function<void()> work)>;

    // How long the hiss outlasts a line before `done`.
    static constexpr std::chrono::milliseconds tail{120};

    // `output` is owned; `schedule` defaults to a single-shot timer.
    explicit RadioAudio(std::unique_ptr<RadioOutput> output, Schedule schedule = {}, QObject *parent = nullptr);
    ~RadioAudio() override;

    // The program's chain over the sound card, made on first use.
    static RadioAudio &shared();

    // Starts the output once; a failure prints why and leaves it stopped, so the next line
    // tries again (the same reason is printed only the first time: without a sound card every
    // line would say it). An output that stops on its own is started afresh by the next line.
    void start();
    bool started() const { return m_started; }

    // Plays one radio-format line with its hiss bed; `done` runs when the line is over (or at
    // once when the output can't start).
    void playLine(const AudioBuffer &line, std::function<void()> done);
    // Ends the line and the hiss at once; the line's `done` still follows after the tail.
    void stopPlayers();

    void setVhfEffect(bool on) override { m_mixer.setVhfEffect(on); }
    void setVolume(float volume) override { m_mixer.setVolume(volume); }
    bool vhfEffect() const { return m_mixer.vhfEffect(); }
    float volume() const { return m_mixer.volume(); }
    float hissVolume() const { return m_mixer.hissVolume(); }
    RadioMixer &mixer() { return m_mixer; }
    RadioOutput &output() const { return *m_output; }
    // Where the chain's notices go: standard output unless replaced.
    std::function<void(const QString &line)> print;

    // ---- The conversions ------------------------------------------------------------------
    // `seconds` of uniform noise in the radio format, the same sequence on every call.
    static AudioBuffer makeNoise(double seconds);
    // tanh(x × drive) ÷ (tanh(drive) ÷ level) into a new buffer: full scale comes out at `level`.
    static AudioBuffer vhfSaturate(const AudioBuffer &buffer, float drive, float level);
    // The buffer in the radio format: the same buffer when it already is; nothing when it
    // can't be converted.
    static std::optional<AudioBuffer> convert(const AudioBuffer &buffer);
    // A WAV (or any file libsndfile reads) as a radio-format buffer.
    static std::expected<AudioBuffer, QString> bufferFromFile(const QByteArray &bytes, const QString &extension);
    // Radio-format buffers back to back; nothing for an empty list or no frames.
    static std::optional<AudioBuffer> join(const QList<AudioBuffer> &buffers);

private:
    void lineEnded(quint64 token);
    void outputLost(const QString &reason);

    std::unique_ptr<RadioOutput> m_output;
    Schedule m_schedule;
    RadioMixer m_mixer;
    bool m_started = false;
    std::optional<QString> m_startProblem; // the reason last printed, until a start succeeds
    quint64 m_nextToken = 1;
    QHash<quint64, std::function<void()>> m_pending;
    int m_onAir = 0;
};
