#pragma once

#include <QString>
#include <QUrl>

// Hands things to the desktop: URLs to their handlers, files to the file manager.
namespace DesktopActions {
// Opens the URL with the desktop's handler (a "mailto" link opens a new message).
bool openUrl(const QUrl &url);
// Shows the file selected in its folder through the file manager's D-Bus interface; without
// one, opens the folder.
bool showInFolder(const QString &filePath);
} // namespace DesktopActions
