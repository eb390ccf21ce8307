#pragma once

#include <QList>
#include <QString>

#include <optional>

// The out-the-window 3D tower view: its cameras and where it is offered.
namespace Tower3D {

// The cameras, in the order the toolbar lists them.
enum class View { tower, spotter, ramp, orbit, follow };

QList<View> allViews();
QString rawValue(View view);
// None for a text that names no camera.
std::optional<View> fromRaw(const QString &raw);

// The folder of the 3D page in the application's resources; none unless it holds "tower3d.html".
std::optional<QString> pageFolder();
// Offered for an airfield of the reference table, and only while the page is installed.
bool isAvailable(const QString &icao);

} // namespace Tower3D
