#include "theme/PanelBackground.h"

#include "theme/CardPicture.h"
#include "theme/ScopeTheme.h"

#include <QPainter>

namespace {
constexpr float fillOpacity = 0.95f;
} // namespace

PanelBackground::PanelBackground(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void PanelBackground::paint(QPainter &painter, const QRectF &rect)
{
    // Nearly opaque: the radar's text must not read through a panel lying over it.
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
