#include "engine/JSCoreThread.h"

#include <JavaScriptCore/JavaScript.h>

#include <QCoreApplication>
#include <QTimer>

#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <limits>

// The execution watchdog is exported by the library but its declaration ships only in a
// private header. It lets a script stuck in a loop be cut short, so that a core that never
// finishes loading, or a call that never returns, cannot hang the thread's shutdown.
extern "C" {
typedef bool (*JSShouldTerminateCallback)(JSContextRef ctx, void *context);
JS_EXPORT void JSContextGroupSetExecutionTimeLimit(JSContextGroupRef group, double limit,
                                                   JSShouldTerminateCallback callback, void *context);
}

// The engine's process-wide pieces (its memory-pressure watch among them) expect a "main" run
// loop, which only a WebKit embedder sets up. Without it the first collection run by a timer
// on the core thread dereferences null. Exported, though not in the public headers.
namespace WTF {
void initializeMainThread();
}

namespace {

constexpr qsizetype kStackSize = 16 * 1024 * 1024;
// Seconds of script CPU time between two checks whether the script must be cut short.
constexpr double kWatchdogPeriod = 0.05;
// The pump's pace when the script doesn't say when it is next due, and how soon it looks again
// after a call.
constexpr int kDefaultPumpMs = 4;
constexpr int kPumpAfterCallMs = 4;
// The longest the pump sleeps, even when the script has nothing due until a call comes.
constexpr int kIdlePumpMs = 60000;

thread_local JSCoreThread *t_core = nullptr;

struct JSString
{
    JSStringRef ref;
    explicit JSString(const QString &text)
        : ref(JSStringCreateWithCharacters(reinterpret_cast<const JSChar *>(text.utf16()), size_t(text.size())))
    {
    }
    explicit JSString(const char *utf8) : ref(JSStringCreateWithUTF8CString(utf8)) { }
    ~JSString() { JSStringRelease(ref); }
    JSString(const JSString &) = delete;
    JSString &operator=(const JSString &) = delete;
};

QString toQString(JSStringRef ref)
{
    return QString(reinterpret_cast<const QChar *>(JSStringGetCharactersPtr(ref)), qsizetype(JSStringGetLength(ref)));
}

// Text form of any value; the empty text when it has none (its toString throws).
QString textOf(JSContextRef ctx, JSValueRef value)
{
    JSValueRef exception = nullptr;
    JSStringRef ref = JSValueToStringCopy(ctx, value, &exception);
    if (!ref)
        return {};
    QString text = toQString(ref);
    JSStringRelease(ref);
    return text;
}

JSValueRef jsProperty(JSContextRef ctx, JSObjectRef object, const char *name)
{
    JSString key(name);
    return JSObjectGetProperty(ctx, object, key.ref, nullptr);
}

JSObjectRef functionOrNull(JSContextRef ctx, JSValueRef value)
{
    if (!value || !JSValueIsObject(ctx, value))
        return nullptr;
    JSObjectRef object = JSValueToObject(ctx, value, nullptr);
    return object && JSObjectIsFunction(ctx, object) ? object : nullptr;
}

// A whole number from the script; 0 for anything that is not a finite number in range.
qint64 wholeNumber(JSContextRef ctx, JSValueRef value)
{
    if (!JSValueIsNumber(ctx, value))
        return 0;
    const double d = JSValueToNumber(ctx, value, nullptr);
    if (!std::isfinite(d) || d >= 9.2e18 || d <= -9.2e18)
        return 0;
    return qint64(std::trunc(d));
}

JSValueRef toJS(JSContextRef ctx, const CoreValue &value)
{
    return std::visit(
        [ctx](const auto &v) -> JSValueRef {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::nullptr_t>) {
                return JSValueMakeNull(ctx);
            } else if constexpr (std::is_same_v<T, QString>) {
                JSString s(v);
                return JSValueMakeString(ctx, s.ref);
            } else if constexpr (std::is_same_v<T, bool>) {
                return JSValueMakeBoolean(ctx, v);
            } else {
                return JSValueMakeNumber(ctx, double(v));
            }
        },
        value);
}

} // namespace

// The global `__native` object's members. They only ever run on the core thread.
struct JSCoreNatives
{
    static JSValueRef now(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef *)
    {
        return JSValueMakeNumber(ctx, t_core ? t_core->elapsedMs() : 0.0);
    }

    static JSValueRef post(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef *)
    {
        if (t_core && argc >= 1 && t_core->onPost)
            t_core->onPost(textOf(ctx, argv[0]));
        return JSValueMakeUndefined(ctx);
    }

