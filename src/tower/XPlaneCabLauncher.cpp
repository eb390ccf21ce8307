/*
 * Carries out a hand-off as a chain of asynchronous steps: find the folder, check the plugin,
 * write the hand-off file, probe the web API, then either post the flight to a running X-Plane or
 * start the program and poll until it answers. Disk searches and file writes run on worker
 * threads, and their continuations return to the launcher's thread, where phases and members
 * change. One shared Job carries the data from step to step. Each new hand-off raises
 * m_generation, and a step whose job has an older number stops without touching the phase.
 */
#include "tower/XPlaneCabLauncher.h"

#include "engine/SettingsStore.h"
#include "engine/XPlaneProbe.h"
#include "theme/Theme.h"
#include "tower/XPlaneTower.h"
#include "tower/XPlaneWindow.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QSaveFile>
#include <QTimer>
#include <QtConcurrent>

#include <unistd.h>

// What one hand-off knows, filled in as the steps go. The lambdas of the pending step hold it by
// shared_ptr, so it lives as long as something still waits for it.
struct XPlaneCabLauncher::Job
{
    quint64 generation = 0;
    QString icao;
    QString sectorId;
    // Kept beside sectorId because the two differ when there is no sector: the file gets an empty
    // string, while the watched sector stays unset.
    std::optional<QString> watched;
    XPlaneTower::Cab cab;
    QUrl serverUrl;
    QString folder;
    // On the scale of Options::clockMs, not wall time; set only once X-Plane has been started.
    qint64 deadlineMs = 0;
};

namespace {

// Writes whole or not at all; the error text, empty on success.
QString saveFile(const QString &path, const QByteArray &data)
{
    QSaveFile file(path);
    // The order matters: commit() is reached only after a full write. On a short write the
    // QSaveFile is destroyed uncommitted, which leaves an existing file at that path as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        return file.errorString();
    return {};
}

QString loginName()
{
    const QByteArray user = qgetenv("USER");
    // An empty name makes searchPlaces() leave out the mounted volumes.
    return user.isEmpty() ? QString() : QString::fromLocal8Bit(user);
}

} // namespace

XPlaneCabLauncher::XPlaneCabLauncher(QObject *parent) : XPlaneCabLauncher(Options(), parent) { }

XPlaneCabLauncher::XPlaneCabLauncher(Options options, QObject *parent)
    : XPlaneTowerLauncher(parent), m_options(std::move(options))
{
    // Each option left unset gets its real counterpart here, so the steps can call them without
    // checking. The chooser is the exception: it stays empty, and withFolder() tests for it.
    if (!m_options.apiBase.isValid())
        m_options.apiBase = XPlaneTower::kApiBase;
    if (!m_options.starter)
        m_options.starter = [](const QString &program, const QStringList &arguments) -> std::expected<void, QString> {
            // The program itself, its one argument, no shell in between.
            if (!QProcess::startDetached(program, arguments, QFileInfo(program).absolutePath()))
                return std::unexpected(QStringLiteral("%1 could not be run.").arg(QFileInfo(program).fileName()));
            return {};
        };
    if (!m_options.clockMs) {
        // Copies of the lambda share one timer and so count from the same start. Elapsed time is
        // used because a change of the system clock must not shorten or stretch the wait for
        // X-Plane.
        auto started = std::make_shared<QElapsedTimer>();
        started->start();
        m_options.clockMs = [started] { return started->elapsed(); };
    }
    if (!m_options.now)
        m_options.now = [] { return QDateTime::currentDateTimeUtc(); };
    if (m_options.home.isEmpty())
        m_options.home = QDir::homePath();
    if (m_options.user.isEmpty())
        m_options.user = loginName();
    if (!m_options.store)
        m_options.store = &SettingsStore::instance();
    // The launcher is the parent of the manager made here and deletes it; one passed in keeps its
    // own owner.
    if (!m_options.network)
        m_options.network = new QNetworkAccessManager(this);
    if (!m_options.raiser)
        m_options.raiser = [] { XPlaneWindow::raise(); };
}

