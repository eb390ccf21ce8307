/*
 * Lets a page post messages to a C++ callback as if to a WebKit message handler. `pageScript`
 * supplies the page's half, which forwards to the channel object of the same name; that object's
 * `postMessage` hands the body to `m_deliver`.
 */
#include "engine/WebChannelBridge.h"

#include <QFile>

namespace {

// %1 is the handler's name, a plain identifier.
const char *const kShim = R"JS(
(function () {
  let target = null;
  const pending = [];
  const send = (body) => { if (target) target.postMessage(body); else pending.push(body); };
  new QWebChannel(qt.webChannelTransport, (channel) => {
    target = channel.objects.%1;
    for (const body of pending.splice(0)) target.postMessage(body);
  });
  window.webkit = window.webkit || {};
  window.webkit.messageHandlers = window.webkit.messageHandlers || {};
  window.webkit.messageHandlers.%1 = { postMessage: send };
})();
)JS";

} // namespace

WebChannelBridge::WebChannelBridge(QObject *receiver, Deliver deliver)
    : QObject(receiver), m_receiver(receiver), m_deliver(std::move(deliver))
{
}

void WebChannelBridge::postMessage(const QJsonValue &body)
{
    if (m_receiver && m_deliver)
        m_deliver(body);
}

QString WebChannelBridge::pageScript(const QString &name)
{
    QString channelLibrary;
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (file.open(QIODevice::ReadOnly))
        channelLibrary = QString::fromUtf8(file.readAll());
    // The library goes first because the shim creates a `QWebChannel` as soon as it runs. The one
    // `arg` call fills both places of %1.
    return channelLibrary + QLatin1Char('\n') + QString::fromLatin1(kShim).arg(name);
}
