#include "theme/PanelScroll.h"

#include <QScrollArea>

namespace {

QScrollArea *make(QWidget *content, QWidget *parent, bool sideways)
{
    auto *area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(sideways ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    area->setWidgetResizable(true);
    area->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
    area->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget#qt_scrollarea_viewport,"
                                       " QScrollArea > QWidget#qt_scrollarea_viewport > QWidget { background: transparent; }"));
    if (sideways)
        area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (content) {
        content->setAutoFillBackground(false);
        area->setWidget(content);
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
