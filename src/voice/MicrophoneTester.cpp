/*
 * Measures the microphone while a test runs and publishes the level to listeners. The capture's
 * callback works out each block's level and stores it in an atomic; a timer on the tester's own
 * thread copies that value into the level property. The atomic is the one value both sides use
 * during a test.
 */
#include "voice/MicrophoneTester.h"

#include "voice/MicrophoneCapture.h"
#include "voice/Microphones.h"

MicrophoneTester::MicrophoneTester(MakeCapture makeCapture, QObject *parent)
    : QObject(parent)
    , m_makeCapture(std::move(makeCapture))
{
    if (!m_makeCapture)
        m_makeCapture = [] { return std::make_unique<MicrophoneCapture>(Microphones::shared().selectedDevice()); };
    // About 30 updates a second, however often blocks arrive.
    m_publish.setInterval(33);
    connect(&m_publish, &QTimer::timeout, this, &MicrophoneTester::publish);
}

MicrophoneTester::~MicrophoneTester() { stop(); }

void MicrophoneTester::start()
{
    if (m_running)
        return;
    auto capture = m_makeCapture();
    const AudioCapture::Format format = capture ? capture->format() : AudioCapture::Format{};
    if (format.sampleRate <= 0 || format.channels <= 0) {
        m_problem = QStringLiteral("No microphone available.");
        return;
    }
    m_meter->store(0);
    // Sized before the capture starts, because the callback keeps a raw pointer into it. It must
    // not be resized while a capture runs.
    m_mono.assign(AudioCapture::blockFrames, 0.0f);
    // Capture thread: channel 0 measured, the meter moved; nothing allocated.
    const int ch = format.channels;
    float *mono = m_mono.data();
    std::atomic<float> *meter = m_meter.get();
    const auto started = capture->start(
        [ch, mono, meter](const float *x, int frames) {
            // Keeps a longer block from writing past m_mono.
            frames = std::min(frames, AudioCapture::blockFrames);
            // Samples are interleaved, so with two channels this takes x[0], x[2], x[4].
            for (int i = 0; i < frames; ++i)
                mono[i] = x[i * ch];
            meter->store(Microphones::nextMeterLevel(meter->load(), Microphones::inputLevel(mono, frames)));
        },
        {});
    if (!started) {
        m_problem = QStringLiteral("The microphone didn't start: ") + started.error();
        return;
    }
    m_problem.clear();
    // Kept only after a successful start; on failure the local capture is destroyed and the tester
    // stays idle.
    m_capture = std::move(capture);
    m_running = true;
    m_publish.start();
    emit runningChanged();
}

void MicrophoneTester::publish()
{
    if (m_running)
        setLevel(m_meter->load());
}

void MicrophoneTester::stop()
{
    // Stopped first, so that no callback moves the meter while the rest is reset.
    if (m_capture)
        m_capture->stop();
    m_capture.reset();
    m_publish.stop();
    const bool was = m_running;
    m_running = false;
    setLevel(0);
    if (was)
        emit runningChanged();
}

void MicrophoneTester::setLevel(float level)
{
    if (m_level == level)
        return;
    m_level = level;
    emit levelChanged();
}
