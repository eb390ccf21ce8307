#include "engine/WebCoreHost.h"

#include "engine/AppPaths.h"
#include "engine/WebCoreBridge.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QUrl>
#include <QVariant>

#ifdef QF_WITH_WEBENGINE
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#endif

namespace {

// The page's side of the bridge: gives it the message handler it expects, on top of the web
// channel's "core" object. Messages sent before the channel is up wait, in order.
const char *const kShim = R"JS(
(function () {
  let target = null;
  const pending = [];
  const send = (body) => { if (target) target.postMessage(body); else pending.push(body); };
  new QWebChannel(qt.webChannelTransport, (channel) => {
    target = channel.objects.core;
    for (const body of pending.splice(0)) target.postMessage(body);
  });
  window.webkit = window.webkit || {};
  window.webkit.messageHandlers = window.webkit.messageHandlers || {};
  window.webkit.messageHandlers.core = { postMessage: send };
})();
)JS";

const char *const kNative =
    "window.__native = {\n"
    "  post: (s) => window.webkit.messageHandlers.core.postMessage({ t: \"post\", s }),\n"
    "  progress: (d, n) => window.webkit.messageHandlers.core.postMessage({ t: \"progress\", d, n }),\n"
    "  log: (s) => window.webkit.messageHandlers.core.postMessage({ t: \"log\", s: String(s) }),\n"
    "};\n"
    "window.addEventListener(\"error\", (e) => window.__native.log(\"error: \" + e.message + \" at \" + e.filename + \":\" + e.lineno));\n"
    "window.addEventListener(\"unhandledrejection\", (e) => window.__native.log(\"rejection: \" + String(e.reason && e.reason.stack || e.reason)));";

[[maybe_unused]] QJsonValue toJson(const CoreValue &value)
{
    return std::visit(
        [](const auto &v) -> QJsonValue {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::nullptr_t>)
                return QJsonValue(QJsonValue::Null);
            else if constexpr (std::is_same_v<T, qint64>)
                return QJsonValue(double(v)); // the page sees every number as a double anyway
            else
                return QJsonValue(v);
        },
        value);
}

// Whole number from a message member; 0 when absent or not a whole number.
qint64 whole(const QJsonValue &value)
{
    return value.isDouble() ? value.toInteger(0) : 0;
}

} // namespace


WebCoreHost::WebCoreHost(QObject *parent) : WebCoreHost(AppPaths::resource(QStringLiteral("core.html")), parent) { }

WebCoreHost::WebCoreHost(const QString &pagePath, QObject *parent) : QObject(parent)
{
    onLog = &CoreRuntime::writeLogLine;
#ifdef QF_WITH_WEBENGINE
    m_profile = new QWebEngineProfile(this); // off the record: the page leaves nothing on disk
    m_page = new QWebEnginePage(m_profile, this);

    QString script = bridgeScript();
    QWebEngineScript bridge;
    bridge.setName(QStringLiteral("core-bridge"));
    bridge.setSourceCode(script);
    bridge.setInjectionPoint(QWebEngineScript::DocumentCreation);
    bridge.setWorldId(QWebEngineScript::MainWorld);
    bridge.setRunsOnSubFrames(false);
    m_page->scripts().insert(bridge);

    m_channel = new QWebChannel(this);
    m_channel->registerObject(QStringLiteral("core"), new WebCoreBridge(this));
    m_page->setWebChannel(m_channel, QWebEngineScript::MainWorld);

    if (!QFileInfo::exists(pagePath)) {
        QMetaObject::invokeMethod(
            this, [this] { deliverLog(QStringLiteral("core.html is missing from the app bundle")); },
            Qt::QueuedConnection);
        return;
    }
    connect(m_page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        if (!ok)
            deliverLog(QStringLiteral("core.html failed to load"));
    });
    m_page->load(QUrl::fromLocalFile(QFileInfo(pagePath).absoluteFilePath()));
    // Never throttled: a page without a view counts as hidden, and a hidden page's timers (the
    // core's pump) run about once a second. Only takes effect once loading has begun.
    m_page->setVisible(true);
