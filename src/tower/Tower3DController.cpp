#include "tower/Tower3DController.h"

#include "engine/SettingsStore.h"
#include "engine/WebChannelBridge.h"
#include "theme/ScopeTheme.h"
#include "tower/Tower3DFiles.h"

#include <QJsonDocument>
#include <QLoggingCategory>
#include <QTimer>
#include <QUrlQuery>
#include <QWidget>

#include <algorithm>
#include <charconv>
#include <cmath>

#ifdef QF_WITH_WEBENGINE
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#endif

Q_LOGGING_CATEGORY(lcTower3D, "quillfield.tower3d")

namespace {

// Given to the page at document creation, after the channel's handler: the page's errors and
// unhandled rejections reach the system log as "log" messages.
const char *const kLogScript = R"JS(
(function () {
  const log = (s) => {
    try { window.webkit.messageHandlers.quillfield3d.postMessage({ type: "log", text: String(s) }); } catch (e) {}
  };
  window.quillfield3dLog = log;
  window.addEventListener("error", (e) => log("error: " + e.message + " at " + e.filename + ":" + e.lineno));
  window.addEventListener("unhandledrejection",
    (e) => log("rejection: " + String((e.reason && e.reason.stack) || e.reason)));
})();
)JS";

#ifdef QF_WITH_WEBENGINE
// The 3D page goes nowhere but its own scheme and opens no windows.
class OwnSchemePage : public QWebEnginePage
{
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override
    {
        return url.scheme().toLatin1() == Tower3DFiles::kScheme;
    }
    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }
};
#endif

constexpr double kPi = 3.14159265358979323846;
double radians(double deg) { return deg * kPi / 180.0; }

} // namespace

Tower3DController::Tower3DController(const QString &icao, SettingsStore &store, QObject *parent)
    : QObject(parent), m_icao(icao), m_store(store)
{
    m_view = Tower3D::fromRaw(store.stringValue(kViewKey)).value_or(Tower3D::View::tower);
#ifdef QF_WITH_WEBENGINE
    m_profile = new QWebEngineProfile(this); // off the record, and no other page's
    m_files = new Tower3DFiles(Tower3D::pageFolder(), this);
    m_profile->installUrlSchemeHandler(Tower3DFiles::kScheme, m_files);
    auto *channel = new QWebChannel(this);
    channel->registerObject(kHandlerName,
                            new WebChannelBridge(this, [this](const QJsonValue &body) { receive(body); }));
    m_channel = channel;
    auto *view = new QWebEngineView;
    view->setObjectName(QStringLiteral("tower3dView"));
    view->setContextMenuPolicy(Qt::NoContextMenu);
    m_webView = view;
    makePage();
#endif
}

Tower3DController::~Tower3DController()
{
#ifdef QF_WITH_WEBENGINE
    // The view and page go before the profile they use.
    delete m_webView.data();
    delete m_page.data();
    delete std::exchange(m_profile, nullptr);
#endif
}

QUrl Tower3DController::pageUrl(const QString &icao)
{
    QUrl url(QStringLiteral("qf3d://app/tower3d.html"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("embed"), QStringLiteral("1"));
    query.addQueryItem(QStringLiteral("icao"), icao);
    url.setQuery(query);
    return url;
}

void Tower3DController::makePage()
{
#ifdef QF_WITH_WEBENGINE
    auto *page = new OwnSchemePage(m_profile, this);
    // Opaque, in the scope's own ink: a page with a see-through background is composed over
    // every widget of the window, so once it drew its scene the toolbar, the panels and the
    // command line laid over it would vanish under it.
    page->setBackgroundColor(ScopeTheme::background);
    QWebEngineScript bridge;
    bridge.setName(QStringLiteral("quillfield3d-bridge"));
    bridge.setSourceCode(WebChannelBridge::pageScript(kHandlerName) + QLatin1Char('\n') + QLatin1String(kLogScript));
    bridge.setInjectionPoint(QWebEngineScript::DocumentCreation);
    bridge.setWorldId(QWebEngineScript::MainWorld);
    bridge.setRunsOnSubFrames(false);
    page->scripts().insert(bridge);
    page->setWebChannel(static_cast<QWebChannel *>(m_channel), QWebEngineScript::MainWorld);
    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            [this, page](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
                qCWarning(lcTower3D) << "the 3D tower page stopped, status" << status << "exit code" << exitCode;
                // Whatever the dead page was evaluating will never finish. It is not loaded
                // again by itself: a renderer that cannot start would only fail again and again.
                // Not from inside the engine's own notification.
                QTimer::singleShot(0, this, [this, page] {
                    if (m_page != page)
                        return;
                    m_inFlight = false;
                    ++m_generation;
                    m_page = nullptr;
                    page->disconnect(this);
                    page->deleteLater();
                    if (!m_stopped) {
                        m_stopped = true;
                        emit stoppedChanged();
                    }
                });
            });
    // A page being loaded has no receiver yet: whatever is sent before it says "ready" again
    // would be lost in script errors.
    connect(page, &QWebEnginePage::loadStarted, this, [this, page] {
        if (m_page == page)
            m_loading = true;
    });
    m_loading = true;
    m_page = page;
    if (auto *view = qobject_cast<QWebEngineView *>(m_webView.data()))
        view->setPage(page);
    page->load(pageUrl(m_icao));
    // Never throttled while the view is out of sight, like the core page.
    page->setVisible(true);
#endif
}

