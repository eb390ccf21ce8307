#include "lobby/LobbyToolbar.h"

#include "theme/Icons.h"
#include "theme/Theme.h"
#include "engine/AppSettings.h"
#include "engine/EngineSession.h"
#include "engine/ScheduleLibrary.h"
#include "lobby/LobbyModel.h"
#include "lobby/LobbyStyle.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QMenu>
#include <QToolButton>

#include <cmath>
#include <limits>

namespace {

// Starts the local engine through the session's lifecycle operation once the session has one.
template<typename Session>
void startThisMac(Session &session)
{
    if constexpr (requires { session.startThisMac(); })
        session.startThisMac();
}

// The symbols of the toolbar's menus and switch.
QIcon symbol(const QString &name)
{
    return Icons::icon(name, Theme::text, 14);
}

QToolButton *menuButton(const QString &tooltip, const QString &symbolName, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIcon(symbol(symbolName));
    button->setIconSize(QSize(14, 14));
    button->setToolTip(tooltip);
    button->setMenu(new QMenu(button));
    button->setFont(Theme::systemFont(13, QFont::Medium));
    button->setStyleSheet(LobbyStyle::toolButtonSheet());
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

// The current value's item shows a check mark before its title, the others their title alone
// (a checkable item would draw an empty box).
void mark(QAction *action, bool marked)
{
    action->setIcon(marked ? Icons::icon(QStringLiteral("checkmark"), Theme::text) : QIcon());
}

QAction *markedAction(QMenu *menu, const QString &title, bool marked)
{
    QAction *action = menu->addAction(Theme::plainTitle(title));
    mark(action, marked);
    return action;
}

} // namespace

const QList<LobbyToolbar::StartTime> &LobbyToolbar::startTimes()
{
    static const QList<StartTime> rows{
        {LobbyModel::liveMinute, QStringLiteral("Live"), QStringLiteral("Real-time")},
        {420, QStringLiteral("07:00"), QStringLiteral("Morning push")},
        {720, QStringLiteral("12:00"), QStringLiteral("Midday")},
        {1050, QStringLiteral("17:30"), QStringLiteral("Evening push")},
        {1290, QStringLiteral("21:30"), QStringLiteral("Night ops")},
    };
    return rows;
}

const QList<double> &LobbyToolbar::speeds()
{
    static const QList<double> list{1, 2, 4, 8};
    return list;
}

QString LobbyToolbar::startLabel(qint64 minute)
{
    for (const StartTime &row : startTimes()) {
        if (row.minute == minute)
            return QStringLiteral("Start ") + row.shortLabel;
    }
    return QStringLiteral("Start Live");
}

QString LobbyToolbar::speedLabel(double speed)
{
    const double whole = std::trunc(speed);
    // 2^63 is the first double beyond the 64-bit range.
    if (!std::isfinite(whole) || whole >= 9223372036854775808.0 || whole < -9223372036854775808.0)
        return QStringLiteral("—×");
    return QString::number(qint64(whole)) + QStringLiteral("×");
}

QString LobbyToolbar::levelName(const TrafficLevels &levels, const QString &levelId)
{
    for (const TrafficLevels::Level &level : levels.levels) {
        if (level.id == levelId)
            return level.label;
    }
    // Each word's first letter upper case, the rest lower case.
    QString out = levelId.toLower();
    bool start = true;
    for (QChar &c : out) {
        if (start && c.isLetter())
            c = c.toUpper();
        start = !c.isLetterOrNumber();
    }
    return out;
}

QString LobbyToolbar::trafficLabel(const TrafficLevels &levels, const QString &levelId,
                                   const std::optional<CustomSchedule> &active)
{
    QString label = QStringLiteral("Traffic: ") + levelName(levels, levelId);
    if (active)
        label += QStringLiteral(" · ") + active->airport + QStringLiteral(" custom");
    return label;
}

LobbyToolbar::LobbyToolbar(EngineSession &session, LobbyModel &model, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_model(model)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);