#else
    Q_UNUSED(pagePath);
    QMetaObject::invokeMethod(
        this, [this] { deliverLog(QStringLiteral("this build has no web engine; the web-page core is unavailable")); },
        Qt::QueuedConnection);
#endif
}

WebCoreHost::~WebCoreHost()
{
    m_waiting.clear();
#ifdef QF_WITH_WEBENGINE
    // The page must go before its profile. Its pending evaluations are completed empty as it
    // goes; with m_page already cleared they see a host that is closing and drop themselves.
    delete std::exchange(m_page, nullptr);
    delete std::exchange(m_profile, nullptr);
#endif
}

QString WebCoreHost::bridgeScript()
{
    QString channelLibrary;
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (file.open(QIODevice::ReadOnly))
        channelLibrary = QString::fromUtf8(file.readAll());
    return channelLibrary + QLatin1Char('\n') + QLatin1String(kShim) + QLatin1Char('\n') + QLatin1String(kNative);
}

void WebCoreHost::call(const QString &method, const CoreArgs &args, CoreCompletion completion)
{
    noteSecrets(method, args);
    if (m_ready) {
        evaluate(method, args, std::move(completion));
        return;
    }
    m_waiting.append([self = QPointer<WebCoreHost>(this), method, args, completion = std::move(completion)]() mutable {
        if (self)
            self->call(method, args, std::move(completion));
    });
}

void WebCoreHost::evaluate(const QString &method, const CoreArgs &args, CoreCompletion completion)
{
#ifdef QF_WITH_WEBENGINE
    QJsonArray list;
    for (const CoreValue &arg : args)
        list.append(toJson(arg));
    const QString m = QString::fromUtf8(QJsonDocument(QJsonArray { method }).toJson(QJsonDocument::Compact));
    const QString a = QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
    // JSON is a JavaScript literal: the method name and arguments are data, never code.
    const QString source = QStringLiteral("(function (m, a) { try { const r = atcCore[m](...a); "
                                          "return typeof r === 'string' ? r : null; } "
                                          "catch (e) { return { coreError: String(e) }; } })(%1[0], %2)")
                               .arg(m, a);
    QPointer<WebCoreHost> self(this);
    m_page->runJavaScript(source, QWebEngineScript::MainWorld,
                          [self, method, completion = std::move(completion)](const QVariant &result) {
                              // Callbacks still pending when the page goes are run empty: drop them.
                              if (!self || !self->m_page)
                                  return;
                              CoreAnswer answer;
                              if (result.typeId() == QMetaType::QString) {
                                  answer = result.toString();
                              } else if (result.typeId() == QMetaType::QVariantMap) {
                                  const QVariantMap error = result.toMap();
                                  if (error.contains(QStringLiteral("coreError")))
                                      self->deliverLog(method + QStringLiteral(" failed: ")
                                                       + error.value(QStringLiteral("coreError")).toString());
                              }
                              if (completion)
                                  completion(std::move(answer));
                          });
#else
    Q_UNUSED(method);
    Q_UNUSED(args);
    Q_UNUSED(completion);
#endif
}

void WebCoreHost::receiveMessage(const QJsonValue &body)
{
    if (!body.isObject())
        return;
    const QJsonObject message = body.toObject();
    const QJsonValue kind = message.value(QStringLiteral("t"));
    if (!kind.isString())
        return;
    const QString t = kind.toString();
    if (t == QLatin1String("ready")) {
        m_ready = true;
        const QList<std::function<void()>> waiting = std::exchange(m_waiting, {});
        for (const auto &run : waiting)
            run();
        emit becameReady();
    } else if (t == QLatin1String("post")) {
        const QJsonValue s = message.value(QStringLiteral("s"));
        if (s.isString() && onServerJSON)
            onServerJSON(s.toString());
    } else if (t == QLatin1String("progress")) {
        if (onProgress)
            onProgress(whole(message.value(QStringLiteral("d"))), whole(message.value(QStringLiteral("n"))));
    } else if (t == QLatin1String("log")) {
        const QJsonValue s = message.value(QStringLiteral("s"));
        deliverLog(s.isString() ? s.toString() : QString());
    }
}