void Tower3DController::reopen()
{
    if (!m_stopped)
        return;
    m_stopped = false;
    m_inFlight = false;
    ++m_generation;
    makePage();
    emit stoppedChanged();
}

QWidget *Tower3DController::webView() const
{
    return m_webView;
}

QWebEnginePage *Tower3DController::page() const
{
    return m_page;
}

void Tower3DController::setView(Tower3D::View view)
{
    const bool changed = view != m_view;
    m_view = view;
    m_store.setValue(kViewKey, Tower3D::rawValue(view));
    if (changed)
        emit viewChanged();
    if (m_ready)
        sendView(view);
}

void Tower3DController::sendView(Tower3D::View view)
{
    send(QJsonObject{{QStringLiteral("type"), QStringLiteral("view")}, {QStringLiteral("mode"), Tower3D::rawValue(view)}});
}

double Tower3DController::distanceNm(double lat1, double lon1, double lat2, double lon2)
{
    const double p1 = radians(lat1);
    const double p2 = radians(lat2);
    const double dLat = p2 - p1;
    const double dLon = radians(lon2 - lon1);
    const double h = std::pow(std::sin(dLat / 2), 2) + std::cos(p1) * std::cos(p2) * std::pow(std::sin(dLon / 2), 2);
    return 6880.13 * std::asin(std::min(1.0, std::sqrt(h)));
}

namespace {

// JSON text written directly: a frame carries hundreds of items, and building each as a JSON
// object first costs more than the whole frame may.
bool needsEscape(char16_t u)
{
    return u == u'"' || u == u'\\' || u < 0x20 || u == 0x2028 || u == 0x2029;
}

void appendString(QString &out, QStringView text)
{
    out += QLatin1Char('"');
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return needsEscape(c.unicode()); })) {
        out += text;
        out += QLatin1Char('"');
        return;
    }
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'"' || u == u'\\') {
            out += QLatin1Char('\\');
            out += c;
        } else if (u < 0x20 || u == 0x2028 || u == 0x2029) {
            out += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    out += QLatin1Char('"');
}

void appendNumber(QString &out, double v)
{
    if (!std::isfinite(v)) {
        out += QLatin1String("null");
        return;
    }
    // As %.15g, without a string made per number.
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
    out += QLatin1String(buf, r.ptr - buf);
}

void appendItem(QString &out, const AircraftState &a)
{
    out += QLatin1String("{\"id\":");
    appendString(out, a.id);
    out += QLatin1String(",\"callsign\":");
    appendString(out, a.callsign);
    out += QLatin1String(",\"type\":");
    appendString(out, a.type);
    for (const auto &[key, value] : {std::pair{"lat", a.lat}, std::pair{"lon", a.lon}, std::pair{"altFt", a.altFt},
                                     std::pair{"hdgDeg", a.hdgDeg}, std::pair{"iasKts", a.iasKts},
                                     std::pair{"vsFpm", a.vsFpm}}) {
        out += QLatin1String(",\"") + QLatin1String(key) + QLatin1String("\":");
        appendNumber(out, value);
    }
    out += QLatin1String(",\"phase\":");
    appendString(out, a.phase);
    if (!a.stand.isEmpty()) {
        out += QLatin1String(",\"stand\":");
        appendString(out, a.stand);
    }
    if (!a.runway.isEmpty()) {
        out += QLatin1String(",\"runway\":");
        appendString(out, a.runway);
    }
    out += QLatin1Char('}');
}

} // namespace

