#include "theme/Eyebrow.h"

#include <QFontDatabase>

Eyebrow::Eyebrow(const QString &text, const QColor &color, QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(12 * 72.0 / 96.0);
    font.setWeight(QFont::Medium);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 2.4);
    setFont(font);
    // Its own text colour even inside a button, whose text role children would take otherwise.
    setForegroundRole(QPalette::WindowText);
    setColor(color);
    setEyebrowText(text);
}

void Eyebrow::setEyebrowText(const QString &text)
{
    setText(text.toUpper());
}

void Eyebrow::setColor(const QColor &color)
{
    QPalette p = palette();
    p.setColor(QPalette::WindowText, color);
    setPalette(p);
}
