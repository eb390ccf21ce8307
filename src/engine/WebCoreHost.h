#pragma once

#include "engine/CoreRuntime.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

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

    // One message from the page: an object with "t" ("ready", "post", "progress", "log").
    // Anything else is ignored.
    void receiveMessage(const QJsonValue &body);

    // The script given to the page at document creation, after the channel library.
    static QString bridgeScript();

signals:
    void becameReady();

private:
    void evaluate(const QString &method, const CoreArgs &args, CoreCompletion completion);

    QWebEngineProfile *m_profile = nullptr;
    QWebEnginePage *m_page = nullptr;
    QWebChannel *m_channel = nullptr;
    bool m_ready = false;
    QList<std::function<void()>> m_waiting;
};