    m_engine = menuButton(QStringLiteral("The engine you play against"), QStringLiteral("desktopcomputer"), this);
    m_engine->setObjectName(QStringLiteral("engineMenu"));
    m_start = menuButton(QStringLiteral("Start a fresh day at a time of day (Pacific)"), QStringLiteral("clock"), this);
    m_start->setObjectName(QStringLiteral("startMenu"));
    m_speed = menuButton(QStringLiteral("Simulation speed"), QStringLiteral("gauge"), this);
    m_speed->setObjectName(QStringLiteral("speedMenu"));
    m_traffic = menuButton(QStringLiteral("How much of the day's traffic flies"), QStringLiteral("airplane.departure"), this);
    m_traffic->setObjectName(QStringLiteral("trafficMenu"));
    m_vfr = new QCheckBox(QStringLiteral("VFR traffic"), this);
    m_vfr->setObjectName(QStringLiteral("vfrSwitch"));
    m_vfr->setToolTip(QStringLiteral("Work VFR traffic too"));
    m_vfr->setIcon(symbol(QStringLiteral("airplane.circle")));
    m_vfr->setIconSize(QSize(14, 14));
    m_vfr->setFont(Theme::systemFont(13, QFont::Medium));
    m_vfr->setStyleSheet(LobbyStyle::switchSheet());
    connect(m_vfr, &QCheckBox::clicked, this, [this](bool on) { setVfr(on); });

    for (QWidget *w : {static_cast<QWidget *>(m_engine), static_cast<QWidget *>(m_start),
                       static_cast<QWidget *>(m_speed), static_cast<QWidget *>(m_traffic),
                       static_cast<QWidget *>(m_vfr)})
        row->addWidget(w);

    // The engine menu offers the local engine only.
    QAction *thisComputer = markedAction(m_engine->menu(), QStringLiteral("On this computer"), false);
    connect(thisComputer, &QAction::triggered, this, [this] { chooseEngineThisComputer(); });
    connect(m_engine->menu(), &QMenu::aboutToShow, this, [this, thisComputer] {
        mark(thisComputer, m_session.endpoint() == EngineEndpoint::thisMac);
    });
    // Menus are filled as they open, so their marks follow the models.
    connect(m_start->menu(), &QMenu::aboutToShow, this, &LobbyToolbar::fillStartMenu);
    connect(m_speed->menu(), &QMenu::aboutToShow, this, &LobbyToolbar::fillSpeedMenu);
    connect(m_traffic->menu(), &QMenu::aboutToShow, this, &LobbyToolbar::fillTrafficMenu);
    fillStartMenu();
    fillSpeedMenu();
    fillTrafficMenu();

    connect(&m_session, &EngineSession::endpointChanged, this, &LobbyToolbar::refresh);
    connect(&m_session, &EngineSession::simSpeedChanged, this, &LobbyToolbar::refresh);
    connect(&m_session, &EngineSession::trafficLevelsChanged, this, &LobbyToolbar::refresh);
    connect(&m_session, &EngineSession::vfrTrafficChanged, this, &LobbyToolbar::refresh);
    connect(&m_session, &EngineSession::worldFliesVFRChanged, this, &LobbyToolbar::refresh);
    connect(&m_model, &LobbyModel::startMinuteChanged, this, &LobbyToolbar::refresh);
    connect(&m_session.appSettings(), &AppSettings::trafficLevelChanged, this, &LobbyToolbar::refresh);
    connect(&m_session.scheduleLibrary(), &ScheduleLibrary::activeIdChanged, this, &LobbyToolbar::refresh);
    connect(&m_session.scheduleLibrary(), &ScheduleLibrary::schedulesChanged, this, &LobbyToolbar::refresh);
    refresh();
}

