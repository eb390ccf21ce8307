/*
 * Asks the web service for the newest version, compares it with the running one and presents the
 * outcome. checkForUpdates sends one request at a time, and read turns the answer into an Outcome
 * without touching any state. Transport, base address and presentation can each be replaced
 * through Parts.
 */
#include "career/AppUpdater.h"

#include "career/NewsCenter.h"
#include "career/UpdateDialog.h"
#include "engine/SettingsStore.h"
#include "engine/WebBase.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QVersionNumber>

AppUpdater::AppUpdater(Parts parts, QObject *parent)
    : QObject(parent)
    , m_parts(std::move(parts))
{
    m_parts.transport = WebTransport::orNetwork(std::move(m_parts.transport));
    if (!m_parts.base)
        m_parts.base = [] { return WebBase::fromSettings(SettingsStore::instance()); };
    if (!m_parts.present) {
        m_parts.present = [](const Outcome &outcome) {
            auto *dialog = new UpdateDialog(outcome, QApplication::activeWindow());
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->open();
        };
    }
}

// The updater belongs to the application object and is deleted with it; the guarded pointer then
// turns null, so no dangling object is returned.
AppUpdater &AppUpdater::shared()
{
    static QPointer<AppUpdater> updater;
    if (!updater)
        updater = new AppUpdater(Parts(), QCoreApplication::instance());
    return *updater;
}

AppUpdater::Outcome AppUpdater::read(const WebAnswer &answer, const QString &runningVersion)
{
    if (answer.error || answer.status != 200)
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(answer.body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    const QJsonObject o = document.object();
    const QJsonValue version = o.value(QLatin1StringView("version"));
    if (!version.isString())
        return {};
    // suffix is where number parsing stopped. "1.4.0" stops at 5, its full length, and counts;
    // "1.4.0-beta" also stops at 5 but is 10 long, so it is refused.
    qsizetype suffix = 0;
    const QVersionNumber offered = QVersionNumber::fromString(version.toString(), &suffix);
    const QVersionNumber running = QVersionNumber::fromString(runningVersion);
    // Only a version read whole counts.
    if (offered.isNull() || suffix != version.toString().size() || running.isNull())
        return {};
    // Segments compare as numbers, so 1.10.0 is newer than 1.9.0. A running version ahead of the
    // offered one also counts as current.
    if (QVersionNumber::compare(offered, running) <= 0)
        return {Outcome::Kind::current, {}, {}, std::nullopt};
    // The download page opens in the browser only when it is an https page.
    const std::optional<QUrl> page = NewsCenter::httpsURL(o.value(QLatin1StringView("url")));
    if (!page)
        return {};
    return {Outcome::Kind::newer, version.toString(), o.value(QLatin1StringView("notes")).toString(), page};
}

QString AppUpdater::text(const Outcome &outcome)
{
    switch (outcome.kind) {
    case Outcome::Kind::newer: return QStringLiteral("Quillfield %1 is available.").arg(outcome.version);
    case Outcome::Kind::current: return QStringLiteral("You have the newest version of Quillfield.");
    case Outcome::Kind::failed: return QStringLiteral("Couldn't check for updates. Try again later.");
    }
    return {};
}

void AppUpdater::checkForUpdates()
{
    // Only the answer callback clears this flag, so a transport has to call back after a failure
    // or timeout too.
    if (m_checking)
        return;
    m_checking = true;
    emit canCheckChanged(false);
    WebRequest request;
    request.method = "GET";
    request.url = WebBase::join(m_parts.base(), QStringLiteral("api/updates"));
    request.timeoutMs = 20'000;
    request.addHeader(WebBase::clientHeader, WebBase::clientTag().toUtf8());
    // The answer may arrive after the updater is gone, and is then dropped.
    const QPointer<AppUpdater> self(this);
    m_parts.transport(request, [self](const WebAnswer &answer) {
        if (!self)
            return;
        // Cleared before presenting, so a new check can start while the outcome is on screen.
        self->m_checking = false;
        emit self->canCheckChanged(true);
        self->m_parts.present(read(answer, QCoreApplication::applicationVersion()));
    });
}
