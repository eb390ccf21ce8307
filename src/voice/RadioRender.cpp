/*
 * Plays a line through the radio chain without a device and hands back the samples that came out.
 * render() puts an offline output behind a RadioAudio and does the pulling itself, so the loop
 * sets the pace and no clock does. speak() turns the asynchronous synthesizer into a blocking
 * call, and its result is in the format render() takes. longestGap() then measures silence in such
 * samples.
 */
#include "voice/RadioRender.h"

#include "voice/EspeakSynth.h"
#include "voice/OfflineOutput.h"
#include "voice/RadioAudio.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <cmath>

namespace RadioRender {

std::vector<float> render(const AudioBuffer &line, const Options &options)
{
    auto *output = new OfflineOutput;
    // The tail runs at once: nothing here waits on the main loop.
    RadioAudio audio(std::unique_ptr<RadioOutput>(output),
                     [](std::chrono::milliseconds, QObject *, std::function<void()> work) { work(); });
    audio.print = {};
    audio.setVhfEffect(options.vhf);
    audio.setVolume(options.volume);
    bool done = false;
    audio.playLine(line, [&] { done = true; });
    const qsizetype tail = qsizetype(AudioBuffer::radioRate) * RadioAudio::tail.count() / 1000;
    const qsizetype block = std::max<qsizetype>(1, options.block);
    // The line's end is reported through the event loop; the frames it takes bound the pulls.
    const qsizetype most = line.frames() + tail + 4 * block;
    while (qsizetype(output->rendered.size()) < most) {
        output->render(block);
        if (options.betweenPulls)
            options.betweenPulls();
    }
    // Delivers the calls still queued for `audio` while `done`, which the callback holds by
    // reference, is alive.
    QCoreApplication::sendPostedEvents(&audio, QEvent::MetaCall);
    Q_UNUSED(done);
    // Copied out before `audio`, which owns the output, is destroyed.
    return output->rendered;
}

std::optional<AudioBuffer> speak(const QString &text, const QString &voice)
{
    std::optional<AudioBuffer> out;
    bool answered = false;
    QObject context;
    QEventLoop loop;
    EspeakSynth::instance().synthesize({text, voice, 160, 50}, &context, [&](std::optional<AudioBuffer> b) {
        out = std::move(b);
        answered = true;
        loop.quit();
    });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    // An answer given inside synthesize() has already called quit() on a loop that wasn't running,
    // which does nothing; exec() would then sit out the whole 30 seconds.
    if (!answered)
        loop.exec();
    if (!out)
        return std::nullopt;
    return RadioAudio::convert(*out);
}

qsizetype longestGap(const std::vector<float> &samples, qsizetype from, qsizetype to)
{
    constexpr float quiet = 3.2e-5f; // -90 dBFS
    qsizetype longest = 0, run = 0;
    to = std::min(to, qsizetype(samples.size()));
    // A sample exactly at the threshold ends a run, and an empty range gives 0.
    for (qsizetype i = std::max<qsizetype>(0, from); i < to; ++i) {
        run = std::abs(samples[size_t(i)]) < quiet ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

} // namespace RadioRender