QFileDialog *XPlaneCabLauncher::folderDialog(QWidget *parent)
{
    auto *dialog = new QFileDialog(parent, kChooserTitle, QDir::homePath());
    // The desktop's own chooser ignores the game's look; this one wears it.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Choose"));
    dialog->setObjectName(QStringLiteral("xplaneFolderDialog"));
    dialog->setWindowModality(Qt::WindowModal);
    Theme::dressDialog(dialog);
    return dialog;
}

std::optional<QString> XPlaneCabLauncher::chooseFolder(QWidget *parent)
{
    // The unique_ptr deletes the dialog on return even when it has a parent; a deleted QObject
    // takes itself off its parent's list, so it isn't deleted twice.
    std::unique_ptr<QFileDialog> dialog(folderDialog(parent));
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return std::nullopt;
    return dialog->selectedFiles().constFirst();
}

bool XPlaneCabLauncher::current(const std::shared_ptr<Job> &job) const
{
    // For example, job 1 is still searching when a second hand-off raises m_generation to 2: 1 !=
    // 2, so job 1's later answers are dropped. Work already running isn't cancelled, only its
    // result is ignored.
    return job->generation == m_generation;
}

void XPlaneCabLauncher::fail(const std::shared_ptr<Job> &job, const QString &text)
{
    // A superseded job fails silently, or its error would overwrite the progress of the newer
    // hand-off.
    if (current(job))
        setPhase(Phase::failed(text));
}

void XPlaneCabLauncher::open(const std::shared_ptr<Job> &job)
{
    if (!current(job))
        return;
    // Set before the phase changes, so whoever reacts to the opened phase already reads the new
    // sector. A hand-off without a sector clears the previous one.
    m_watched = job->watched;
    // m_probe is a QPointer and turns null when the probe is destroyed, so this check also covers
    // a probe that went away.
    if (m_probe)
        m_probe->setWatchedSectorId(job->watched);
    setPhase(Phase::opened(job->cab.name));
    // The player asked to watch: X-Plane comes up in front of the game.
    m_options.raiser();
}

void XPlaneCabLauncher::handOff(const QString &icao, const std::optional<QString> &sectorId,
                                const std::optional<QUrl> &engineURL)
{
    auto job = std::make_shared<Job>();
    // Raised before anything can fail, so even a hand-off that stops at the next check makes the
    // earlier ones stale.
    job->generation = ++m_generation;
    job->icao = icao;
    job->sectorId = sectorId.value_or(QString());
    job->watched = sectorId;
    const std::optional<XPlaneTower::Cab> cab = XPlaneTower::cab(icao);
    if (!cab) {
        fail(job, icao + QStringLiteral(" has no X-Plane tower view yet."));
        return;
    }
    job->cab = *cab;
    const std::optional<QUrl> server = XPlaneTower::serverUrl(engineURL);
    if (!server) {
        fail(job, QStringLiteral("The engine isn't connected yet."));
        return;
    }
    job->serverUrl = *server;
    setPhase(Phase::working(QStringLiteral("Finding X-Plane…")));
    // The settings are read here and captured by value, so the worker thread touches neither the
    // store nor m_options.
    QtConcurrent::run([stored = m_options.store->stringValue(XPlaneTower::kFolderKey), home = m_options.home,
                       media = m_options.mediaRoot, user = m_options.user] {
        return XPlaneTower::findFolder(stored, home, media, user);
    }).then(this, [this, job](std::optional<QString> folder) { withFolder(job, std::move(folder)); });
}

