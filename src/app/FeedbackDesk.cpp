#include "app/FeedbackDesk.h"

#include "engine/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPromise>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QTextBoundaryFinder>
#include <QThreadPool>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

Q_LOGGING_CATEGORY(lcFeedback, "quillfield.feedback")

namespace {

const QString kSavePrefix = QStringLiteral("The report couldn't be saved: ");

// A number cut toward zero, in plain decimal; NaN reads 0 and huge values saturate.
QString wholeText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("0");
    constexpr double limit = 9.2e18;
    return QString::number(static_cast<qint64>(std::trunc(std::clamp(value, -limit, limit))));
}

std::optional<QDateTime> parseIsoDate(const QString &text)
{
    static const QRegularExpression form(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:\\d{2})$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    const QDateTime date = QDateTime::fromString(text, Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    return date.toUTC();
}

QString isoText(const QDateTime &date)
{
    return date.toUTC().toString(Qt::ISODate);
}

} // namespace

QList<FeedbackDesk::Kind> FeedbackDesk::allKinds()
{
    return {Kind::Bug, Kind::Idea, Kind::Love, Kind::Flag, Kind::Debrief, Kind::Leaving};
}

QString FeedbackDesk::kindText(Kind kind)
{
    switch (kind) {
    case Kind::Bug: return QStringLiteral("bug");
    case Kind::Idea: return QStringLiteral("idea");
    case Kind::Love: return QStringLiteral("love");
    case Kind::Flag: return QStringLiteral("flag");
    case Kind::Debrief: return QStringLiteral("debrief");
    case Kind::Leaving: return QStringLiteral("leaving");
    }
    return {};
}

std::optional<FeedbackDesk::Kind> FeedbackDesk::kindFromText(const QString &text)
{
    for (Kind kind : allKinds()) {
        if (kindText(kind) == text)
            return kind;
    }
    return std::nullopt;
}

QString FeedbackDesk::title(Kind kind)
{
    switch (kind) {
    case Kind::Bug: return QStringLiteral("Something's wrong");
    case Kind::Idea: return QStringLiteral("An idea");
    case Kind::Love: return QStringLiteral("Love it");
    case Kind::Flag: return QStringLiteral("Flag this moment");
    case Kind::Debrief: return QStringLiteral("Mission rating");
    case Kind::Leaving: return QStringLiteral("Why I left a mission");
    }
    return {};
}

