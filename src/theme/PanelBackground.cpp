#include "theme/PanelBackground.h"

#include "theme/ScopeTheme.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr float fillOpacity = 1.0f;
} // namespace

PanelBackground::PanelBackground(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void PanelBackground::paint(QPainter &painter, const QRectF &rect)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(rect, cornerRadius, cornerRadius);
    // Opaque: at any lesser cover the radar's labels and lines still read through a panel
    // lying over them.
    QColor fill = ScopeTheme::panel;
    fill.setAlphaF(fillOpacity);
    painter.fillPath(shape, fill);
    QPen pen(ScopeTheme::line, 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.strokePath(shape, pen);
    painter.restore();
}

void PanelBackground::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Inset half the pen so the centred stroke stays inside the widget.
    paint(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}