void LobbyToolbar::refresh()
{
    const bool online = m_session.endpoint() == EngineEndpoint::online;
    m_engine->setText(online ? QStringLiteral("Online") : QStringLiteral("On this computer"));
    m_engine->setIcon(symbol(online ? QStringLiteral("globe") : QStringLiteral("desktopcomputer")));
    m_start->setVisible(!online);
    m_speed->setVisible(!online);
    m_traffic->setVisible(!online);
    m_start->setText(startLabel(m_model.startMinute()));
    // The speed the next shift runs at; a pause is no speed.
    m_speed->setText(speedLabel(m_session.runSpeed()));
    // Level names come from the engine and schedule airports from the player.
    m_traffic->setText(Theme::plainTitle(trafficLabel(m_session.trafficLevels(), m_session.appSettings().trafficLevel(),
                                                      m_session.scheduleLibrary().activeSchedule())));
    m_vfr->setChecked(m_session.vfrTraffic());
    // In a world of IFR flights alone the switch would change nothing.
    m_vfr->setVisible(m_session.worldFliesVFR());
}

void LobbyToolbar::fillStartMenu()
{
    QMenu *menu = m_start->menu();
    menu->clear();
    for (const StartTime &row : startTimes()) {
        QAction *action = markedAction(menu, row.shortLabel + QStringLiteral("  ") + row.longLabel,
                                       m_model.startMinute() == row.minute);
        const qint64 minute = row.minute;
        connect(action, &QAction::triggered, this, [this, minute] { chooseStart(minute); });
    }
}

void LobbyToolbar::fillSpeedMenu()
{
    QMenu *menu = m_speed->menu();
    menu->clear();
    for (double speed : speeds()) {
        QAction *action = markedAction(menu, speedLabel(speed), m_session.runSpeed() == speed);
        connect(action, &QAction::triggered, this, [this, speed] { chooseSpeed(speed); });
    }
}

void LobbyToolbar::fillTrafficMenu()
{
    QMenu *menu = m_traffic->menu();
    menu->clear();
    const QString current = m_session.appSettings().trafficLevel();
    for (const TrafficLevels::Level &level : m_session.trafficLevels().levels) {
        QAction *action = markedAction(menu, level.label, level.id == current);
        const QString id = level.id;
        connect(action, &QAction::triggered, this, [this, id] { chooseLevel(id); });
    }
    menu->addSeparator();
    menu->addSection(QStringLiteral("Schedule"));
    const ScheduleLibrary &library = m_session.scheduleLibrary();
    QAction *realDay = markedAction(menu, QStringLiteral("Real day"), !library.activeId());
    connect(realDay, &QAction::triggered, this, [this] { applySchedule(std::nullopt); });
    for (const CustomSchedule &schedule : library.schedules()) {
        QAction *action = markedAction(menu, schedule.name + QStringLiteral(" (") + schedule.airport + QLatin1Char(')'),
                                       library.activeId() == schedule.id);
        const QString id = schedule.id;
        connect(action, &QAction::triggered, this, [this, id] { applySchedule(id); });
    }
    QAction *build = menu->addAction(QStringLiteral("Build a schedule…"));
    connect(build, &QAction::triggered, this, [this] { buildSchedule(); });
}

void LobbyToolbar::chooseEngineThisComputer()
{
    // Chosen again after the engine was given up on: a fresh attempt.
    if (m_session.endpoint() == EngineEndpoint::thisMac) {
        if (m_session.engineDown())
            m_session.startAgain();
        return;
    }
    startThisMac(m_session);
}

void LobbyToolbar::chooseStart(qint64 minute)
{
    m_model.setStartMinute(minute);
    m_session.restartSession(minute, prewarmMinutes);
}

void LobbyToolbar::chooseSpeed(double speed)
{
    m_session.setSimSpeed(speed);
}

void LobbyToolbar::chooseLevel(const QString &levelId)
{
    m_session.setTrafficLevel(levelId);
}

void LobbyToolbar::applySchedule(const std::optional<QString> &scheduleId)
{
    m_session.scheduleLibrary().use(scheduleId, m_session);
}

void LobbyToolbar::buildSchedule()
{
    m_model.setSection(LobbySection::schedules);
}

void LobbyToolbar::setVfr(bool on)
{
    m_session.setVFRTraffic(on);
}
