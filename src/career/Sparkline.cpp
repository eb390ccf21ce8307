/*
 * Draws a row of bars scaled to the largest value; each paint works out the geometry afresh from
 * the stored values and the current size through the static bars(), which needs no widget.
 */
#include "career/Sparkline.h"

#include "lobby/LobbyStyle.h"
#include "theme/Theme.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

Sparkline::Sparkline(const QList<qint64> &values, QWidget *parent)
    : QWidget(parent)
    , m_values(values)
{
    setFixedSize(96, 26);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Sparkline::setValues(const QList<qint64> &values)
{
    m_values = values;
    update();
}

QList<QRectF> Sparkline::bars(const QList<qint64> &values, QSizeF size)
{
    QList<QRectF> out;
    if (values.isEmpty())
        return out;
    // The floor of 1 keeps a list of zeros from dividing by zero below.
    const double top = double(std::max<qint64>(1, *std::max_element(values.begin(), values.end())));
    const double slot = size.width() / double(values.size());
    const double width = std::max(1.0, slot - 1);
    const double H = size.height();
    out.reserve(values.size());
    for (qsizetype i = 0; i < values.size(); ++i) {
        // Values 0, 5 and 10 in a height of 26 give bars 1, 13 and 26 high; y grows downward, so H
        // - h stands them on the bottom edge.
        const double h = std::max(1.0, double(values.at(i)) * H / top);
        out.append(QRectF(double(i) * slot + 0.5, H - h, width, h));
    }
    return out;
}

void Sparkline::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fill = LobbyStyle::withAlpha(Theme::accent, 0.8);
    for (const QRectF &bar : bars(m_values, QSizeF(size()))) {
        QPainterPath path;
        path.addRoundedRect(bar, 1, 1);
        painter.fillPath(path, fill);
    }
}
