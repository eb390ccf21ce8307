#pragma once

// Helpers for the tests of server-message handling and the session lifecycle: an account
// whose token a test sets, a radio voice that records what it was told to say, an X-Plane
// probe with a fixed answer, and a way to apply server JSON and wait for it.

#include "SessionTestKit.h"

#include "engine/Account.h"
#include "engine/LocalServer.h"
#include "engine/RadioVoice.h"
#include "engine/XPlaneProbe.h"

#include <QSignalSpy>
#include <QTest>

class TestAccount : public Account
{
public:
    explicit TestAccount(const QUrl &base) : Account(base, Purpose::online) {}
    void signIn(const QString &token) { setToken(token); }
    int expired = 0;
    void expire() override
    {
        ++expired;
        Account::expire();
    }
};

class RecordingVoice : public RadioVoice
{
public:
    using RadioVoice::RadioVoice;
    QStringList said;
    int flushes = 0;
    void say(const Transmission &t) override { said.append(t.text); }
    void flush() override { ++flushes; }
};

class FixedXPlane : public XPlaneProbe
{
public:
    bool running = false;
    bool isRunning() override { return running; }
};

// A session with recording parts; the pointers stay valid while the session lives.
struct RecordingSession
{
    SessionEnv env;
    TestAccount *account = nullptr;
    RecordingVoice *voice = nullptr;
    FixedXPlane *xplane = nullptr;
    QList<QPointer<FakeSocket>> sockets;
    QList<QUrl> socketUrls;
    std::unique_ptr<EngineSession> session;

    explicit RecordingSession(std::function<void(SessionParts &)> tweak = {})
    {
        SessionParts p = env.parts();
        p.account = [this](const QUrl &url) { return account = new TestAccount(url); };
        p.radioVoice = [this](CoreRuntime &core) { return voice = new RecordingVoice(core); };
        p.xplane = [this] { return xplane = new FixedXPlane; };
        p.socket = [this](const QUrl &url) {
            socketUrls.append(url);
            auto *s = new FakeSocket;
            sockets.append(s);
            return s;
        };
        // By default the local engine is "already running" at a fixed loopback address.
        p.localServer = [this] {
            LocalServer::Options o;
            o.supportDir = env.dir.filePath(QStringLiteral("support"));
            o.overrideUrl = [] { return std::optional<QUrl>(QUrl(QStringLiteral("ws://127.0.0.1:9"))); };
            return new LocalServer(o);
        };
        if (tweak)
            tweak(p);
        session = std::make_unique<EngineSession>(env.core, std::move(p));
    }
    EngineSession *operator->() const { return session.get(); }
    EngineSession &operator*() const { return *session; }

    // Decodes and applies one message; waits for it.
    bool apply(const QString &json)
    {
        QSignalSpy handled(session.get(), &EngineSession::serverMessageHandled);
        session->receiveServerJSON(json);
        return handled.wait(5000);
    }
    // A socket on the local engine whose hello went out: sends reach `socket->sent`.
    FakeSocket *attachSocket(EngineEndpoint endpoint = EngineEndpoint::thisMac)
    {
        session->setEndpoint(endpoint);
        auto *s = new FakeSocket;
        session->setSocket(s);
        session->setHelloSent(true);
        return s;
    }
};

inline QString seatJson(const QStringList &ids, double reliefUntil = 0, const QString &error = {}, bool vfr = true)
{
    QJsonObject seat{{"sectorIds", QJsonArray::fromStringList(ids)},
                     {"reliefUntilSec", reliefUntil},
                     {"error", error},
                     {"vfrTraffic", vfr}};
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"seat", seat}}).toJson(QJsonDocument::Compact));
}

inline QString positionsJson(const QList<std::tuple<QString, QString, QStringList>> &positions)
{
    QJsonArray list;
    for (const auto &[id, label, sectors] : positions)
        list.append(QJsonObject{{"id", id}, {"label", label}, {"sectorIds", QJsonArray::fromStringList(sectors)}});
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"sectorState", QJsonObject{{"sectors", QJsonArray()}, {"positions", list}}}})
                                 .toJson(QJsonDocument::Compact));
}

inline QString transmissionJson(const QString &sector, const QString &callsign, const QString &speaker, const QString &text)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"transmission", QJsonObject{{"sectorId", sector},
                                                                                    {"callsign", callsign},
                                                                                    {"speaker", speaker},
                                                                                    {"text", text}}}})
                                 .toJson(QJsonDocument::Compact));
}

inline QString snapshotJson(double worldTime, int aircraftCount = 0)
{
    QJsonArray list;
    for (int i = 0; i < aircraftCount; ++i)
        list.append(QJsonObject{{"id", QString("a%1").arg(i)}, {"callsign", QString("TST%1").arg(i)}});
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"snapshot", QJsonObject{{"worldTimeSec", worldTime}, {"aircraft", list}}}})
                                 .toJson(QJsonDocument::Compact));
}
