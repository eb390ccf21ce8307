// The Hold to Talk clip: AAC in ".m4a", complete when it reports, about as long as what was
// captured.
#include "voice/ClipWriter.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

extern "C" {
#include <libavformat/avformat.h>
}

#include <cmath>
#include <vector>

Q_DECLARE_METATYPE(ClipWriter::Settings)

namespace {
// Seconds of audio in the file and its codec, as a reader sees them.
struct Probe
{
    double seconds = -1;
    AVCodecID codec = AV_CODEC_ID_NONE;
    int channels = 0;
    int rate = 0;
};
Probe probe(const QString &path)
{
    Probe p;
    AVFormatContext *f = nullptr;
    if (avformat_open_input(&f, path.toLocal8Bit().constData(), nullptr, nullptr) < 0)
        return p;
    if (avformat_find_stream_info(f, nullptr) >= 0 && f->nb_streams == 1) {
        const AVStream *s = f->streams[0];
        p.codec = s->codecpar->codec_id;
        p.channels = s->codecpar->ch_layout.nb_channels;
        p.rate = s->codecpar->sample_rate;
        p.seconds = s->duration > 0 ? double(s->duration) * av_q2d(s->time_base) : double(f->duration) / AV_TIME_BASE;
    }
    avformat_close_input(&f);
    return p;
}
} // namespace

class TestClipWriter : public QObject
{
    Q_OBJECT
private slots:
    void candidates_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<QList<ClipWriter::Settings>>("tried");
        QTest::newRow("mono: 32 kbit/s first")
            << 1 << QList<ClipWriter::Settings>{{44100, 1, 32000}, {44100, 1, std::nullopt}};
        QTest::newRow("stereo: plain only") << 2 << QList<ClipWriter::Settings>{{44100, 2, std::nullopt}};
    }
    void candidates()
    {
        QFETCH(int, channels);
        QFETCH(QList<ClipWriter::Settings>, tried);
        QCOMPARE(ClipWriter::candidates(44100, channels), tried);
    }

    void decodesToTheCapturedLength_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<bool>("refuseFirst");
        QTest::newRow("mono 48 kHz") << 48000 << 1 << 2.0 << false;
        QTest::newRow("mono, 32 kbit/s refused") << 44100 << 1 << 1.3 << true;
        QTest::newRow("stereo 44.1 kHz, not a whole frame") << 44100 << 2 << 0.51 << false;
    }
    void decodesToTheCapturedLength()
    {
        QFETCH(int, rate);
        QFETCH(int, channels);
        QFETCH(double, seconds);
        QFETCH(bool, refuseFirst);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ptt-X.m4a"));
        auto clip = ClipWriter::open(path, rate, channels, [&](const ClipWriter::Settings &s) {
            return refuseFirst && s.bitRate.has_value();
        });
        QVERIFY(clip);
        QCOMPARE(clip->settings().bitRate, refuseFirst || channels > 1 ? std::nullopt : std::optional<int>(32000));
        const int frames = int(rate * seconds);
        std::vector<float> block(1024 * size_t(channels));
        for (int at = 0; at < frames; at += 1024) {
            const int n = std::min(1024, frames - at);
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < channels; ++c)
                    block[size_t(i * channels + c)] = 0.3f * float(std::sin(2 * M_PI * 440 * (at + i) / rate));
            clip->append(block.data(), n);
        }
        QObject context;
        std::optional<bool> ok;
        clip->finish(&context, [&](bool b) { ok = b; });
        QTRY_VERIFY(ok.has_value());
        QVERIFY(*ok);
        const Probe p = probe(path);
        QCOMPARE(p.codec, AV_CODEC_ID_AAC);
        QCOMPARE(p.channels, channels);
        QCOMPARE(p.rate, rate);
        QVERIFY2(std::abs(p.seconds - seconds) < 0.05, qPrintable(QString::number(p.seconds)));
        clip.reset(); // a finished clip stays for whoever reads it next
        QVERIFY(QFileInfo::exists(path));
    }

    void everySettingRefused()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ptt-Y.m4a"));
        QTest::ignoreMessage(QtWarningMsg, "Hold to Talk clip settings refused: refused");
        QTest::ignoreMessage(QtWarningMsg, "Hold to Talk clip settings refused: refused");
        QVERIFY(!ClipWriter::open(path, 16000, 1, [](const ClipWriter::Settings &) { return true; }));
        QVERIFY(!QFileInfo::exists(path));
    }

    void discardDeletes()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ptt-Z.m4a"));
        auto clip = ClipWriter::open(path, 16000, 1);
        QVERIFY(clip && QFileInfo::exists(path));
        std::vector<float> block(1024, 0.1f);
        clip->append(block.data(), 1024);
        clip->discard();
        QVERIFY(!QFileInfo::exists(path));
    }
};

QTEST_MAIN(TestClipWriter)
#include "tst_clipwriter.moc"
