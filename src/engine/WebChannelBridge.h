#pragma once

#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

// The object a page sees as one of its message handlers, over a web channel. It holds its
// receiver weakly, so the page's channel never keeps a released receiver alive or reaches it.
class WebChannelBridge : public QObject
{
    Q_OBJECT

public:
    using Deliver = std::function<void(const QJsonValue &body)>;
    // `deliver` runs only while `receiver` lives; the bridge is a child of `receiver`.
    WebChannelBridge(QObject *receiver, Deliver deliver);

    Q_INVOKABLE void postMessage(const QJsonValue &body);

    // The script a page gets at document creation: the channel library, then a message handler
    // `window.webkit.messageHandlers.<name>` over the channel object of that name. Messages
    // posted before the channel is up wait, in order.
    static QString pageScript(const QString &name);

private:
    QPointer<QObject> m_receiver;
    Deliver m_deliver;
};
