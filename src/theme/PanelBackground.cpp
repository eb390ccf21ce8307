#include "theme/PanelBackground.h"

#include "theme/CardPicture.h"
#include "theme/ScopeTheme.h"

#include <QPainter>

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
    // Opaque: at any lesser cover the radar's labels and lines still read through a panel
    // lying over them.
    QColor fill = ScopeTheme::panel;
    fill.setAlphaF(fillOpacity);
    QPen pen(ScopeTheme::line, 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    CardPicture::draw(painter, rect, cornerRadius, fill, pen);
}

void PanelBackground::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Inset half the pen so the centred stroke stays inside the widget.
    paint(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}