QByteArray FeedbackDesk::Report::toJson() const
{
    QJsonObject contextObject;
    for (auto it = context.cbegin(); it != context.cend(); ++it)
        contextObject.insert(it.key(), it.value());
    QJsonObject object{
        {QStringLiteral("id"), id},
        {QStringLiteral("created"), isoText(created)},
        {QStringLiteral("kind"), kindText(kind)},
        {QStringLiteral("message"), message},
        {QStringLiteral("reasons"), QJsonArray::fromStringList(reasons)},
        {QStringLiteral("context"), contextObject},
        {QStringLiteral("app"), app},
        {QStringLiteral("sent"), sent},
    };
    if (rating)
        object.insert(QStringLiteral("rating"), *rating);
    // QJsonObject keeps its keys sorted, which is the file's order.
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

std::expected<FeedbackDesk::Report, QString> FeedbackDesk::Report::fromJson(const QByteArray &json)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        return std::unexpected(error.errorString());
    if (!doc.isObject())
        return std::unexpected(QStringLiteral("not an object"));
    const QJsonObject o = doc.object();
    auto missing = [](const char *key) { return std::unexpected(QStringLiteral("missing or mistyped \"%1\"").arg(QLatin1String(key))); };

    Report r;
    const QJsonValue id = o.value(QLatin1String("id"));
    if (!id.isString())
        return missing("id");
    r.id = id.toString();

    const QJsonValue created = o.value(QLatin1String("created"));
    const std::optional<QDateTime> date = created.isString() ? parseIsoDate(created.toString()) : std::nullopt;
    if (!date)
        return missing("created");
    r.created = *date;

    const std::optional<Kind> kind = kindFromText(o.value(QLatin1String("kind")).toString());
    if (!o.value(QLatin1String("kind")).isString() || !kind)
        return missing("kind");
    r.kind = *kind;

    const QJsonValue rating = o.value(QLatin1String("rating"));
    if (!rating.isUndefined() && !rating.isNull()) {
        const double value = rating.toDouble(std::nan(""));
        if (!rating.isDouble() || value != std::trunc(value) || std::abs(value) > 2147483647.0)
            return missing("rating");
        r.rating = static_cast<int>(value);
    }

    const QJsonValue message = o.value(QLatin1String("message"));
    if (!message.isString())
        return missing("message");
    r.message = message.toString();

    const QJsonValue reasons = o.value(QLatin1String("reasons"));
    if (!reasons.isArray())
        return missing("reasons");
    for (const QJsonValue &reason : reasons.toArray()) {
        if (!reason.isString())
            return missing("reasons");
        r.reasons.append(reason.toString());
    }

    const QJsonValue context = o.value(QLatin1String("context"));
    if (!context.isObject())
        return missing("context");
    const QJsonObject contextObject = context.toObject();
    for (auto it = contextObject.constBegin(); it != contextObject.constEnd(); ++it) {
        if (!it.value().isString())
            return missing("context");
        r.context.insert(it.key(), it.value().toString());
    }

    const QJsonValue app = o.value(QLatin1String("app"));
    if (!app.isString())
        return missing("app");
    r.app = app.toString();

    const QJsonValue sent = o.value(QLatin1String("sent"));
    if (!sent.isBool())
        return missing("sent");
    r.sent = sent.toBool();
    return r;
}

FeedbackDesk::FeedbackDesk(const QString &folder, QObject *parent)
    : QObject(parent)
    , m_folder(QDir::cleanPath(folder))
{
    // A failure here shows when a report is saved.
    std::error_code ignored;
    std::filesystem::create_directories(m_folder.toStdString(), ignored);
    loadSaved();
}

FeedbackDesk &FeedbackDesk::shared()
{
    static FeedbackDesk *desk = new FeedbackDesk(defaultFolder(), QCoreApplication::instance());
    return *desk;
}

QString FeedbackDesk::defaultFolder()
{
    // Never the temporary folder: a report written there would quietly be lost.
    return AppPaths::supportDir() + QStringLiteral("/feedback");
}

QString FeedbackDesk::fileFor(const Report &report) const
{
    return m_folder + QLatin1Char('/') + report.id + QStringLiteral(".json");
}

void FeedbackDesk::loadSaved()
{
    const quint64 generation = ++m_loadGeneration;
    m_loading = true;
    auto promise = std::make_shared<QPromise<QList<Report>>>();
    QFuture<QList<Report>> future = promise->future();
    promise->start();
    // A watcher owned by the desk rather than a continuation with the desk as context: a desk
    // deleted while the folder is still being read would leave the continuation a null context.
    auto *watcher = new QFutureWatcher<QList<Report>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        const QList<Report> reports = watcher->future().resultCount() > 0 ? watcher->result() : QList<Report>();
        if (generation != m_loadGeneration)
            return;
        m_loading = false;
        QSet<QString> ids;
        for (const Report &report : std::as_const(m_savedThisRun))
            ids.insert(report.id);
        QList<Report> merged = m_savedThisRun;
        for (const Report &report : reports) {
            if (!ids.contains(report.id))
                merged.append(report);
        }
        m_saved = merged;
        emit savedChanged();
        emit loaded();
    });
    watcher->setFuture(future);
    // Started after the watcher is attached, so the result always arrives through the event
    // loop, never inside this call.
    QThreadPool::globalInstance()->start([promise, folder = m_folder] {
        promise->addResult(readFolder(folder));
        promise->finish();
    });
}

