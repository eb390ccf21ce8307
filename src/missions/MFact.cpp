#include "missions/MFact.h"

#include "theme/ScopeTheme.h"
#include "theme/Theme.h"

MFact::MFact(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    const QFont font = Theme::font(13, QFont::Medium);
    setFont(font);
    const QColor wash = QColor::fromRgbF(1, 1, 1, 0.05f);
    const int radius = (QFontMetrics(font).height() + 10) / 2;
    setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %3; border-radius: %4px;"
                                 " padding: 4px 9px; }")
                      .arg(Theme::css(ScopeTheme::textDim), Theme::css(wash), Theme::css(ScopeTheme::line))
                      .arg(radius));
}
