/*
 * Holds one shared set of constant colours: each is an inline const object, so a source that
 * includes this header uses the same instance without defining its own. Solid tones are given as 0
 * to 255 channels, while tones with an alpha below 1 go through fromRgbF and blend with what lies
 * beneath.
 */
#pragma once

#include <QColor>

// The cool palette of the scope, the panels and sheets over it and the extra radar windows.
namespace ScopeTheme {

inline const QColor background{5, 8, 13};
// The 0.86 cover applies only where the colour is used as it stands: PanelBackground::paint copies
// it and raises the copy to full opacity.
inline const QColor panel = QColor::fromRgbF(12 / 255.0f, 18 / 255.0f, 27 / 255.0f, 0.86f);
inline const QColor panelSolid = QColor::fromRgbF(14 / 255.0f, 21 / 255.0f, 32 / 255.0f, 0.94f);
inline const QColor line = QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.07f);
inline const QColor lineStrong = QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.14f);
inline const QColor text{232, 238, 246};
inline const QColor textDim{154, 168, 187};
inline const QColor textMuted{95, 109, 128};
inline const QColor accent{94, 230, 255};
inline const QColor accentSoft = QColor::fromRgbF(94 / 255.0f, 230 / 255.0f, 1.0f, 0.14f);
inline const QColor good{74, 222, 159};
inline const QColor warning{255, 181, 71};
inline const QColor danger{255, 77, 109};
inline const QColor caution{255, 216, 77};
inline const QColor slate = QColor::fromRgbF(150 / 255.0f, 168 / 255.0f, 192 / 255.0f, 0.55f);
inline const QColor ice{207, 217, 230};
inline const QColor steel = QColor::fromRgbF(0.35f, 0.55f, 0.86f);
inline const QColor haze = QColor::fromRgbF(160 / 255.0f, 176 / 255.0f, 200 / 255.0f, 0.55f);

} // namespace ScopeTheme
