#pragma once

#include <QJsonValue>
#include <QObject>
#include <QPointer>

class WebCoreHost;

// The object the core page sees as its "core" message handler. It holds the host weakly, so
// the page's channel never keeps a released host alive or reaches it.
class WebCoreBridge : public QObject
{
    Q_OBJECT

public:
    explicit WebCoreBridge(WebCoreHost *host);

    Q_INVOKABLE void postMessage(const QJsonValue &body);

private:
    QPointer<WebCoreHost> m_host;
};
