#include "theme/PanelScroll.h"

#include "theme/CardPicture.h"

#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>

namespace {

// A list's bar in a floating panel: a slim handle on a clear groove, without arrows. The handle
// is a card picture: a panel painted again over a moving radar copies it on this thread, where
// filling it afresh handed its rows to the raster engine's worker threads on every frame.
class SlimBar : public QScrollBar
{
public:
    explicit SlimBar(QWidget *parent)
        : QScrollBar(Qt::Vertical, parent)
    {
        setAttribute(Qt::WA_Hover);
        // The geometry (width, handle margin and least length, no arrows) is the sheet's.
        setStyleSheet(QStringLiteral("QScrollBar:vertical { background: transparent; width: 10px; margin: 0; border: none; }"
                                     "QScrollBar::handle:vertical { min-height: 28px; margin: 2px; }"
                                     "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: none;"
                                     " background: none; }"
                                     "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (maximum() <= minimum())
            return;
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QRect handle = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
        if (handle.isEmpty())
            return;
        QPainter painter(this);
        const bool lit = underMouse() || isSliderDown();
        // The style gives the handle with its margin.
        CardPicture::draw(painter, QRectF(handle).adjusted(2, 2, -2, -2), 3, QColor(255, 255, 255, lit ? 84 : 46), Qt::NoPen);
    }
};

QScrollArea *make(QWidget *content, QWidget *parent, bool sideways)
{
    auto *area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(sideways ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    if (!sideways)
        area->setVerticalScrollBar(new SlimBar(area));
    area->setWidgetResizable(true);
    area->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
    area->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget#qt_scrollarea_viewport,"
                                       " QScrollArea > QWidget#qt_scrollarea_viewport > QWidget { background: transparent; }"));
    if (sideways)
        area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (content) {
        area->setWidget(content);
        content->setAutoFillBackground(false); // setWidget() turns it on
    }
    return area;
}

} // namespace

QScrollArea *PanelScroll::vertical(QWidget *content, QWidget *parent)
{
    return make(content, parent, false);
}

QScrollArea *PanelScroll::sideways(QWidget *content, QWidget *parent)
{
    return make(content, parent, true);
}
