#pragma once

#include "engine/CoreRuntime.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <map>

class QJsonValue;
class QWebChannel;
class QWebEnginePage;
class QWebEngineProfile;

// The core run by a hidden web page ("core.html") instead of the in-process thread. The page
// reaches the host through a message handler named "core"; calls made before the page says
// "ready" wait and run in order once it does. Everything happens on the main thread.
// Without QtWebEngine in the build the host exists but never becomes ready.
class WebCoreHost : public QObject, public CoreRuntime
{
    Q_OBJECT

public:
    // Loads "core.html" from the run-time resources.
    explicit WebCoreHost(QObject *parent = nullptr);
    explicit WebCoreHost(const QString &pagePath, QObject *parent = nullptr);
    ~WebCoreHost() override;

    void call(const QString &method, const CoreArgs &args, CoreCompletion completion = {}) override;

    bool isReady() const { return m_ready; }
    // The page's renderer process, or 0 (for tests that make it crash).
    qint64 renderProcessPid() const;

    // How often a page whose renderer died is loaded again, within five minutes of the
    // previous time, before the host gives up on it.
    static constexpr int maxReloads = 3;
    static constexpr qint64 reloadWindowMs = 5 * 60 * 1000;

    // One message from the page: an object with "t" ("ready", "post", "progress", "log").
    // Anything else is ignored.
    void receiveMessage(const QJsonValue &body);

    // The script given to the page at document creation, after the channel library.
    static QString bridgeScript();

signals:
    void becameReady();

private:
    void evaluate(const QString &method, const CoreArgs &args, CoreCompletion completion);
    // Makes the page with the bridge script and the channel, and loads core.html when asked.
    void makePage(bool load);
    void rendererStopped(const QString &why);
    void answerNothing(CoreCompletion completion);

    QWebEngineProfile *m_profile = nullptr;
    QWebEnginePage *m_page = nullptr;
    QWebChannel *m_channel = nullptr;
    QString m_pagePath;
    bool m_ready = false;
    bool m_dead = false; // the renderer kept dying: every call answers nothing
    int m_reloads = 0;
    QElapsedTimer m_lastReload;
    QList<std::function<void()>> m_waiting;
    // Completions of calls sent to the page, by call number: a renderer that dies never
    // answers them, so they are answered (with nothing) from here, each exactly once.
    std::map<quint64, CoreCompletion> m_inFlight;
    quint64 m_nextCall = 0;
};
