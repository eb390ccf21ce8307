/*
 * Builds the widgets that sit around the scope: the traffic list, the side panels, the tower
 * inset, their buttons and the column that stacks them. The framed panels made here share one
 * helper, which returns the frame and hands back the layout for the contents. The traffic list
 * fills itself once when built and again on each aircraft change; a click sets the screen's
 * selected id, and the screen's change signal moves the highlight. Close buttons only call setters
 * on the screen and hide nothing themselves. The lambdas hold the screen by reference, so it has
 * to outlive these widgets.
 */
#include "scope/ScopeStandIns.h"

#include "theme/Eyebrow.h"
#include "theme/Icons.h"
#include "theme/PanelBackground.h"
#include "theme/ScopeTheme.h"
#include "theme/Theme.h"
#include "engine/EngineSession.h"
#include "radar/ScopeStyleModel.h"
#include "radar/ScopeStylePanel.h"
#include "scope/ScopeScreen.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListView>
#include <QStandardItemModel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The checked colours show only on buttons made checkable; on the others that rule never matches.
QString buttonStyle(const QColor &text, const QColor &fill)
{
    return QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 10px;"
                          " padding: 6px 12px; } QPushButton:checked { background: %4; color: %5; }")
        .arg(Theme::css(text), Theme::css(fill), Theme::css(ScopeTheme::lineStrong),
             Theme::css(ScopeTheme::accentSoft), Theme::css(ScopeTheme::accent));
}

QPushButton *button(const QString &text, QWidget *parent, bool checkable = false)
{
    auto *b = new QPushButton(text, parent);
    b->setFont(Theme::font(15, QFont::Medium));
    b->setStyleSheet(buttonStyle(ScopeTheme::text, ScopeTheme::panel));
    b->setCheckable(checkable);
    // A click must not take the keyboard focus from whatever holds it.
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// A rounded panel with a header (eyebrow and close button) and a body layout.
QWidget *panel(const QString &title, std::function<void()> onClose, QVBoxLayout *&body)
{
    // Has no parent yet, so the caller owns it until it goes into a layout or gets a parent.
    auto *p = new PanelBackground;
    auto *v = new QVBoxLayout(p);
    v->setContentsMargins(16, 14, 16, 14);
    v->setSpacing(10);
    auto *header = new QHBoxLayout;
    header->addWidget(new Eyebrow(title, ScopeTheme::textDim));
    header->addStretch();
    // An empty function means a panel that can't be closed: the header then has the eyebrow alone.
    if (onClose) {
        auto *close = button(QStringLiteral("×"), p);
        QObject::connect(close, &QPushButton::clicked, p, [onClose] { onClose(); });
        header->addWidget(close);
    }
    // The eyebrow was made without a parent; it gets the panel as its parent here, when the header
    // joins the panel's layout.
    v->addLayout(header);
    body = new QVBoxLayout;
    body->setSpacing(8);
    v->addLayout(body, 1);
    return p;
}

} // namespace

QString ScopeStandIns::trafficRowText(const AircraftState &a)
{
    // Anything past the highest flight level or below the lowest field is no altitude at all.
    const double hundreds = a.altFt / 100;
    // The range is checked before rounding, as a NaN or huge value has no valid integer result.
    // 12,300 ft gives 123 and reads "123", 500 ft reads "005", and -200 ft reads "-02" because the
    // sign counts in the width of three.
    const QString altitude = std::isfinite(hundreds) && std::abs(hundreds) < 1000
        ? QString::asprintf("%03lld", qint64(std::llround(hundreds)))
        : QStringLiteral("—");
    // One call fills all three places in a single pass, so a percent sign inside a callsign or
    // type isn't taken for a place.
    return QStringLiteral("%1  %2  %3").arg(a.callsign, a.type, altitude);
}