void XPlaneCabLauncher::withFolder(std::shared_ptr<Job> job, std::optional<QString> folder)
{
    if (!current(job))
        return;
    if (!folder && m_options.chooser) {
        const std::optional<QString> chosen = m_options.chooser();
        // A modal chooser runs its own event loop, in which another hand-off may have begun; the
        // job has to be checked again after it returns.
        if (!current(job))
            return;
        if (!chosen) {
            // The player changed their mind: nothing failed, and nothing is told later.
            setPhase(Phase::idle());
            return;
        }
        // Only a valid choice is stored, and the next search tries it first. An invalid one leaves
        // folder empty and ends in the same failure as having no chooser.
        if (XPlaneTower::isValidFolder(*chosen)) {
            m_options.store->setValue(XPlaneTower::kFolderKey, *chosen);
            folder = chosen;
        }
    }
    if (!folder) {
        fail(job, kNoFolderText);
        return;
    }
    job->folder = *folder;
    QtConcurrent::run([folder = *folder] { return XPlaneTower::pluginInstalled(folder); })
        .then(this, [this, job](bool installed) { afterPlugin(job, installed); });
}

void XPlaneCabLauncher::afterPlugin(std::shared_ptr<Job> job, bool installed)
{
    if (!current(job))
        return;
    if (!installed) {
        fail(job, QStringLiteral("The Quillfield plugin isn't installed in X-Plane (") + job->folder
                      + QStringLiteral("/Resources/plugins/CabLink)."));
        return;
    }
    // Built only after the plugin check, so the issue time in it is close to the write. The worker
    // gets finished bytes and needs nothing from the job but the folder.
    const QByteArray data = XPlaneTower::handoffJson(job->icao, job->cab, job->serverUrl, job->sectorId, m_options.now());
    QtConcurrent::run([folder = job->folder, data] {
        const QString prefs = QDir(folder).filePath(XPlaneTower::kPreferencesDir);
        QDir().mkpath(prefs); // a failure shows in the write below
        return saveFile(QDir(prefs).filePath(XPlaneTower::kHandoffFile), data);
    }).then(this, [this, job](const QString &error) { afterHandoffWritten(job, error); });
}

void XPlaneCabLauncher::afterHandoffWritten(std::shared_ptr<Job> job, const QString &error)
{
    if (!current(job))
        return;
    if (!error.isEmpty()) {
        fail(job, QStringLiteral("Couldn't write to X-Plane's preferences folder: ") + error);
        return;
    }
    // The hand-off file is in place before either branch, so it is there by the time X-Plane loads
    // the flight. An answering API means X-Plane is running and only needs the flight; otherwise
    // it is started.
    probe([this, job](bool up) {
        if (!current(job))
            return;
        if (up)
            loadFlight(job);
        else
            startXPlane(job);
    });
}

// Calls answer from the reply's finished signal, with false for a refused connection, a timeout or
// a status other than 200. It knows no job, so each caller checks current() itself.
void XPlaneCabLauncher::probe(std::function<void(bool)> answer)
{
    // The base must end in a slash: "/api/" resolves to "/api/capabilities", while "/api" would
    // lose its last part and give "/capabilities".
    QNetworkRequest request(m_options.apiBase.resolved(QUrl(QStringLiteral("capabilities"))));
    request.setTransferTimeout(m_options.probeTimeoutMs);
    QNetworkReply *reply = m_options.network->get(request);
    connect(reply, &QNetworkReply::finished, this, [reply, answer = std::move(answer)] {
        reply->deleteLater();
        answer(reply->error() == QNetworkReply::NoError
               && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200);
    });
}

