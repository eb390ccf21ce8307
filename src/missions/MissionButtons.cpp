#include "missions/MissionButtons.h"

#include "theme/ScopeTheme.h"
#include "theme/Theme.h"

#include <QPushButton>

namespace MissionButtons {

QPushButton *primary(const QString &text, QWidget *parent, bool small)
{
    auto *button = new QPushButton(text, parent);
    button->setFont(Theme::font(small ? 14 : 16, QFont::DemiBold));
    button->setFixedHeight(small ? 34 : 44);
    QColor pressed = ScopeTheme::accent;
    pressed.setAlphaF(0.75f);
    QColor disabled = ScopeTheme::accent;
    disabled.setAlphaF(0.35f);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 10px;"
                                         " padding: 0 %5px; }"
                                         "QPushButton:pressed { background: %3; }"
                                         "QPushButton:disabled { background: %4; }")
                              .arg(Theme::css(ScopeTheme::accent), Theme::css(ScopeTheme::background),
                                   Theme::css(pressed), Theme::css(disabled))
                              .arg(small ? 14 : 20));
    return button;
}

QPushButton *ghost(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setFont(Theme::font(15, QFont::Medium));
    button->setFixedHeight(44);
    QColor pressed = ScopeTheme::textDim;
    pressed.setAlphaF(0.7f);
    button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2;"
                                         " border-radius: 10px; padding: 0 16px; }"
                                         "QPushButton:pressed { color: %3; }")
                              .arg(Theme::css(ScopeTheme::textDim), Theme::css(ScopeTheme::lineStrong),
                                   Theme::css(pressed)));
    return button;
}

QPushButton *plain(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *button = new QPushButton(Theme::plainTitle(text), parent);
    button->setFont(font);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    QColor pressed = color;
    pressed.setAlphaF(0.6f);
    button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: none; padding: 2px 0; }"
                                         "QPushButton:pressed { color: %2; }")
                              .arg(Theme::css(color), Theme::css(pressed)));
    return button;
}

} // namespace MissionButtons