QWidget *ScopeStandIns::trafficPanel(ScopeScreen &screen)
{
    QVBoxLayout *body = nullptr;
    QWidget *p = panel(QStringLiteral("Your traffic"), [&screen] { screen.setShowTraffic(false); }, body);
    p->setObjectName(QStringLiteral("trafficPanel"));
    // One view over a model whose rows change in place: a snapshot costs no widgets, however
    // much traffic it brings, and only the rows on screen are laid out.
    auto *model = new QStandardItemModel(p);
    auto *list = new QListView(p);
    list->setObjectName(QStringLiteral("trafficList"));
    list->setModel(model);
    // The view measures one row and uses that size for the rest, which holds while every row is
    // one line in the same font.
    list->setUniformItemSizes(true);
    list->setTextElideMode(Qt::ElideRight);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setFocusPolicy(Qt::NoFocus);
    list->setFrameShape(QFrame::NoFrame);
    list->setSpacing(3);
    list->setFont(Theme::mono(15, QFont::Medium));
    list->setStyleSheet(QStringLiteral("QListView { background: transparent; color: %1; }"
                                       " QListView::item { background: %2; border: 1px solid %3; border-radius: 10px;"
                                       " padding: 6px 12px; }"
                                       " QListView::item:selected { background: %4; }")
                            .arg(Theme::css(ScopeTheme::text), Theme::css(ScopeTheme::panel),
                                 Theme::css(ScopeTheme::lineStrong), Theme::css(ScopeTheme::accentSoft)));
    body->addWidget(list, 1);
    // Each item carries its aircraft's id, since a row number says nothing lasting: the next fill
    // may put another aircraft there.
    constexpr int idRole = Qt::UserRole + 1;
    EngineSession &session = screen.session();
    // Looks for the row with the selected id and clears the highlight if nothing is selected or
    // the aircraft isn't listed.
    auto showSelection = [&screen, model, list] {
        const std::optional<QString> selected = screen.selectedId();
        for (int row = 0; row < model->rowCount(); ++row) {
            if (selected && model->item(row)->data(idRole).toString() == *selected) {
                list->selectionModel()->select(model->index(row, 0), QItemSelectionModel::ClearAndSelect);
                return;
            }
        }
        list->selectionModel()->clearSelection();
    };
    auto fill = [&screen, &session, model, showSelection] {
        // Holds pointers, not copies, so neither this hash nor the rows below may be kept past
        // this fill.
        QHash<QString, const AircraftState *> byId;
        for (const AircraftState &a : session.aircraft())
            byId.insert(a.id, &a);
        QList<std::pair<const AircraftState *, bool>> rows;
        // The screen's sections give the order and the needs flag; an entry whose aircraft the
        // session no longer has is dropped.
        for (const ScopeScreen::TrafficEntry &e : screen.trafficSections())
            if (const AircraftState *a = byId.value(e.id))
                rows.append({a, e.needs});
        // Going from five rows to three removes the last two; going from three to five adds two
        // rows without items, which the loop then creates.
        model->setRowCount(int(rows.size()));
        for (int row = 0; row < int(rows.size()); ++row) {
            const auto &[a, needs] = rows[row];
            QStandardItem *item = model->item(row);
            if (!item) {
                item = new QStandardItem;
                item->setEditable(false);
                model->setItem(row, item);
            }
            const QString text = trafficRowText(*a);
            // Values are set only where they differ, so a snapshot that alters one row makes the
            // view update just that one.
            if (item->text() != text)
                item->setText(text);
            if (item->data(idRole).toString() != a->id)
                item->setData(a->id, idRole);
            const QColor colour = needs ? ScopeTheme::warning : ScopeTheme::text;
            if (item->foreground().color() != colour)
                item->setForeground(colour);
        }
        // The highlight belongs to a row, not an aircraft: if the selected one moves from row 2 to
        // row 0, it would stay on row 2 without this.
        showSelection();
    };
    QObject::connect(list, &QListView::clicked, &screen, [&screen, model](const QModelIndex &index) {
        const QString id = model->data(index, idRole).toString();
        // Clicking the aircraft already selected deselects it.
        screen.setSelectedId(screen.selectedId() == id ? std::nullopt : std::optional(id));
    });
    // The panel is the context of both connections, so they end with it and the lambdas never
    // reach a deleted model or list.
    QObject::connect(&session, &EngineSession::aircraftChanged, p, fill);
    QObject::connect(&screen, &ScopeScreen::selectedIdChanged, p, showSelection);
    fill();
    return p;
}

QPushButton *ScopeStandIns::plainButton(const QString &text, QWidget *parent)
{
    return button(text, parent);
}

QPushButton *ScopeStandIns::trafficButton(QWidget *parent)
{
    auto *b = button(QStringLiteral("Traffic"), parent);
    b->setObjectName(QStringLiteral("trafficButton"));
    b->setFont(Theme::font(16, QFont::Medium));
    b->setIconSize(QSize(16, 16));
    styleTrafficButton(b, false);
    return b;
}

// Replaces the button's whole style sheet and redraws the icon in the same colour, so text and
// icon change together. The warning colour matches that of the rows that need something.
void ScopeStandIns::styleTrafficButton(QPushButton *button, bool needs)
{
    const QColor colour = needs ? ScopeTheme::warning : ScopeTheme::text;
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3;"
                                         " border-radius: 10px; padding: 0 14px; }")
                              .arg(Theme::css(colour), Theme::css(ScopeTheme::panel), Theme::css(ScopeTheme::lineStrong)));
    button->setIcon(Icons::icon(QStringLiteral("list.bullet"), colour, 16));
}

QWidget *ScopeStandIns::sidePanel(ScopeScreen &screen, SidePanel side)
{
    auto close = [&screen] { screen.setSide(std::nullopt); };
    if (side == SidePanel::display)
        return new ScopeStylePanel(ScopeStyleModel::shared(), close);
    static const QHash<SidePanel, QString> titles{{SidePanel::radio, QStringLiteral("Radio")},
                                                  {SidePanel::messages, QStringLiteral("Messages")},
                                                  {SidePanel::charts, QStringLiteral("Charts")}};
    QVBoxLayout *body = nullptr;
    // Radio gets the empty function and so no close button; its type is spelled out so that both
    // branches convert to one.
    QWidget *p = panel(titles.value(side), side == SidePanel::radio ? std::function<void()>() : close, body);
    p->setObjectName(QStringLiteral("sidePanel"));
    body->addStretch();
    return p;
}

QWidget *ScopeStandIns::towerInset(ScopeScreen &screen)
{
    QVBoxLayout *body = nullptr;
    QWidget *p = panel(QStringLiteral("Final"), {}, body);
    p->setObjectName(QStringLiteral("towerInset"));
    // Read once while building: a later summary shows only in a newly built inset.
    const QString summary = screen.session().surfaceInfo().summary;
    body->addWidget(Theme::label(summary.isEmpty() ? QStringLiteral("12 nm final") : summary, Theme::font(15),
                                 ScopeTheme::textDim, p));
    body->addStretch();
    return p;
}

QWidget *ScopeStandIns::column()
{
    auto *c = new QWidget;
    auto *v = new QVBoxLayout(c);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    return c;
}

// Takes only a widget from column(), as the cast to its vertical layout is unchecked. The column
// becomes the child's parent and deletes it with itself.
void ScopeStandIns::addToColumn(QWidget *column, QWidget *child, int stretch)
{
    static_cast<QVBoxLayout *>(column->layout())->addWidget(child, stretch);
}
