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

// An airfield's reference point.
struct Field
{
    double lat = 0;
    double lon = 0;
};
// The airfields the page knows, with their reference points; none for any other.
std::optional<Field> fieldPosition(const QString &icao);

// The hour of the simulated day, 0 up to 24, for a world time and the day's start minute;
// 12 without a start (no hello yet).
double hourOfDay(double worldTimeSec, std::optional<qint64> startMinuteOfDay);

// The folder of the 3D page in the application's resources; none unless it holds "tower3d.html".
std::optional<QString> pageFolder();
// Offered for an airfield of the reference table, and only while the page is installed.
bool isAvailable(const QString &icao);

// Called before the application object exists. The web engine's sandbox refuses the root
// user and then ends the whole program; run as root, the engine goes without it. Its pages
// only ever load this program's own files (the 3D page through qf3d, the core page from the
// resources), so the sandbox guards nothing a player could bring in.
void prepareWebEngine();

} // namespace Tower3D
