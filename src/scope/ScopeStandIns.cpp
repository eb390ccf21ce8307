#include "scope/ScopeStandIns.h"

#include "theme/Eyebrow.h"
#include "theme/PanelBackground.h"
#include "theme/ScopeTheme.h"
#include "theme/Theme.h"
#include "engine/EngineSession.h"
#include "radar/ScopeSettings.h"
#include "radar/ScopeStyleModel.h"
#include "radar/ScopeStylePanel.h"
#include "scope/ScopeMenu.h"
#include "scope/ScopeMenuBar.h"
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
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// A rounded panel with a header (eyebrow and close button) and a body layout.
QWidget *panel(const QString &title, std::function<void()> onClose, QVBoxLayout *&body)
{
    auto *p = new PanelBackground;
    auto *v = new QVBoxLayout(p);
    v->setContentsMargins(16, 14, 16, 14);
    v->setSpacing(10);
    auto *header = new QHBoxLayout;
    header->addWidget(new Eyebrow(title, ScopeTheme::textDim));
    header->addStretch();
    if (onClose) {
        auto *close = button(QStringLiteral("×"), p);
        QObject::connect(close, &QPushButton::clicked, p, [onClose] { onClose(); });
        header->addWidget(close);
    }
    v->addLayout(header);
    body = new QVBoxLayout;
    body->setSpacing(8);
    v->addLayout(body, 1);
    return p;
}

} // namespace

QWidget *ScopeStandIns::toolbar(ScopeScreen &screen)
{
    auto *bar = new PanelBackground;
    bar->setObjectName(QStringLiteral("scopeToolbar"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(8);
    EngineSession &session = screen.session();
    auto *position = Theme::label({}, Theme::font(17, QFont::DemiBold), ScopeTheme::text, bar);
    position->setWordWrap(false);
    auto *clock = Theme::label({}, Theme::mono(16, QFont::Medium), ScopeTheme::accent, bar);
    clock->setWordWrap(false);
    auto refresh = [&session, position, clock] {
        const std::optional<OpenPosition> p = session.myPosition();
        position->setText(p ? p->label : session.mySectorIds().join(QStringLiteral(", ")));
        clock->setText(session.simClockText());
    };
    QObject::connect(&session, &EngineSession::mySectorIdsChanged, bar, refresh);
    QObject::connect(&session, &EngineSession::worldTimeSecChanged, bar, refresh);
    refresh();
    row->addWidget(position);
    row->addWidget(clock);
    row->addStretch();
    const std::pair<SidePanel, QString> sides[] = {{SidePanel::radio, QStringLiteral("Radio")},
                                                   {SidePanel::messages, QStringLiteral("Messages")},
                                                   {SidePanel::charts, QStringLiteral("Charts")},
                                                   {SidePanel::display, QStringLiteral("Display")}};
    for (const auto &[side, title] : sides) {
        auto *b = button(title, bar, true);
        b->setChecked(screen.side() == side);
        QObject::connect(b, &QPushButton::clicked, &screen, [&screen, side] { screen.toggleSide(side); });
        QObject::connect(&screen, &ScopeScreen::sideChanged, b, [&screen, b, side] { b->setChecked(screen.side() == side); });
        row->addWidget(b);
    }
    auto *giveBack = button(QStringLiteral("Give Back"), bar);
    giveBack->setObjectName(QStringLiteral("giveBack"));
    // Asks first, as the menu's "Give Back the Position" does.
    QObject::connect(giveBack, &QPushButton::clicked, bar, [&session, bar] {
        ScopeMenuBar::askGiveBack(bar->window(), ScopeCommands::giveBackTitle(&session),
                                  [guard = QPointer<EngineSession>(&session)] {
                                      if (guard)
                                          ScopeMenu::releasePosition(*guard);
                                  });
    });
    row->addWidget(giveBack);
    return bar;
}

QWidget *ScopeStandIns::radarTools(ScopeScreen &screen)
{
    auto *tools = new QWidget;
    tools->setObjectName(QStringLiteral("radarTools"));
    auto *col = new QVBoxLayout(tools);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    auto *in = button(QStringLiteral("+"), tools);
    auto *out = button(QStringLiteral("−"), tools);
    auto *reset = button(QStringLiteral("Reset"), tools);
    auto *wide = button(QStringLiteral("Wide"), tools, true);
    wide->setChecked(!screen.settings().focusView());
    QObject::connect(in, &QPushButton::clicked, &screen, [&screen] { screen.animatedZoom(ScopeScreen::kZoomStep); });
    QObject::connect(out, &QPushButton::clicked, &screen, [&screen] { screen.animatedZoom(1 / ScopeScreen::kZoomStep); });
    QObject::connect(reset, &QPushButton::clicked, &screen, [&screen] { screen.resetView(); });
    QObject::connect(wide, &QPushButton::clicked, &screen, [&screen] { screen.toggleWide(); });
    QObject::connect(&screen.settings(), &ScopeSettings::focusViewChanged, wide, [wide](bool on) { wide->setChecked(!on); });
    for (QPushButton *b : {in, out, reset, wide})
        col->addWidget(b);
    return tools;
}

QString ScopeStandIns::trafficRowText(const AircraftState &a)
{
    // Anything past the highest flight level or below the lowest field is no altitude at all.
    const double hundreds = a.altFt / 100;
    const QString altitude = std::isfinite(hundreds) && std::abs(hundreds) < 1000
        ? QString::asprintf("%03lld", qint64(std::llround(hundreds)))
        : QStringLiteral("—");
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
    constexpr int idRole = Qt::UserRole + 1;
    EngineSession &session = screen.session();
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
        QHash<QString, const AircraftState *> byId;
        for (const AircraftState &a : session.aircraft())
            byId.insert(a.id, &a);
        QList<std::pair<const AircraftState *, bool>> rows;
        for (const ScopeScreen::TrafficEntry &e : screen.trafficSections())
            if (const AircraftState *a = byId.value(e.id))
                rows.append({a, e.needs});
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
            if (item->text() != text)
                item->setText(text);
            if (item->data(idRole).toString() != a->id)
                item->setData(a->id, idRole);
            const QColor colour = needs ? ScopeTheme::warning : ScopeTheme::text;
            if (item->foreground().color() != colour)
                item->setForeground(colour);
        }
        showSelection();
    };
    QObject::connect(list, &QListView::clicked, &screen, [&screen, model](const QModelIndex &index) {
        const QString id = model->data(index, idRole).toString();
        screen.setSelectedId(screen.selectedId() == id ? std::nullopt : std::optional(id));
    });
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
    b->setIconSize(QSize(20, 14)); // the mark and 4 pt more between it and the text
    styleTrafficButton(b, false);
    return b;
}

