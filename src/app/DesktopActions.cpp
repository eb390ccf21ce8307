#include "app/DesktopActions.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcDesktop, "quillfield.desktop")

namespace DesktopActions {

bool openUrl(const QUrl &url)
{
    const bool ok = QDesktopServices::openUrl(url);
    if (!ok)
        qCWarning(lcDesktop) << "no handler for" << url.scheme() << "links";
    return ok;
}

void showInFolder(const QString &filePath, std::function<void()> failed)
{
    const QFileInfo file(filePath);
    const QString folder = file.isDir() ? file.absoluteFilePath() : file.absolutePath();
    const QString service = QStringLiteral("org.freedesktop.FileManager1");
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected() && bus.interface()) {
        const auto registered = bus.interface()->isServiceRegistered(service);
        const bool activatable = bus.interface()->activatableServiceNames().value().contains(service);
        if ((registered.isValid() && registered.value()) || activatable) {
            QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                                               service, QStringLiteral("ShowItems"));
            call << QStringList{QUrl::fromLocalFile(file.absoluteFilePath()).toString()} << QString();
            // Asynchronous, so a slow file manager never stalls the window; a refusal falls
            // back to opening the folder.
            auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
            QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [watcher, folder, failed] {
                if (watcher->isError()) {
                    qCInfo(lcDesktop) << "file manager refused:" << watcher->error().message();
                    if (!openUrl(QUrl::fromLocalFile(folder)) && failed)
                        failed();
                }
                watcher->deleteLater();
            });
            return;
        }
    }
    if (!openUrl(QUrl::fromLocalFile(folder)) && failed)
        failed();
}

} // namespace DesktopActions