QList<FeedbackDesk::Report> FeedbackDesk::readFolder(const QString &folder)
{
    QList<Report> reports;
    const QDir dir(folder);
    // Regular files only: reading a pipe would block.
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden, QDir::Unsorted);
    for (const QString &name : names) {
        if (QFileInfo(name).suffix() != QLatin1String("json"))
            continue;
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        if (file.size() > maxReportFileBytes)
            continue;
        const QByteArray data = file.read(maxReportFileBytes + 1);
        if (data.size() > maxReportFileBytes)
            continue;
        auto report = Report::fromJson(data);
        if (!report) {
            qCDebug(lcFeedback) << "skipped" << name << report.error();
            continue;
        }
        reports.append(std::move(*report));
    }
    std::stable_sort(reports.begin(), reports.end(),
                     [](const Report &a, const Report &b) { return a.created > b.created; });
    return reports;
}

QString FeedbackDesk::storedMessage(const QString &message)
{
    const QString trimmed = message.trimmed();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, trimmed);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1) {
        if (++count == maxMessageLength)
            return trimmed.left(finder.position());
    }
    return trimmed;
}

std::optional<FeedbackDesk::Report> FeedbackDesk::save(Kind kind, std::optional<int> rating, const QString &message,
                                                       const QStringList &reasons, const Context &context)
{
    auto fail = [this](const QString &reason) -> std::optional<Report> {
        qCWarning(lcFeedback) << "report not saved:" << reason;
        setProblem(kSavePrefix + reason);
        return std::nullopt;
    };

    const QDateTime created = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
    const QString timeText = isoText(created).replace(QLatin1Char(':'), QLatin1Char('-'));

    std::error_code ec;
    std::filesystem::create_directories(m_folder.toStdString(), ec);
    if (ec)
        return fail(QStringLiteral("couldn't make the folder %1 (%2).").arg(m_folder, QString::fromStdString(ec.message())));

    Report report;
    // Six random hex digits keep two reports of one second apart; never overwrite a file.
    for (int attempt = 0; attempt < 16; ++attempt) {
        report.id = timeText + QLatin1Char('-') + kindText(kind) + QLatin1Char('-')
                    + QUuid::createUuid().toString(QUuid::WithoutBraces).left(6).toUpper();
        if (!QFileInfo::exists(fileFor(report)))
            break;
    }
    report.created = created;
    report.kind = kind;
    report.rating = rating;
    report.message = storedMessage(message);
    report.reasons = reasons;
    report.context = context;
    report.app = appVersion();
    report.sent = false;

    QSaveFile file(fileFor(report));
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    const QByteArray bytes = report.toJson();
    if (file.write(bytes) != bytes.size())
        return fail(file.errorString());
    if (!file.commit())
        return fail(file.errorString());

    m_savedThisRun.prepend(report);
    m_saved.prepend(report);
    emit savedChanged();
    setProblem(std::nullopt);
    return report;
}

void FeedbackDesk::setProblem(std::optional<QString> problem)
{
    if (m_problem == problem)
        return;
    m_problem = std::move(problem);
    emit problemChanged();
}

QString FeedbackDesk::mailSubject(const Report &report)
{
    return QStringLiteral("Quillfield feedback: ") + title(report.kind);
}

QString FeedbackDesk::mailBody(const Report &report)
{
    QStringList lines;
    QString titleLine = title(report.kind);
    if (report.rating)
        titleLine += QStringLiteral(" \u00B7 %1/5").arg(*report.rating);
    lines << titleLine << QString();
    if (!report.message.isEmpty())
        lines << report.message << QString();
    if (!report.reasons.isEmpty())
        lines << QStringLiteral("Reasons: ") + report.reasons.join(QStringLiteral("; ")) << QString();
    lines << QStringLiteral("\u2014") << QStringLiteral("Quillfield ") + report.app;
    for (auto it = report.context.cbegin(); it != report.context.cend(); ++it)
        lines << it.key() + QStringLiteral(": ") + it.value();
    return lines.join(QLatin1Char('\n'));
}

