#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// Hands things to the desktop: URLs to their handlers, files to the file manager.
namespace DesktopActions {
// Opens the URL with the desktop's handler (a "mailto" link opens a new message); false when
// nothing on this computer opens it.
bool openUrl(const QUrl &url);
// Shows the file selected in its folder through the file manager's D-Bus interface; without
// one, opens the folder. `failed` runs when nothing showed it, at once or when the file
// manager refused later.
void showInFolder(const QString &filePath, std::function<void()> failed = {});
} // namespace DesktopActions