QJsonObject Tower3DController::trafficItem(const AircraftState &a)
{
    QString text;
    appendItem(text, a);
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

void Tower3DController::push(const QList<AircraftState> &aircraft, const std::optional<QString> &selectedCallsign,
                             double hour)
{
    if (!m_ready || m_inFlight || m_stopped || m_loading)
        return;
    const std::optional<Tower3D::Field> field = Tower3D::fieldPosition(m_icao);
    if (!field)
        return;
    // The script is written in one piece: a frame of hundreds of items is copied once.
    QString script;
    script.reserve(64 + aircraft.size() * 220);
    script += QLatin1String("quillfield3D.receive({\"items\":[");
    bool first = true;
    // The flat distance is within a fraction of a per cent of the great circle this close: only
    // aircraft near the edge of the range need the exact one.
    const double cosLat = std::cos(field->lat * M_PI / 180);
    const double inner = (kRangeNm * 0.98) * (kRangeNm * 0.98);
    const double outer = (kRangeNm * 1.02) * (kRangeNm * 1.02);
    for (const AircraftState &a : aircraft) {
        const double dy = (a.lat - field->lat) * 60;
        const double dx = (a.lon - field->lon) * 60 * cosLat;
        const double flat = dx * dx + dy * dy;
        if (!(flat <= outer) || (flat >= inner && !(distanceNm(field->lat, field->lon, a.lat, a.lon) <= kRangeNm)))
            continue;
        if (!first)
            script += QLatin1Char(',');
        first = false;
        appendItem(script, a);
    }
    script += QLatin1String("],\"type\":\"traffic\"}); 0");
    m_inFlight = true;
    const quint64 generation = ++m_generation;
    QPointer<Tower3DController> self(this);
    evaluate(script, [self, generation] {
        // A page that said "ready" again, or was replaced, has already freed the way.
        if (self && self->m_generation == generation)
            self->m_inFlight = false;
    });
    if (!m_sentSelected || *m_sentSelected != selectedCallsign) {
        m_sentSelected = selectedCallsign;
        send(QJsonObject{{QStringLiteral("type"), QStringLiteral("select")},
                         {QStringLiteral("callsign"),
                          selectedCallsign ? QJsonValue(*selectedCallsign) : QJsonValue(QJsonValue::Null)}});
    }
    if (std::abs(hour - m_sentHour) > 1.0 / 60.0) {
        m_sentHour = hour;
        send(QJsonObject{{QStringLiteral("type"), QStringLiteral("hour")}, {QStringLiteral("hour"), hour}});
    }
}

void Tower3DController::send(const QJsonObject &message, std::function<void()> done)
{
    sendText(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)), std::move(done));
}

void Tower3DController::sendText(const QString &json, std::function<void()> done)
{
    // JSON is a JavaScript literal: whatever the engine named stays data.
    evaluate(QStringLiteral("quillfield3D.receive(") + json + QStringLiteral("); 0"), std::move(done));
}

void Tower3DController::evaluate(const QString &script, std::function<void()> done)
{
#ifdef QF_WITH_WEBENGINE
    if (m_page && !m_loading) {
        QPointer<Tower3DController> self(this);
        m_page->runJavaScript(script, QWebEngineScript::MainWorld, [self, done = std::move(done)](const QVariant &) {
            if (self && done)
                done();
        });
        return;
    }
#else
    Q_UNUSED(script);
#endif
    if (done)
        done();
}

void Tower3DController::receive(const QJsonValue &body)
{
    if (!body.isObject())
        return;
    const QJsonObject message = body.toObject();
    const QJsonValue type = message.value(QStringLiteral("type"));
    if (!type.isString())
        return;
    const QString t = type.toString();
    if (t == u"ready") {
        m_loading = false;
        const bool changed = !m_ready;
        m_ready = true;
        m_sentSelected.reset();
        m_sentHour = -1;
        m_inFlight = false;
        ++m_generation;
        if (changed)
            emit readyChanged();
        sendView(m_view);
        emit pageReady();
    } else if (t == u"selected") {
        const QJsonValue cs = message.value(QStringLiteral("callsign"));
        const std::optional<QString> callsign = cs.isString() ? std::optional(cs.toString()) : std::nullopt;
        m_sentSelected = callsign;
        if (onSelect)
            onSelect(callsign);
    } else if (t == u"log") {
        const QJsonValue text = message.value(QStringLiteral("text"));
        const QString line = text.isString() ? text.toString() : QString();
        // The page's text is an argument, never the format.
        qCInfo(lcTower3D, "[tower3d] %s", qUtf8Printable(line));
        emit pageLogged(line);
    } else if (t == u"view") {
        const QJsonValue mode = message.value(QStringLiteral("mode"));
        const std::optional<Tower3D::View> v = mode.isString() ? Tower3D::fromRaw(mode.toString()) : std::nullopt;
        if (v && *v != m_view) {
            m_view = *v;
            m_store.setValue(kViewKey, Tower3D::rawValue(*v));
            emit viewChanged();
        }
    }
}