void ScopeStandIns::styleTrafficButton(QPushButton *button, bool needs)
{
    const QColor colour = needs ? ScopeTheme::warning : ScopeTheme::text;
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3;"
                                         " border-radius: 10px; padding: 0 14px; }")
                              .arg(Theme::css(colour), Theme::css(ScopeTheme::panel), Theme::css(ScopeTheme::lineStrong)));
    // A bulleted list: three dots, each with its line, in the text's colour.
    const qreal ratio = 2;
    QPixmap mark(QSize(20, 14) * ratio);
    mark.setDevicePixelRatio(ratio);
    mark.fill(Qt::transparent);
    QPainter p(&mark);
    p.setRenderHint(QPainter::Antialiasing);
    for (int row = 0; row < 3; ++row) {
        const qreal y = 2 + row * 5;
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(QPointF(2, y), 1.7, 1.7);
        p.setPen(QPen(colour, 1.8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(6.5, y), QPointF(15, y));
    }
    p.end();
    button->setIcon(QIcon(mark));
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
    QWidget *p = panel(titles.value(side), side == SidePanel::radio ? std::function<void()>() : close, body);
    p->setObjectName(QStringLiteral("sidePanel"));
    body->addStretch();
    return p;
}

QWidget *ScopeStandIns::reliefPanel(ScopeScreen &screen)
{
    QVBoxLayout *body = nullptr;
    QWidget *p = panel(QStringLiteral("Relief briefing"), {}, body);
    p->setObjectName(QStringLiteral("reliefPanel"));
    EngineSession &session = screen.session();
    auto *left = Theme::label({}, Theme::mono(16, QFont::Medium), ScopeTheme::accent, p);
    auto refresh = [&session, left] {
        left->setText(QStringLiteral("%1 s left").arg(qlonglong(std::ceil(session.reliefSecondsLeft()))));
    };
    QObject::connect(&session, &EngineSession::worldTimeSecChanged, p, refresh);
    refresh();
    body->addWidget(left);
    body->addStretch();
    return p;
}

QWidget *ScopeStandIns::towerInset(ScopeScreen &screen)
{
    QVBoxLayout *body = nullptr;
    QWidget *p = panel(QStringLiteral("Final"), {}, body);
    p->setObjectName(QStringLiteral("towerInset"));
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

void ScopeStandIns::addToColumn(QWidget *column, QWidget *child, int stretch)
{
    static_cast<QVBoxLayout *>(column->layout())->addWidget(child, stretch);
}
