/*
 * Connects a `ScopeScreen` to the scope menus. `host` wraps the screen in callbacks, and `install`
 * gives the menu bar a scope source that asks for the window's current screen on every call. When
 * that screen differs from the last one seen, the source moves the change signals over to it
 * before building the menu state.
 */
#include "scope/ScopeMenuWindow.h"

#include "scope/ScopeScreen.h"

#include <QPointer>

#include <memory>

ScopeMenuHost ScopeMenuWindow::host(ScopeScreen &screen)
{
    // Menu actions keep copies of these callbacks and may outlive the screen, so each one checks
    // this guarded pointer first.
    const QPointer<ScopeScreen> s(&screen);
    ScopeMenuHost h;
    h.selectedId = [s] { return s ? s->selectedId() : std::nullopt; };
    h.setSelectedId = [s](const std::optional<QString> &id) {
        if (s)
            s->setSelectedId(id);
    };
    h.trafficIds = [s] {
        QStringList ids;
        if (s)
            for (const ScopeScreen::TrafficEntry &e : s->trafficSections())
                ids.append(e.id);
        return ids;
    };
    h.zoomBy = [s](double factor) {
        if (s)
            s->animatedZoom(factor);
    };
    // Framed from the menu like the radar tools: an open side panel keeps its width free.
    h.frameAirspace = [s] {
        if (s)
            s->frameAirspace();
    };
    // A raw pointer, which `ScopeMenu::build` puts into a guarded one before its actions use it.
    h.settings = &screen.settings();
    h.showTraffic = [s] { return s ? std::optional(s->trafficOpen()) : std::nullopt; };
    h.setShowTraffic = [s](bool open) {
        if (s)
            s->setShowTraffic(open);
    };
    h.viewSize = [s] { return s ? QSizeF(s->size()) : QSizeF(); };
    h.side = [s] { return s ? s->side() : std::nullopt; };
    h.setSide = [s](std::optional<SidePanel> panel) {
        if (s)
            s->setSide(panel);
    };
    return h;
}

ScopeMenuBar *ScopeMenuWindow::install(QMenuBar *bar, std::function<EngineSession *()> session,
                                       std::function<ScopeScreen *()> screen)
{
    // The screen last seen, whose changes refresh the menus.
    struct Watch
    {
        // The menus hold the scope source and the source holds this struct, so a pointer that
        // doesn't own avoids an ownership cycle.
        QPointer<ScopeMenuBar> menus;
        QPointer<ScopeScreen> screen;
        QList<QMetaObject::Connection> connections;
    };
    // Shared because `std::function` may copy the lambda, and all the copies must see the same
    // last screen.
    auto watch = std::make_shared<Watch>();
    auto scope = [watch, screen]() -> std::optional<ScopeMenu> {
        ScopeScreen *now = screen ? screen() : nullptr;
        if (now != watch->screen) {
            for (const QMetaObject::Connection &c : std::as_const(watch->connections))
                QObject::disconnect(c);
            watch->connections.clear();
            watch->screen = now;
            // During the first refresh inside `ScopeMenuBar::install`, `menus` is still null: the
            // screen is recorded but nothing is connected.
            if (now && watch->menus) {
                // Queued, so the refresh runs from the event loop and not in the middle of the
                // screen's own change.
                for (auto signal : {&ScopeScreen::selectedIdChanged, &ScopeScreen::sideChanged,
                                    &ScopeScreen::showTrafficChanged})
                    watch->connections.append(
                        QObject::connect(now, signal, watch->menus.data(), &ScopeMenuBar::refresh, Qt::QueuedConnection));
            }
        }
        if (!now)
            return std::nullopt;
        // The host is a temporary; `build` copies the callbacks it needs out of it.
        return ScopeMenu::build(now->session(), host(*now));
    };
    watch->menus = ScopeMenuBar::install(bar, std::move(session), std::move(scope));
    // Again, now that the watch knows the menus it connects the screen's changes to.
    watch->screen = nullptr;
    watch->menus->refresh();
    return watch->menus;
}
