/*
 * Holds the fixed colours and opacities as shared constants: the solid colours are fully opaque,
 * the three runway state tints carry their own alpha, and the two opacities at the end have to be
 * applied separately when painting.
 */
#pragma once

#include <QColor>

// The ground radar's colours (sRGB).
namespace SurfacePalette {

inline const QColor groundBackground{10, 16, 21};
inline const QColor apronFill{20, 28, 34};
inline const QColor hangarFill{26, 34, 41};
inline const QColor terminalFill{38, 49, 59};
inline const QColor terminalEdge{58, 74, 88};
inline const QColor taxilaneColor{34, 43, 51};
inline const QColor taxiwayColor{39, 49, 58};
inline const QColor standLineColor{59, 70, 80};
inline const QColor centreLineColor{182, 154, 60}; // drawn at opacity centreLineOpacity
inline const QColor runwayColor{59, 70, 81};
inline const QColor runwayMarkColor{223, 230, 236};
// The channels run from 0 to 1 here, hence the divisions by 255; the last argument is alpha.
// Blended over runwayColor, red comes to 0.28 × 255 + 0.72 × 59, about 114.
inline const QColor runwayOccupied = QColor::fromRgbF(1.0f, 90 / 255.0f, 80 / 255.0f, 0.28f);
// Same RGB as arrivalColor, as runwayDeparture is to departureColor; change each pair together to
// keep them matching.
inline const QColor runwayArrival = QColor::fromRgbF(242 / 255.0f, 193 / 255.0f, 78 / 255.0f, 0.22f);
inline const QColor runwayDeparture = QColor::fromRgbF(99 / 255.0f, 205 / 255.0f, 218 / 255.0f, 0.18f);
inline const QColor holdBarColor{224, 180, 58};
inline const QColor spotColor{159, 208, 168};
inline const QColor labelColor{139, 152, 163};
inline const QColor spineLabelColor{201, 179, 106};
inline const QColor standNameColor{110, 124, 135};
inline const QColor routeColor{79, 230, 192};
inline const QColor previewColor{124, 240, 255};
inline const QColor arrivalColor{242, 193, 78};
inline const QColor departureColor{99, 205, 218};
inline const QColor idleColor{111, 126, 132};
inline const QColor selectedColor{255, 255, 255};
inline const QColor tagTextColor{216, 226, 234};
inline const QColor tagDimColor{127, 140, 149};
inline const QColor leaderDimColor{74, 88, 96};

// Not part of centreLineColor, whose alpha is full: painting with that colour alone gives a solid
// line.
inline constexpr double centreLineOpacity = 0.55;
inline constexpr double labelPlateOpacity = 0.75;

} // namespace SurfacePalette