std::optional<QUrl> FeedbackDesk::mailURL(const Report &report) const
{
    static const QRegularExpression address(QStringLiteral("^[^\\s@?#/]+@[^\\s@?#/]+$"));
    if (!address.match(m_supportAddress).hasMatch())
        return std::nullopt;
    // Every reserved character encoded, so '&', '=', '+' and '#' in the text survive.
    const QString query = QStringLiteral("subject=") + QString::fromLatin1(QUrl::toPercentEncoding(mailSubject(report)))
                          + QStringLiteral("&body=") + QString::fromLatin1(QUrl::toPercentEncoding(mailBody(report)));
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(m_supportAddress, QUrl::StrictMode);
    url.setQuery(query, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

QString FeedbackDesk::appVersion(const QString &version, const QString &build)
{
    return QStringLiteral("%1 (%2) Linux").arg(version.isEmpty() ? QStringLiteral("?") : version,
                                              build.isEmpty() ? QStringLiteral("?") : build);
}

QString FeedbackDesk::appVersion()
{
    QString build;
#ifdef QF_BUILD
    build = QStringLiteral(QF_BUILD);
#endif
    return appVersion(QCoreApplication::applicationVersion(), build);
}

FeedbackDesk::Context FeedbackDesk::sessionContext(const SessionFacts &facts)
{
    Context c;
    c.insert(QStringLiteral("seat"), facts.mySectorIds.join(QLatin1Char(',')));
    c.insert(QStringLiteral("position"), facts.positionLabel);
    switch (facts.engine) {
    case SessionFacts::Engine::OnDevice: c.insert(QStringLiteral("engine"), QStringLiteral("in the app")); break;
    case SessionFacts::Engine::ThisComputer: c.insert(QStringLiteral("engine"), QStringLiteral("this computer")); break;
    case SessionFacts::Engine::Online: c.insert(QStringLiteral("engine"), QStringLiteral("online")); break;
    }
    c.insert(QStringLiteral("simTime"), facts.simClockText);
    c.insert(QStringLiteral("simTimeSec"), wholeText(facts.worldTimeSec));
    c.insert(QStringLiteral("aircraftOnScope"), QString::number(facts.aircraftCount));
    c.insert(QStringLiteral("trafficLevel"), facts.trafficLevel);

    QStringList radio;
    for (qsizetype i = std::max<qsizetype>(0, facts.myRadio.size() - 8); i < facts.myRadio.size(); ++i) {
        const SessionFacts::RadioLine &line = facts.myRadio.at(i);
        const QString who = line.speaker == QLatin1String("controller") ? QStringLiteral("ATC") : line.callsign;
        radio << who + QStringLiteral(": ") + line.text;
    }
    c.insert(QStringLiteral("radioLog"), radio.join(QStringLiteral(" | ")));

    if (facts.mission) {
        c.insert(QStringLiteral("mission"), facts.mission->missionId);
        c.insert(QStringLiteral("missionState"), facts.mission->state);
        c.insert(QStringLiteral("missionStep"), QString::number(qint64(facts.mission->stepIndex) + 1));
        c.insert(QStringLiteral("missionElapsedSec"), wholeText(facts.mission->elapsedSec));
        c.insert(QStringLiteral("missionStars"), QString::number(facts.mission->stars));
    }
    if (facts.selected) {
        const SessionFacts::Aircraft &ac = *facts.selected;
        c.insert(QStringLiteral("selected"), ac.callsign);
        c.insert(QStringLiteral("selectedState"), wholeText(ac.altFt) + QStringLiteral("ft hdg ") + wholeText(ac.hdgDeg)
                                                      + QLatin1Char(' ') + wholeText(ac.iasKts) + QStringLiteral("kt"));
    }
    c.removeIf([](const auto &entry) { return entry.value().isEmpty(); });
    return c;
}
