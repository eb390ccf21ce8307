#pragma once

#include <QList>
#include <QLoggingCategory>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <optional>
#include <variant>

class QObject;

Q_DECLARE_LOGGING_CATEGORY(lcCore)

// One positional argument of a core call. Structured values travel as JSON text (jsonText).
using CoreValue = std::variant<std::nullptr_t, QString, qint64, double, bool>;
using CoreArgs = QList<CoreValue>;
// A core answers with text or with nothing.
using CoreAnswer = std::optional<QString>;
using CoreCompletion = std::function<void(CoreAnswer)>;

// The running simulation core, whichever host runs it. Used from the main thread only.
class CoreRuntime
{
public:
    virtual ~CoreRuntime() = default;

    // Server-message JSON posted by the in-process simulation; called on the main thread.
    std::function<void(const QString &)> onServerJSON;
    // Warm-up progress (done, total minutes); called on the main thread.
    std::function<void(qint64, qint64)> onProgress;
    // Core log lines, not part of the interface proper; called on the main thread.
    std::function<void(const QString &)> onLog;

    // Runs the named method with the arguments; returns at once. The completion, when given,
    // runs exactly once on the main thread with the answer, in call order.
    virtual void call(const QString &method, const CoreArgs &args, CoreCompletion completion = {}) = 0;

    // Awaiting form: the answer is handed to `done` on the main thread, unless `context` is
    // gone by then. Never times out.
    void callAsync(const QString &method, const CoreArgs &args, const QObject *context, CoreCompletion done);

    // Fire-and-forget form.
    void post(const QString &method, const CoreArgs &args = {});

    // The default log sink: "[core] " + line to the "quillfield.core" category.
    static void writeLogLine(const QString &line);

protected:
    // The hello carries the account token: remember it so a core log line that echoes it
    // never reaches the log in clear.
    void noteSecrets(const QString &method, const CoreArgs &args);
    QString redacted(QString line) const;
    // Hands a core log line to onLog (token removed).
    void deliverLog(const QString &line);

private:
    QStringList m_secrets;
};

// The core's method names.
namespace CoreCall {
inline const QString mapData = QStringLiteral("mapData");
inline const QString catalog = QStringLiteral("catalog");
inline const QString ratings = QStringLiteral("ratings");
inline const QString trafficLevels = QStringLiteral("trafficLevels");
inline const QString scheduleAirports = QStringLiteral("scheduleAirports");
inline const QString scheduleBaseline = QStringLiteral("scheduleBaseline");
inline const QString briefing = QStringLiteral("briefing");
inline const QString startLocal = QStringLiteral("startLocal");
inline const QString hello = QStringLiteral("hello");
inline const QString sendLocal = QStringLiteral("sendLocal");
inline const QString stopLocal = QStringLiteral("stopLocal");
inline const QString encodeClient = QStringLiteral("encodeClient");
inline const QString decodeServer = QStringLiteral("decodeServer");
inline const QString parseCommand = QStringLiteral("parseCommand");
inline const QString parseVoice = QStringLiteral("parseVoice");
inline const QString spokenCallsigns = QStringLiteral("spokenCallsigns");
inline const QString speechPrompt = QStringLiteral("speechPrompt");
inline const QString alerts = QStringLiteral("alerts");
inline const QString surfaceMap = QStringLiteral("surfaceMap");
inline const QString surfaceFrame = QStringLiteral("surfaceFrame");
inline const QString seatMarks = QStringLiteral("seatMarks");
inline const QString focusRing = QStringLiteral("focusRing");
inline const QString parseLandline = QStringLiteral("parseLandline");
inline const QString lineKind = QStringLiteral("lineKind");
inline const QString quickActions = QStringLiteral("quickActions");
inline const QString charts = QStringLiteral("charts");
inline const QString overlays = QStringLiteral("overlays");
inline const QString towerFinal = QStringLiteral("towerFinal");
inline const QString relief = QStringLiteral("relief");
inline const QString missions = QStringLiteral("missions");
inline const QString dock = QStringLiteral("dock");
inline const QString surfaceDock = QStringLiteral("surfaceDock");
inline const QString spokenText = QStringLiteral("spokenText");
} // namespace CoreCall
