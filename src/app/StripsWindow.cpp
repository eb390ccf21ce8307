/*
 * Fills an extra window with one panel and gives the panel and the Escape key the same collapse
 * action. The default panel reads and writes its selection through ScopeShared and follows changes
 * made elsewhere by signal.
 */
#include "app/StripsWindow.h"

#include "panels/TrafficPanel.h"
#include "radar/ScopeShared.h"

#include <QPointer>
#include <QShortcut>
#include <QVBoxLayout>

StripsWindow::StripsWindow(EngineSession &session, ScopeShared &shared, std::function<void()> dismiss, Panel panel,
                           QWidget *parent)
    : ExtraWindowView(session, shared, ScopeShared::stripsId, parent)
    , m_dismiss(std::move(dismiss))
{
    setObjectName(QStringLiteral("flightStrips"));
    setMinimumSize(300, 400);
    // window() is looked up when the action runs, so it finds the top-level window that holds the
    // view at that time.
    auto collapse = [this] {
        if (m_dismiss)
            m_dismiss();
        else
            window()->close();
    };
    // Escape closes it, as the panel's own collapse button does.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, this, collapse, Qt::WindowShortcut);
    escape->setObjectName(QStringLiteral("closeStrips"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(panel ? panel(session, shared, collapse) : trafficPanel(session, shared, collapse), 1);
}

QWidget *StripsWindow::trafficPanel(EngineSession &session, ScopeShared &shared, std::function<void()> onCollapse)
{
    // The callbacks hold a guarded pointer: once the shared state is gone, reading gives no
    // selection and writing does nothing.
    const QPointer<ScopeShared> s(&shared);
    auto *panel = new TrafficPanel(session,
                                   TrafficPanel::Selection{[s] { return s ? s->selectedId() : std::nullopt; },
                                                           [s](const std::optional<QString> &id) {
                                                               if (s)
                                                                   s->setSelectedId(id);
                                                           }},
                                   std::move(onCollapse));
    // The other direction: a selection made outside the panel reaches it here.
    QObject::connect(&shared, &ScopeShared::selectedIdChanged, panel, &TrafficPanel::showSelection);
    return panel;
}
