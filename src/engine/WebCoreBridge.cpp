/*
 * Passes page messages to the host, dropping them once it is gone.
 */
#include "engine/WebCoreBridge.h"

#include "engine/WebCoreHost.h"

WebCoreBridge::WebCoreBridge(WebCoreHost *host) : QObject(host), m_host(host) { }

void WebCoreBridge::postMessage(const QJsonValue &body)
{
    if (m_host)
        m_host->receiveMessage(body);
}
