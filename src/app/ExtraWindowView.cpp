#include "app/ExtraWindowView.h"

#include "theme/ScopeTheme.h"
#include "theme/Theme.h"
#include "radar/ScopeShared.h"

#include <QHideEvent>
#include <QShowEvent>

ExtraWindowView::ExtraWindowView(EngineSession &session, ScopeShared &shared, const QString &windowId, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_shared(shared)
    , m_windowId(windowId)
{
    Theme::fill(this, ScopeTheme::background);
}

ExtraWindowView::~ExtraWindowView()
{
    if (isVisible())
        m_shared.setOnScreen(m_windowId, false);
}

void ExtraWindowView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        m_shared.setOnScreen(m_windowId, true);
}

void ExtraWindowView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        m_shared.setOnScreen(m_windowId, false);
}
