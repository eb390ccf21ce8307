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
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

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

QWidget *ScopeStandIns::trafficPanel(ScopeScreen &screen)
{
    QVBoxLayout *body = nullptr;
    QWidget *p = panel(QStringLiteral("Your traffic"), [&screen] { screen.setShowTraffic(false); }, body);
    p->setObjectName(QStringLiteral("trafficPanel"));
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    auto *scroll = new QScrollArea;
    scroll->setWidget(list);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    body->addWidget(scroll, 1);
    EngineSession &session = screen.session();
    auto fill = [&screen, &session, rows] {
        while (QLayoutItem *item = rows->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        QHash<QString, const AircraftState *> byId;
        for (const AircraftState &a : session.aircraft())
            byId.insert(a.id, &a);
        for (const ScopeScreen::TrafficEntry &e : screen.trafficSections()) {
            const AircraftState *a = byId.value(e.id);
            if (!a)
                continue;
            const QString text = QStringLiteral("%1  %2  %3").arg(a->callsign, a->type,
                                                                 QString::asprintf("%03lld", qint64(std::llround(a->altFt / 100))));
            auto *strip = button(text, nullptr, true);
            strip->setFont(Theme::mono(15, QFont::Medium));
            strip->setChecked(screen.selectedId() == e.id);
            if (e.needs)
                strip->setStyleSheet(buttonStyle(ScopeTheme::warning, ScopeTheme::panel));
            const QString id = e.id;
            QObject::connect(strip, &QPushButton::clicked, &screen, [&screen, id] {
                screen.setSelectedId(screen.selectedId() == id ? std::nullopt : std::optional(id));
            });
            rows->addWidget(strip);
        }
        rows->addStretch();
    };
    QObject::connect(&session, &EngineSession::aircraftChanged, p, fill);
    QObject::connect(&screen, &ScopeScreen::selectedIdChanged, p, fill);
    fill();
    return p;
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