void XPlaneCabLauncher::loadFlight(std::shared_ptr<Job> job)
{
    setPhase(Phase::working(QStringLiteral("Loading ") + job->icao + QStringLiteral(" in X-Plane…")));
    QNetworkRequest request(m_options.apiBase.resolved(QUrl(QStringLiteral("v3/flight"))));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(m_options.loadTimeoutMs);
    // The web API takes the flight wrapped in "data"; the file written by startXPlane() holds the
    // same object without the wrapper.
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("data"),
                                                       XPlaneTower::flightJson(job->icao, job->cab.ramp)}})
                                .toJson(QJsonDocument::Compact);
    QNetworkReply *reply = m_options.network->post(request, body);
    connect(reply, &QNetworkReply::finished, this, [this, job, reply] {
        reply->deleteLater();
        if (!current(job))
            return;
        const QVariant statusValue = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // No status means no HTTP answer at all, such as a timeout or a closed connection, so the
        // network's own error text is shown. An HTTP error like 404 has a status and goes on to
        // the body below.
        if (!statusValue.isValid()) {
            fail(job, reply->errorString());
            return;
        }
        const int status = statusValue.toInt();
        if (status >= 200 && status <= 299) {
            open(job);
            return;
        }
        // The answer's body is X-Plane's words: cut to a few lines, shown as plain text.
        QString text = QString::fromUtf8(reply->readAll());
        if (text.size() > kBodyLimit)
            text = text.left(kBodyLimit);
        // The body is filled in last, so a "%1" inside it isn't taken for a place marker.
        fail(job, QStringLiteral("X-Plane didn't load %1 (HTTP %2) %3").arg(job->icao).arg(status).arg(text));
    });
}

// The flight file has to be written before the program starts, since its path is passed on the
// command line.
void XPlaneCabLauncher::startXPlane(std::shared_ptr<Job> job)
{
    setPhase(Phase::working(QStringLiteral("Starting X-Plane…")));
    const QByteArray flight = QJsonDocument(XPlaneTower::flightJson(job->icao, job->cab.ramp)).toJson(QJsonDocument::Compact);
    const QString flightPath = QDir(QDir(job->folder).filePath(XPlaneTower::kPreferencesDir)).filePath(XPlaneTower::kFlightFile);
    QtConcurrent::run([flightPath, flight] { return saveFile(flightPath, flight); })
        .then(this, [this, job, flightPath](const QString &error) {
            if (!current(job))
                return;
            if (!error.isEmpty()) {
                fail(job, QStringLiteral("Couldn't write the flight for X-Plane: ") + error);
                return;
            }
            // Looked up again just before the start: isValidFolder() only asks that the file
            // exists, while executable() also wants it runnable and inside the folder.
            const std::optional<QString> program = XPlaneTower::executable(job->folder);
            if (!program) {
                fail(job, QStringLiteral("X-Plane didn't start: ") + XPlaneTower::kExecutable
                              + QStringLiteral(" in that folder is not a program this computer can run."));
                return;
            }
            // One list entry is one argument, so the spaces in a folder such as "X-Plane 12" don't
            // split the path.
            const auto started = m_options.starter(*program, {QStringLiteral("--new_flight_json=") + flightPath});
            if (!started) {
                fail(job, QStringLiteral("X-Plane didn't start: ") + started.error());
                return;
            }
            // Counted from the start of the program: at clock 5000 with the default wait of 300000
            // the deadline is 305000.
            job->deadlineMs = m_options.clockMs() + m_options.startWaitMs;
            waitForApi(job);
        });
}

// Polls by probe, pause, probe again. Each round begins from a timer or a reply, so a long wait
// doesn't deepen the call stack.
void XPlaneCabLauncher::waitForApi(std::shared_ptr<Job> job)
{
    probe([this, job](bool up) {
        if (!current(job))
            return;
        // Straight to open() without loadFlight(): X-Plane was already given the flight on its
        // command line.
        if (up) {
            open(job);
            return;
        }
        // Tested only after a failed probe, so an answer that comes late still counts. With the
        // default pause and timeout of 2000 each, the failure may come about four seconds after
        // the deadline.
        if (m_options.clockMs() > job->deadlineMs) {
            fail(job, QStringLiteral("X-Plane started but its web API didn't answer. Check Settings > Network > "
                                     "\"Incoming traffic\" is allowed for the web API."));
            return;
        }
        QTimer::singleShot(m_options.pauseMs, this, [this, job] {
            // A newer hand-off may have begun during the pause; the old job then stops polling
            // here.
            if (current(job))
                waitForApi(job);
        });
    });
}