    static JSValueRef progress(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef *)
    {
        if (t_core && t_core->onProgress)
            t_core->onProgress(argc >= 1 ? wholeNumber(ctx, argv[0]) : 0, argc >= 2 ? wholeNumber(ctx, argv[1]) : 0);
        return JSValueMakeUndefined(ctx);
    }

    static JSValueRef log(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef *)
    {
        if (t_core && t_core->onLog)
            t_core->onLog(argc >= 1 ? textOf(ctx, argv[0]) : QString());
        return JSValueMakeUndefined(ctx);
    }

    static bool shouldTerminate(JSContextRef ctx, void *data)
    {
        if (static_cast<const JSCoreThread *>(data)->shouldTerminate())
            return true;
        // Not asked to stop: a long-running script may go on; look again one period later.
        JSContextGroupSetExecutionTimeLimit(JSContextGetGroup(ctx), kWatchdogPeriod, &shouldTerminate, data);
        return false;
    }
};

JSCoreThread::JSCoreThread(QString source, QObject *parent)
    : QThread(parent), m_source(std::move(source))
{
    setObjectName(QStringLiteral("atc-core"));
    setStackSize(kStackSize);
    m_inbox = new QObject;
    m_inbox->moveToThread(this);
}

JSCoreThread::~JSCoreThread()
{
    stop();
    // The thread has ended: deleting the inbox here discards (and frees) calls never run.
    delete m_inbox;
}

bool JSCoreThread::startAndWait(std::chrono::milliseconds bound)
{
    // Once per process, from the application's thread: its GLib context is the default one,
    // which Qt's main loop runs.
    const QCoreApplication *app = QCoreApplication::instance();
    if (!app || app->thread() == QThread::currentThread())
        WTF::initializeMainThread();
    start();
    if (m_ready.tryAcquire(1, int(std::min<qint64>(bound.count(), std::numeric_limits<int>::max()))))
        return true;
    State expected = State::Evaluating;
    if (m_state.compare_exchange_strong(expected, State::Abandoned))
        return false;
    // It finished at the very moment the bound ran out.
    m_ready.acquire();
    return m_state.load() == State::Running;
}

void JSCoreThread::enqueue(const QString &method, const CoreArgs &args, std::function<void(CoreAnswer)> answered)
{
    QMetaObject::invokeMethod(
        m_inbox, [this, method, args, answered = std::move(answered)] { invoke(method, args, answered); },
        Qt::QueuedConnection);
}

void JSCoreThread::stop()
{
    m_stopping = true;
    quit();
    wait();
}

bool JSCoreThread::shouldTerminate() const
{
    return m_stopping.load() || m_state.load() == State::Abandoned;
}

double JSCoreThread::elapsedMs() const
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_start).count();
}

void JSCoreThread::run()
{
    t_core = this;
    makeContext();

    JSString script(m_source);
    JSString sourceUrl("atc-core.js");
    JSValueRef exception = nullptr;
    JSEvaluateScript(m_context, script.ref, nullptr, sourceUrl.ref, 1, &exception);
    if (exception)
        reportException(exception, false);

    State expected = State::Evaluating;
    const bool running = m_state.compare_exchange_strong(expected, State::Running);
    if (running) {
        m_ready.release();
        if (!m_stopping) {
            QTimer pumpTimer;
            pumpTimer.setTimerType(Qt::PreciseTimer);
            pumpTimer.setSingleShot(true);
            connect(&pumpTimer, &QTimer::timeout, &pumpTimer, [this, &pumpTimer] { pumpTimer.start(pump()); });
            m_pumpTimer = &pumpTimer;
            pumpTimer.start(kPumpAfterCallMs);
            exec();
            m_pumpTimer = nullptr;
        }
    }

    JSGlobalContextRelease(m_context);
    m_context = nullptr;
    t_core = nullptr;
}

