#pragma once

#include <QColor>
#include <QString>

// A chart's colour from its text ("#9aa8bb"): every '#' at either end dropped, the rest read as
// an unsigned 32-bit hexadecimal number whose low 24 bits are red, green and blue. Text that
// does not read, or reads past 32 bits, is white. Always opaque.
QColor chartColor(const QString &text);
