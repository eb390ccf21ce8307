#include "missions/MKicker.h"

#include "theme/ScopeTheme.h"
#include "theme/Theme.h"

MKicker::MKicker(const QString &text, QWidget *parent) : QLabel(parent)
{
    QFont f = Theme::mono(12, QFont::Medium);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    setFont(f);
    setTextFormat(Qt::PlainText);
    setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(Theme::css(ScopeTheme::accent)));
    setKickerText(text);
}

void MKicker::setKickerText(const QString &text)
{
    setText(text.toUpper());
}
