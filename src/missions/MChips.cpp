#include "missions/MChips.h"

#include "theme/Theme.h"

#include <QLabel>
#include <QVBoxLayout>

MChips::MChips(const QStringList &items, const QColor &color, QWidget *parent) : QWidget(parent)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(4);
    setItems(items, color);
}

void MChips::setItems(const QStringList &items, const QColor &color)
{
    if (!m_column->isEmpty() && items == m_items && color == m_color)
        return;
    m_items = items;
    m_color = color;
    Theme::clearLayout(m_column);
    QColor wash = color;
    wash.setAlphaF(0.12f);
    const QFont font = Theme::font(12, QFont::Medium);
    // A capsule: half the chip's height as the radius.
    const int radius = (QFontMetrics(font).height() + 6) / 2;
    for (const QString &text : items) {
        auto *chip = new QLabel(text, this);
        chip->setObjectName(QStringLiteral("chip"));
        chip->setTextFormat(Qt::PlainText);
        chip->setFont(font);
        chip->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: %3px; padding: 3px 8px; }")
                                .arg(Theme::css(color), Theme::css(wash))
                                .arg(radius));
        m_column->addWidget(chip, 0, Qt::AlignLeft);
    }
}
