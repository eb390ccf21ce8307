#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

class SampleRing;
struct ClipEncoder;

// One attempt's clip: AAC in an MPEG-4 (".m4a") file, written from the captured blocks. The
// capture thread only hands samples on; encoding runs on a thread of the writer's own. The
// file is complete (trailer written) when finish() reports.
class ClipWriter
{
public:
    struct Settings
    {
        int sampleRate = 0;
        int channels = 0;
        std::optional<int> bitRate;
        bool operator==(const Settings &) const = default;
    };
    // What is tried, in order: mono first at 32000 bit/s, then at the encoder's own rate.
    static QList<Settings> candidates(int sampleRate, int channels);

    // The first candidate the encoder takes, or nothing (every refusal logged). `refuse`
    // lets a test turn candidates down.
    static std::shared_ptr<ClipWriter> open(const QString &path, int sampleRate, int channels,
                                            const std::function<bool(const Settings &)> &refuse = {});
    ~ClipWriter();

    QString path() const { return m_path; }
    Settings settings() const { return m_settings; }

    // Capture thread: interleaved frames. Never blocks or allocates.
    void append(const float *interleaved, int frames);
    // Encodes what is left and writes the trailer; `done(ok)` runs on `context`'s thread.
    void finish(QObject *context, std::function<void(bool ok)> done);
    // Stops without finishing and deletes the file.
    void discard();

private:
    ClipWriter() = default;
    void run();

    QString m_path;
    Settings m_settings;
    std::unique_ptr<ClipEncoder> m_encoder;
    std::unique_ptr<SampleRing> m_ring;
    std::thread m_thread;
    std::atomic<bool> m_ending{false};
    std::atomic<bool> m_discarded{false};
    std::atomic<bool> m_ok{true};
    std::function<void(bool)> m_done;
};
