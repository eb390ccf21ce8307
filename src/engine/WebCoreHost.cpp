#include "engine/WebCoreHost.h"

#include "engine/AppPaths.h"
#include "engine/WebChannelBridge.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>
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

WebCoreHost::WebCoreHost(const QString &pagePath, QObject *parent)
    : QObject(parent), m_pagePath(QFileInfo(pagePath).absoluteFilePath())
{
    onLog = &CoreRuntime::writeLogLine;
#ifdef QF_WITH_WEBENGINE
    m_profile = new QWebEngineProfile(this); // off the record: the page leaves nothing on disk
    m_channel = new QWebChannel(this);
    m_channel->registerObject(QStringLiteral("core"),
                              new WebChannelBridge(this, [this](const QJsonValue &body) { receiveMessage(body); }));

    if (!QFileInfo::exists(pagePath)) {
        makePage(false);
        QMetaObject::invokeMethod(
            this, [this] { deliverLog(QStringLiteral("core.html is missing from the app bundle")); },
            Qt::QueuedConnection);
        return;
    }
    makePage(true);
#else
    Q_UNUSED(pagePath);
    QMetaObject::invokeMethod(
        this, [this] { deliverLog(QStringLiteral("this build has no web engine; the web-page core is unavailable")); },
        Qt::QueuedConnection);
#endif
}

#ifdef QF_WITH_WEBENGINE
void WebCoreHost::makePage(bool load)
{
    m_page = new QWebEnginePage(m_profile, this);

    QWebEngineScript bridge;
    bridge.setName(QStringLiteral("core-bridge"));
    bridge.setSourceCode(bridgeScript());
    bridge.setInjectionPoint(QWebEngineScript::DocumentCreation);
    bridge.setWorldId(QWebEngineScript::MainWorld);
    bridge.setRunsOnSubFrames(false);
    m_page->scripts().insert(bridge);
    m_page->setWebChannel(m_channel, QWebEngineScript::MainWorld);
    if (!load)
        return;

    connect(m_page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        if (!ok)
            deliverLog(QStringLiteral("core.html failed to load"));
    });
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
                const char *how = status == QWebEnginePage::NormalTerminationStatus     ? "it ended"
                                : status == QWebEnginePage::AbnormalTerminationStatus ? "it failed"
                                : status == QWebEnginePage::CrashedTerminationStatus  ? "it crashed"
                                                                                      : "it was killed";
                rendererStopped(QStringLiteral("%1, exit code %2").arg(QLatin1StringView(how)).arg(exitCode));
            });
    m_page->load(QUrl::fromLocalFile(m_pagePath));
    // Never throttled: a page without a view counts as hidden, and a hidden page's timers (the
    // core's pump) run about once a second. Only takes effect once loading has begun.
    m_page->setVisible(true);
}
#endif

WebCoreHost::~WebCoreHost()
{
    m_waiting.clear();
    m_inFlight.clear(); // a released host answers nothing more
#ifdef QF_WITH_WEBENGINE
    // The page must go before its profile. Its pending evaluations are completed empty as it
    // goes; with m_page already cleared they see a host that is closing and drop themselves.
    // A page replaced after its renderer died may still be waiting for deleteLater.
    m_page = nullptr;
    for (QWebEnginePage *page : findChildren<QWebEnginePage *>(Qt::FindDirectChildrenOnly)) {
        page->disconnect(this); // its renderer ending with it is no news to anyone
        delete page;
    }
    delete std::exchange(m_profile, nullptr);
#endif
}

QString WebCoreHost::bridgeScript()
{
    return WebChannelBridge::pageScript(QStringLiteral("core")) + QLatin1Char('\n') + QLatin1String(kNative);
}

qint64 WebCoreHost::renderProcessPid() const
{
#ifdef QF_WITH_WEBENGINE
    return m_page ? m_page->renderProcessPid() : 0;
#else
    return 0;
#endif
}

void WebCoreHost::answerNothing(CoreCompletion completion)
{
    if (completion)
        QMetaObject::invokeMethod(this, [completion = std::move(completion)] { completion(std::nullopt); },
                                  Qt::QueuedConnection);
}

void WebCoreHost::rendererStopped(const QString &why)
{
#ifdef QF_WITH_WEBENGINE
    m_ready = false;
    deliverLog(QStringLiteral("the core page stopped (%1)").arg(why));
    // Nothing sent to the dead page will answer: its calls answer nothing, in call order.
    QPointer<WebCoreHost> self(this);
    for (auto &[id, done] : std::exchange(m_inFlight, {})) {
        if (!self)
            return;
        if (done)
            done(std::nullopt);
    }
    if (!self)
        return;
    // A renderer lost now and then over a long session is not a page that keeps failing.
    if (m_lastReload.isValid() && m_lastReload.elapsed() > reloadWindowMs)
        m_reloads = 0;
    if (m_reloads >= maxReloads) {
        m_dead = true;
        deliverLog(QStringLiteral("the core page keeps stopping; the web-page core is off"));
        // What waited for "ready" will never get it.
        for (const auto &run : std::exchange(m_waiting, {}))
            run();
        return;
    }
    ++m_reloads;
    m_lastReload.start();
    deliverLog(QStringLiteral("loading core.html again; the core starts afresh"));
    // A fresh page: the old one, reloaded, runs the new document without the bridge script.
    // Not from inside the engine's own notification.
    QTimer::singleShot(0, this, [this] {
        if (!m_page || m_dead)
            return;
        QWebEnginePage *old = std::exchange(m_page, nullptr);
        old->disconnect(this);
        old->deleteLater();
        makePage(true);
    });
#else
    Q_UNUSED(why);
#endif
}

void WebCoreHost::call(const QString &method, const CoreArgs &args, CoreCompletion completion)
{
    noteSecrets(method, args);
    if (m_dead) {
        answerNothing(std::move(completion));
        return;
    }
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
    const quint64 id = ++m_nextCall;
    m_inFlight.emplace(id, std::move(completion));
    m_page->runJavaScript(source, QWebEngineScript::MainWorld,
                          [self, method, id](const QVariant &result) {
                              // Callbacks still pending when the page goes are run empty: drop them.
                              if (!self || !self->m_page)
                                  return;
                              // Already answered with nothing when the renderer died.
                              const auto it = self->m_inFlight.find(id);
                              if (it == self->m_inFlight.end())
                                  return;
                              const CoreCompletion completion = std::move(it->second);
                              self->m_inFlight.erase(it);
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
