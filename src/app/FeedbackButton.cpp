#include "app/FeedbackButton.h"

#include "app/AppSheets.h"
#include "theme/Theme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kHeight = 34;
constexpr int kInset = 12;
constexpr int kIcon = 16;
constexpr int kGap = 8;
} // namespace

FeedbackButton::FeedbackButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setText(QStringLiteral("Send feedback"));
    setFont(Theme::font(13, QFont::Medium));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, [] { AppSheets::shared().setShown(AppSheets::Sheet::Feedback); });
}

QSize FeedbackButton::sizeHint() const
{
    return {kInset * 2 + kIcon + kGap + fontMetrics().horizontalAdvance(text()), kHeight};
}

QSize FeedbackButton::minimumSizeHint() const
{
    return sizeHint();
}

void FeedbackButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 8, 8);
    p.fillPath(shape, isDown() ? Theme::cardRaised : Theme::card);
    p.strokePath(shape, QPen(Theme::line, 1));

    // A speech bubble with an exclamation mark.
    const QRectF icon(kInset, (height() - kIcon) / 2.0, kIcon, kIcon * 0.8);
    QPainterPath bubble;
    bubble.addRoundedRect(icon, 4, 4);
    bubble.moveTo(icon.left() + 4, icon.bottom() - 0.5);
    bubble.lineTo(icon.left() + 3, icon.bottom() + 3.5);
    bubble.lineTo(icon.left() + 8, icon.bottom() - 0.5);
    p.setPen(QPen(Theme::textDim, 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawPath(bubble.simplified());
    p.drawLine(QPointF(icon.center().x(), icon.top() + 3), QPointF(icon.center().x(), icon.bottom() - 5.5));
    p.drawPoint(QPointF(icon.center().x(), icon.bottom() - 3));

    p.setPen(Theme::textDim);
    p.setFont(font());
    const QRect textRect(kInset + kIcon + kGap, 0, width() - kInset * 2 - kIcon - kGap, height());
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text());
}
