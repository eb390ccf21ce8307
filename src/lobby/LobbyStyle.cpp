#include "lobby/LobbyStyle.h"

#include "theme/Theme.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace LobbyStyle {

QColor withAlpha(const QColor &color, qreal alpha)
{
    QColor out = color;
    out.setAlphaF(float(color.alphaF() * alpha));
    return out;
}

void roundedRect(QPainter &painter, const QRectF &rect, qreal radius, const QColor &fill, const QColor &stroke,
                 qreal strokeWidth)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    if (fill.isValid() && fill.alpha() > 0)
        painter.fillPath(path, fill);
    if (stroke.isValid() && stroke.alpha() > 0) {
        const qreal inset = strokeWidth / 2;
        QPainterPath edge;
        edge.addRoundedRect(rect.adjusted(inset, inset, -inset, -inset), radius, radius);
        painter.strokePath(edge, QPen(stroke, strokeWidth));
    }
    painter.restore();
}

QString toolButtonSheet()
{
    return QStringLiteral("QToolButton { color: %1; background: %2; border: 1px solid %3; border-radius: 7px;"
                          " padding: 4px 10px; }"
                          "QToolButton:hover { background: %4; }"
                          "QToolButton::menu-indicator { image: none; width: 0; }")
        .arg(Theme::css(Theme::text), Theme::css(Theme::card), Theme::css(Theme::line), Theme::css(Theme::cardRaised));
}

QString switchSheet()
{
    return QStringLiteral("QCheckBox { color: %1; spacing: 6px; padding: 0 6px; }")
        .arg(Theme::css(Theme::text));
}

QString searchSheet()
{
    return QStringLiteral("QLineEdit { color: %1; background: %2; border: 1px solid %3; border-radius: 7px;"
                          " padding: 4px 8px; selection-background-color: %4; }"
                          "QLineEdit:focus { border-color: %4; }")
        .arg(Theme::css(Theme::text), Theme::css(Theme::card), Theme::css(Theme::line), Theme::css(Theme::accent));
}

QString progressSheet()
{
    return QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 2px; }"
                          "QProgressBar::chunk { background: %2; border-radius: 2px; }")
        .arg(Theme::css(Theme::track), Theme::css(Theme::accent));
}

QString scrollBarSheet()
{
    return QStringLiteral("QScrollBar:vertical { background: transparent; width: 10px; margin: 0; border: none; }"
                          "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 46); min-height: 28px;"
                          " margin: 2px; border-radius: 3px; }"
                          "QScrollBar::handle:vertical:hover { background: rgba(255, 255, 255, 84); }"
                          "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: none;"
                          " background: none; }"
                          "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }");
}

QWidget *rule(const QColor &color, Qt::Orientation orientation)
{
    auto *line = new QWidget;
    if (orientation == Qt::Horizontal)
        line->setFixedHeight(1);
    else
        line->setFixedWidth(1);
    Theme::fill(line, color);
    return line;
}

void oneLine(QWidget *widget)
{
    if (auto *label = qobject_cast<QLabel *>(widget)) {
        label->setWordWrap(false);
        label->setTextFormat(Qt::PlainText);
    }
}

} // namespace LobbyStyle
