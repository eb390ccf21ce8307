/*
 * Makes the scope's styled buttons and builds the widget for a requested side panel. Panels and
 * columns come back without a parent, and the screen puts them in place and deletes them. A
 * panel's close callback goes back through the screen's setSide, which rebuilds the side column.
 */
#include "scope/ScopePanels.h"

#include "theme/Icons.h"
#include "theme/ScopeTheme.h"
#include "theme/Theme.h"
#include "engine/EngineSession.h"
#include "radar/ScopeStyleModel.h"
#include "radar/ScopeStylePanel.h"
#include "scope/ScopeScreen.h"
#include "panels/ChartsPanel.h"
#include "panels/MessagesPanel.h"
#include "panels/RadioLog.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

QString buttonStyle(const QColor &text, const QColor &fill)
{
    return QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 10px;"
                          " padding: 6px 12px; } QPushButton:checked { background: %4; color: %5; }")
        .arg(Theme::css(text), Theme::css(fill), Theme::css(ScopeTheme::lineStrong),
             Theme::css(ScopeTheme::accentSoft), Theme::css(ScopeTheme::accent));
}

// Without focus on click, the keyboard stays with whatever had it, such as the command line.
QPushButton *button(const QString &text, QWidget *parent, bool checkable = false)
{
    auto *b = new QPushButton(text, parent);
    b->setFont(Theme::font(15, QFont::Medium));
    b->setStyleSheet(buttonStyle(ScopeTheme::text, ScopeTheme::panel));
    b->setCheckable(checkable);
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace

QPushButton *ScopePanels::plainButton(const QString &text, QWidget *parent)
{
    return button(text, parent);
}

QPushButton *ScopePanels::trafficButton(QWidget *parent)
{
    auto *b = button(QStringLiteral("Traffic"), parent);
    b->setObjectName(QStringLiteral("trafficButton"));
    b->setFont(Theme::font(16, QFont::Medium));
    b->setIconSize(QSize(16, 16));
    // The calm look has to go with the text "Traffic": the screen restyles the button only when
    // its text changes to or from that word.
    styleTrafficButton(b, false);
    return b;
}

// Replaces the whole style sheet set by button(). The icon is drawn in a fixed colour, so it has
// to be made again along with the text colour.
void ScopePanels::styleTrafficButton(QPushButton *button, bool needs)
{
    const QColor colour = needs ? ScopeTheme::warning : ScopeTheme::text;
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3;"
                                         " border-radius: 10px; padding: 0 14px; }")
                              .arg(Theme::css(colour), Theme::css(ScopeTheme::panel), Theme::css(ScopeTheme::lineStrong)));
    button->setIcon(Icons::icon(QStringLiteral("list.bullet"), colour, 16));
}

QWidget *ScopePanels::sidePanel(ScopeScreen &screen, SidePanel side)
{
    // Closing from inside the panel works because the screen hides the old column and deletes it
    // later, once control is back in the event loop.
    auto close = [&screen] { screen.setSide(std::nullopt); };
    if (side == SidePanel::display)
        return new ScopeStylePanel(ScopeStyleModel::shared(), close);
    if (side == SidePanel::radio)
        return new RadioLog(screen.session());
    if (side == SidePanel::messages) {
        auto *messages = new MessagesPanel(screen.session(), screen.selectedAircraft(), close);
        // The panel follows the scope's selection, and the selected aircraft from snapshot to snapshot.
        const auto follow = [&screen, messages] { messages->setSelected(screen.selectedAircraft()); };
        // The panel is the context object of both connections, so they end when it is deleted; the
        // lambda holds a bare pointer to it, and the screen and session live on.
        QObject::connect(&screen, &ScopeScreen::selectedIdChanged, messages, follow);
        QObject::connect(&screen.session(), &EngineSession::aircraftChanged, messages, follow);
        return messages;
    }
    // Charts is what remains after the other cases, so a new SidePanel value would open charts
    // until it gets a branch above.
    return new ChartsPanel(screen.session(), close);
}

QWidget *ScopePanels::column()
{
    auto *c = new QWidget;
    auto *v = new QVBoxLayout(c);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    return c;
}

void ScopePanels::addToColumn(QWidget *column, QWidget *child, int stretch)
{
    // The cast is unchecked and relies on the box layout that column() installs. Adding the child
    // also makes the column its parent, so it is deleted with it. A stretch of 1 takes the spare
    // height, as the tower seat's side panel does; 0 claims none while another item stretches.
    static_cast<QVBoxLayout *>(column->layout())->addWidget(child, stretch);
}
