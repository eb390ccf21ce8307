#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

class QApplication;
class QLabel;
class QVBoxLayout;
class QWidget;

// The warm palette of the lobby-side screens, and the text fonts every view uses.
// Sizes are the design's points: device-independent pixels at Qt's 96-dpi reference.
class QLayout;

namespace Theme {

inline const QColor background{0, 0, 0};
inline const QColor card{24, 24, 24};
inline const QColor cardRaised{31, 31, 31};
inline const QColor cardSelected{39, 39, 39};
inline const QColor track{49, 49, 49};
inline const QColor text{245, 243, 238};
inline const QColor textDim{184, 180, 170};
inline const QColor textMuted{133, 128, 119};
inline const QColor accent{255, 181, 71};
inline const QColor onAccent{26, 18, 6};
inline const QColor accentSoft = QColor::fromRgbF(1.0f, 181 / 255.0f, 71 / 255.0f, 0.14f);
inline const QColor good{89, 217, 142};
inline const QColor line = QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.08f);
inline const QColor lineStrong = QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.16f);

// PostScript names of the faces the two font functions pick.
QString fontFace(QFont::Weight weight);
QString monoFace(QFont::Weight weight);

// Barlow: SemiBold for semibold and heavier named weights, Medium for medium, else Regular.
QFont font(qreal size, QFont::Weight weight = QFont::Normal);
// JetBrains Mono: Regular for the regular weight, Medium for any other.
QFont mono(qreal size, QFont::Weight weight = QFont::Normal);
// The desktop's own font (and its fixed-width one) at `size` design points, for the lobby-side
// pages that read as the system's.
QFont systemFont(qreal size, QFont::Weight weight = QFont::Normal);
QFont systemMono(qreal size, QFont::Weight weight = QFont::Normal);

// Registers every .ttf directly inside `folder` (default: the fonts beside the binary) for this
// process only. Files that fail are skipped; returns how many registered.
int registerFonts(const QString &folder = {});

// The colour as a style-sheet value: rgba(r, g, b, alpha).
QString css(const QColor &color);

// The text for a button, action or menu title, shown as written: each '&' doubled, so Qt takes
// it for text rather than the mark of a keyboard mnemonic ("Profile & scores").
QString plainTitle(QString text);

// A word-wrapped label that shows its text as plain text, in the font and colour.
QLabel *label(const QString &text, const QFont &font, const QColor &color, QWidget *parent = nullptr);
// Sets the colour a label's text is drawn in.
void setTextColor(QWidget *label, const QColor &color);
// A tooltip that shows `text` literally, even when it looks like markup (text from the engine).
QString plainToolTip(const QString &text);
// Paints the widget's background in the colour.
void fill(QWidget *widget, const QColor &background);
// A rounded card of grouped rows (settings-style) inside `parent`; its rows go in the returned column.
QVBoxLayout *groupCard(QWidget *parent, QWidget **card = nullptr);
// A row of a group card: the label on the left (one line), `control` on the right, at most
// `maxWidth` wide when given.
QWidget *labelledRow(const QString &label, QWidget *control, int maxWidth = 0);
// Empties a layout and deletes the widgets it held.
void clearLayout(QLayout *layout);
// The same, deleting the widgets only once control returns to the event loop (hidden at once):
// for rows one of which may be the sender of what rebuilds them.
void clearLayoutLater(QLayout *layout);

// The dark palette taken from the theme.
QPalette darkPalette();
// Fusion with the dark palette, and the theme's text font as the default.
void applyDarkLook(QApplication &app);
// Gives a dialog or message box the dark palette and the text font of its own, so it matches
// the window it opens over whatever palette the desktop hands the application.
// A message box also gets the game's buttons (the default one filled, destructive ones red)
// and its glyph in place of the platform's icon.
void dressDialog(QWidget *dialog);
// The style of a dressed message box and of the update dialog, and their fill.
QString dialogStyleSheet();
QColor dialogFill();

} // namespace Theme
