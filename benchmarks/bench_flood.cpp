// A peer that floods 20,000-aircraft snapshots as fast as the app reads them, through a real
// WebSocket, the real core and the session: how late the main thread answers a 20 ms timer
// (worst, after the first 5 s) and the peak memory of the process. Aims: a main thread that
// answers within 1.5 s at every moment, and at most 600 MiB.

#include "common/TestPaths.h"
#include "engine/AppSettings.h"
#include "engine/EngineSession.h"
#include "engine/JSCoreHost.h"
#include "engine/ScheduleLibrary.h"
#include "engine/SettingsStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <atomic>
#include <memory>

namespace {

// Lives on its own thread: every connection gets snapshot frames while less than 8 MiB waits
// to be written to it.
class FloodPeer : public QObject
{
public:
    explicit FloodPeer(QByteArray frame)
        : m_frame(std::move(frame))
    {
    }

    void listen()
    {
        m_server = new QWebSocketServer(QStringLiteral("flood"), QWebSocketServer::NonSecureMode, this);
        m_server->listen(QHostAddress::LocalHost, 0);
        port = m_server->serverPort();
        QObject::connect(m_server, &QWebSocketServer::newConnection, this, [this] {
            QWebSocket *peer = m_server->nextPendingConnection();
            const auto topUp = [this, peer] {
                while (peer->state() == QAbstractSocket::ConnectedState && peer->bytesToWrite() < 8 * 1024 * 1024) {
                    peer->sendBinaryMessage(m_frame);
                    ++sent;
                }
            };
            QObject::connect(peer, &QWebSocket::bytesWritten, this, topUp);
            topUp();
        });
    }

    std::atomic<quint16> port = 0;
    std::atomic<qint64> sent = 0;

private:
    QByteArray m_frame;
    QWebSocketServer *m_server = nullptr;
};

// A radar picture of `count` aircraft with the fields a scope draws, about 250 bytes each: the
// 20,000-aircraft message stays under the connection's 16 MiB message bound.
QByteArray floodSnapshot(int count)
{
    QByteArray json = R"({"snapshot":{"worldTimeSec":3600.25,"aircraft":[)";
    for (int i = 0; i < count; ++i) {
        const QByteArray n = QByteArray::number(i);
        json += (i ? "," : "") + QByteArray(R"({"id":"ac-)") + n + R"(","callsign":"AAL)" + n
            + R"(","type":"B738","lat":)" + QByteArray::number(33.9 + i * 1e-4) + R"(,"lon":)"
            + QByteArray::number(-118.4 - i * 1e-4) + R"(,"altFt":)" + QByteArray::number(3000 + i % 30000)
            + R"(,"hdgDeg":250.5,"iasKts":250,"vsFpm":-1500,"origin":"KSFO","destination":"KLAX","squawk":)"
            + QByteArray::number(1000 + i % 6000)
            + R"(,"ownerSectorId":"SCT_LAXF","phase":"descent","flightRules":"IFR"})";
    }
    return json + "]}}";
}

qint64 peakRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_SnapshotFloodMainThread(benchmark::State &state)
{
    const int aircraft = int(state.range(0));
    QLoggingCategory::setFilterRules(QStringLiteral("quillfield.*.warning=false"));
    QByteArray json = floodSnapshot(aircraft);
    const QByteArray frame = QByteArray(1, '\x01') + json;
    json.clear();

    for (auto _ : state) {
        QThread peerThread;
        auto *peer = new FloodPeer(frame);
        peer->moveToThread(&peerThread);
        QObject::connect(&peerThread, &QThread::finished, peer, &QObject::deleteLater);
        peerThread.start();
        QMetaObject::invokeMethod(peer, [peer] { peer->listen(); }, Qt::BlockingQueuedConnection);

        QTemporaryDir dir;
        SettingsStore store(dir.filePath(QStringLiteral("settings.json")));
        AppSettings appSettings(store);
        ScheduleLibrary schedules;
        store.setValue(QStringLiteral("engineURL"), QStringLiteral("ws://127.0.0.1:%1").arg(peer->port.load()));
        JSCoreHost core(qfBinDir() + QStringLiteral("/atc-core.js"));
        SessionParts parts;
        parts.store = &store;
        parts.appSettings = &appSettings;
        parts.schedules = &schedules;
        auto session = std::make_unique<EngineSession>(core, parts);
        qint64 applied = 0;
        QObject::connect(session.get(), &EngineSession::serverMessageHandled, session.get(), [&applied] { ++applied; });

        // The main thread's answer to a 20 ms timer: how late it came, at worst.
        constexpr int periodMs = 20;
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        qint64 worstLateMs = 0;
        QTimer ping;
        ping.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ping, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            if (now > 5000)
                worstLateMs = std::max(worstLateMs, now - last - periodMs);
            last = now;
        });
        ping.start(periodMs);

        session->connectOnline();
        QEventLoop loop;
        QTimer::singleShot(25'000, &loop, &QEventLoop::quit);
        loop.exec();
        ping.stop();

        state.counters["worstLateMs"] = double(worstLateMs);
        state.counters["peakRssMiB"] = double(peakRssKiB()) / 1024.0;
        state.counters["framesSent"] = double(peer->sent.load());
        state.counters["snapshotsApplied"] = double(applied);
        state.counters["frameMiB"] = double(frame.size()) / (1024.0 * 1024.0);

        session.reset();
        peerThread.quit();
        peerThread.wait();
    }
}
BENCHMARK(BM_SnapshotFloodMainThread)->Arg(20'000)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