void JSCoreThread::makeContext()
{
    m_context = JSGlobalContextCreate(nullptr);
    JSString name("atc-core");
    JSGlobalContextSetName(m_context, name.ref);
    JSContextGroupSetExecutionTimeLimit(JSContextGetGroup(m_context), kWatchdogPeriod, &JSCoreNatives::shouldTerminate, this);

    m_start = std::chrono::steady_clock::now();

    JSObjectRef native = JSObjectMake(m_context, nullptr, nullptr);
    const auto install = [&](const char *member, JSObjectCallAsFunctionCallback fn) {
        JSString key(member);
        JSObjectSetProperty(m_context, native, key.ref, JSObjectMakeFunctionWithCallback(m_context, key.ref, fn),
                            kJSPropertyAttributeNone, nullptr);
    };
    install("now", &JSCoreNatives::now);
    install("post", &JSCoreNatives::post);
    install("progress", &JSCoreNatives::progress);
    install("log", &JSCoreNatives::log);
    JSString global("__native");
    JSObjectSetProperty(m_context, JSContextGetGlobalObject(m_context), global.ref, native, kJSPropertyAttributeNone,
                        nullptr);
}

int JSCoreThread::pump()
{
    if (m_stopping)
        return kIdlePumpMs;
    JSObjectRef fn = functionOrNull(m_context, jsProperty(m_context, JSContextGetGlobalObject(m_context), "__atcPump"));
    if (!fn)
        return kIdlePumpMs;
    JSValueRef exception = nullptr;
    JSValueRef due = JSObjectCallAsFunction(m_context, fn, nullptr, 0, nullptr, &exception);
    if (exception) {
        reportException(exception, true);
        return kDefaultPumpMs;
    }
    m_lastPumpError.clear();
    // The pump says how long until it has work again; one that says nothing is pumped at the
    // old steady pace.
    if (!due || !JSValueIsNumber(m_context, due))
        return kDefaultPumpMs;
    const double ms = JSValueToNumber(m_context, due, nullptr);
    if (std::isnan(ms))
        return kDefaultPumpMs;
    return int(std::clamp(std::ceil(ms), 0.0, double(kIdlePumpMs)));
}

void JSCoreThread::pumpSoonAfterCall()
{
    // A call may have started a world or changed what is due: the pump looks again shortly,
    // once for a burst of calls.
    if (!m_pumpTimer)
        return;
    const int remaining = m_pumpTimer->remainingTime();
    if (remaining < 0 || remaining > kPumpAfterCallMs)
        m_pumpTimer->start(kPumpAfterCallMs);
}

void JSCoreThread::invoke(const QString &method, const CoreArgs &args, const std::function<void(CoreAnswer)> &answered)
{
    if (m_stopping)
        return;
    CoreAnswer answer;
    JSValueRef coreValue = jsProperty(m_context, JSContextGetGlobalObject(m_context), "atcCore");
    JSObjectRef core = coreValue && JSValueIsObject(m_context, coreValue) ? JSValueToObject(m_context, coreValue, nullptr)
                                                                          : nullptr;
    if (!core) {
        if (onLog)
            onLog(QStringLiteral("exception: atcCore is not defined (calling %1)\n").arg(method));
    } else {
        JSString key(method);
        JSObjectRef fn = functionOrNull(m_context, JSObjectGetProperty(m_context, core, key.ref, nullptr));
        if (!fn) {
            if (onLog)
                onLog(QStringLiteral("exception: TypeError: atcCore.%1 is not a function\n").arg(method));
        } else {
            QVarLengthArray<JSValueRef, 8> argv;
            for (const CoreValue &arg : args)
                argv.append(toJS(m_context, arg));
            JSValueRef exception = nullptr;
            JSValueRef result = JSObjectCallAsFunction(m_context, fn, core, size_t(argv.size()), argv.data(), &exception);
            if (exception)
                reportException(exception, false);
            else if (result && JSValueIsString(m_context, result))
                answer = textOf(m_context, result);
        }
    }
    pumpSoonAfterCall();
    if (answered && !m_stopping)
        answered(std::move(answer));
}

void JSCoreThread::reportException(JSValueRef exception, bool fromPump)
{
    // A script cut short by the watchdog is not the script's fault; the owner says why.
    if (shouldTerminate() || !onLog)
        return;
    QString text = textOf(m_context, exception);
    if (text.isEmpty())
        text = QStringLiteral("?");
    QString stack;
    if (JSValueIsObject(m_context, exception)) {
        JSObjectRef object = JSValueToObject(m_context, exception, nullptr);
        JSValueRef stackValue = jsProperty(m_context, object, "stack");
        if (stackValue && !JSValueIsUndefined(m_context, stackValue) && !JSValueIsNull(m_context, stackValue))
            stack = textOf(m_context, stackValue);
    }
    const QString line = QStringLiteral("exception: ") + text + QLatin1Char('\n') + stack;
    if (fromPump) {
        if (line == m_lastPumpError)
            return;
        m_lastPumpError = line;
    }
    onLog(line);
}
