#include "scope/ScopeScreen.h"

#include "theme/Icons.h"
#include "theme/ScopeTheme.h"
#include "theme/Theme.h"
#include "engine/ChartsModel.h"
#include "engine/EngineSession.h"
#include "engine/MissionController.h"
#include "missions/CoachCard.h"
#include "missions/MissionOverlay.h"
#include "engine/PushToTalk.h"
#include "engine/SettingsStore.h"
#include "engine/TowerModel.h"
#include "instructions/CommandBar.h"
#include "instructions/Dock.h"
#include "instructions/InstructionRules.h"
#include "panels/ReliefPanel.h"
#include "panels/SurfaceLineView.h"
#include "radar/ChartOverlayPainter.h"
#include "radar/KeyMonitor.h"
#include "radar/ScopeInput.h"
#include "radar/ScopeRenderer.h"
#include "radar/ScopeSettings.h"
#include "radar/ScopeShared.h"
#include "radar/ScopeStyleModel.h"
#include "radar/ScrollWheelZoom.h"
#include "radar/SurfaceFrame.h"
#include "scope/AircraftMenu.h"
#include "scope/CameraMoves.h"
#include "scope/RadarTools.h"
#include "scope/ScopeCanvas.h"
#include "scope/ScopeFraming.h"
#include "scope/ScopeMenu.h"
#include "scope/ScopePanels.h"
#include "panels/TrafficPanel.h"
#include "scope/ScopeToolbar.h"
#include "tower/Tower3D.h"
#include "tower/Tower3DController.h"
#include "tower/Tower3DLayer.h"
#include "tower/TowerCabDockButton.h"
#include "tower/TowerCabStrip.h"
#include "tower/TowerInsetPanel.h"
#include "voice/TalkBubble.h"
#include "voice/TalkButton.h"
#include "voice/WhisperSpeech.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QLineF>
#include <QLoggingCategory>
#include <QMenu>
#include <QPainter>
#include <QHBoxLayout>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

Q_LOGGING_CATEGORY(lcScope, "quillfield.scope")

namespace {

// Seconds between 1970 and 2001, the reference date of the frame clock.
constexpr double kReferenceDateOffset = 978307200.0;

bool equalIds(const std::optional<QString> &a, const std::optional<QString> &b)
{
    return a == b;
}

} // namespace

ScopeScreen::ScopeScreen(EngineSession &session, QWidget *parent)
    : ScopeScreen(session, Parts(), parent)
{
}

ScopeScreen::ScopeScreen(EngineSession &session, Parts parts, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_parts(std::move(parts))
    , m_store(m_parts.store ? m_parts.store : &SettingsStore::instance())
    , m_style(m_parts.style ? m_parts.style : &ScopeStyleModel::shared())
    , m_shared(m_parts.shared ? m_parts.shared : &ScopeShared::shared())
    , m_input(new ScopeInput(this))
    , m_settings(new ScopeSettings(*m_store, this))
    , m_slots(std::make_shared<TagSlots>())
    , m_chartPainter(std::make_shared<ChartOverlayPainter>())
    , m_renderer(std::make_unique<ScopeRenderer>())
{
    setObjectName(QStringLiteral("scope"));
    Theme::fill(this, ScopeTheme::background);
    // The frame starts with one opaque copy of the cached map picture.
    m_renderer->setBackground(ScopeTheme::background);
    m_showTraffic = savedTrafficOpen(*m_store);
    m_side = savedSide(*m_store);
    m_tower3dOn = m_store->boolValue(kTower3DKey, false);

    if (!m_parts.aircraftMenu)
        m_parts.aircraftMenu = [](ScopeScreen &screen, const AircraftState &aircraft) {
            return std::make_shared<const AircraftMenu>(AircraftMenu::build(screen.session(), aircraft, std::nullopt));
        };
    if (!m_parts.fillContextMenu)
        m_parts.fillContextMenu = [](ScopeScreen &screen, QMenu &menu) { screen.layOutAircraftMenu(menu); };
    if (!m_parts.towerCab)
        m_parts.towerCab = [](ScopeScreen &screen) -> QWidget * { return screen.makeTowerCabStrip(); };
    if (!m_parts.towerInset)
        m_parts.towerInset = [](ScopeScreen &screen) -> QWidget * {
            return new TowerInsetPanel(
                screen.session(), [&screen] { return screen.selectedId(); },
                [&screen](const std::optional<QString> &id) { screen.setSelectedId(id); });
        };
    if (!m_parts.towerCabButton)
        m_parts.towerCabButton = [](EngineSession &session, const AircraftState &aircraft) -> QWidget * {
            return new TowerCabDockButton(session, aircraft);
        };

    m_canvas = new ScopeCanvas(*this, this);
    m_frameTimer = new QTimer(this);
    m_frameTimer->setInterval(kFrameIntervalMs);
    m_frameTimer->setTimerType(Qt::PreciseTimer);
    connect(m_frameTimer, &QTimer::timeout, this, &ScopeScreen::frameTick);

    m_cameraMove = new QVariantAnimation(this);
    m_cameraMove->setStartValue(0.0);
    m_cameraMove->setEndValue(1.0);
    m_cameraMove->setEasingCurve(QEasingCurve::OutQuad);
    connect(m_cameraMove, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        const double t = v.toDouble();
        m_camera.center = m_cameraFrom.center + (m_cameraTarget.center - m_cameraFrom.center) * t;
        m_camera.scale = m_cameraFrom.scale + (m_cameraTarget.scale - m_cameraFrom.scale) * t;
        m_camera.maxScale = m_cameraTarget.maxScale;
        emit cameraChanged();
    });

    m_keys = new KeyMonitor(this, [this](const KeyEvent &e) { return routeScopeKey(e, keyHandlers()); },
                            [this] { resigned(); });

    buildOverlays();

    // A spoken line that wasn't sent waits in the command line to be put right and sent by
    // hand (the aircraft's dock steps aside for it).
    connect(&m_session, &EngineSession::spokenLineRefused, this, [this](const QString &heard) {
        if (!isVisible())
            return;
        // A line the player is writing is theirs: the refusal shows in the bubble only.
        if (lineInHand())
            return;
        setSelectedId(std::nullopt);
        m_input->setTyped(heard);
        m_input->refusedLine = heard;
        m_input->bumpFocus();
    });
    // A later spoken line sent: the refused one it put right (or replaced) leaves the command
    // line, unless the player has made it theirs by editing it.
    connect(&m_session, &EngineSession::lastHeardChanged, this, [this] {
        const auto &heard = m_session.lastHeard();
        if (!heard || !heard->ok || m_input->refusedLine.isEmpty())
            return;
        if (m_input->typed() == m_input->refusedLine)
            m_input->setTyped(QString());
        m_input->refusedLine.clear();
    });

    // Change actions.
    m_heldSectors = m_session.mySectorIds();
    connect(&m_session, &EngineSession::mySectorIdsChanged, this, [this] {
        // Given back, or another seat taken: the aircraft selected there is no business of the
        // next seat (whose scope starts from the selection the windows share).
        const QStringList &held = m_session.mySectorIds();
        if (std::none_of(held.cbegin(), held.cend(), [this](const QString &id) { return m_heldSectors.contains(id); }))
            setSelectedId(std::nullopt);
        m_heldSectors = held;
        frameAirspace();
        rebuildSideColumn();
        refreshTrafficButton();
        refreshTower3d();
    });
    connect(&m_session, &EngineSession::positionsChanged, this, &ScopeScreen::refreshTower3d);
    connect(&m_session, &EngineSession::catalogChanged, this, &ScopeScreen::refreshTower3d);
    connect(&m_session, &EngineSession::focusRingChanged, this, [this] { frameAirspace(); });
    connect(&m_session, &EngineSession::surfaceChanged, this, &ScopeScreen::surfaceChanged);
    connect(&m_session, &EngineSession::catalogChanged, this, &ScopeScreen::rebuildSideColumn);
    connect(&m_session, &EngineSession::aircraftChanged, this, [this] {
        refreshTrafficButton();
        rebuildDock();
        followSelected();
    });
    connect(&m_session, &EngineSession::alertsChanged, this, &ScopeScreen::refreshTrafficButton);
    connect(&m_session, &EngineSession::checkedInChanged, this, &ScopeScreen::refreshTrafficButton);
    connect(&m_session, &EngineSession::worldTimeSecChanged, this, &ScopeScreen::reliefTick);
    connect(&m_session, &EngineSession::reliefUntilSecChanged, this, &ScopeScreen::reliefTick);
    // Every input of the notice: its text follows the phase and the position's label too.
    for (auto changed : {&EngineSession::lastMessageChanged, &EngineSession::reclaimingChanged,
                         &EngineSession::phaseChanged, &EngineSession::positionsChanged,
                         &EngineSession::mySectorIdsChanged, &EngineSession::engineDownChanged,
                         &EngineSession::endpointChanged})
        connect(&m_session, changed, this, &ScopeScreen::refreshNotice);
    // The coach card's example: into the command line with the focus; Return still sends it.
    connect(&m_session.missions(), &MissionController::exampleTickChanged, this, [this] {
        const QString example = m_session.missions().example();
        selectExampleAircraft(example);
        m_input->setTyped(example);
        m_input->bumpFocus();
    });
    // Framed again as the coach card comes and goes.
    for (auto changed : {&MissionController::activeIdChanged, &MissionController::statusChanged, &MissionController::startingChanged})
        connect(&m_session.missions(), changed, this, [this] {
            const bool shown = coachInset() > 0;
            if (shown == m_coachShown)
                return;
            m_coachShown = shown;
            frameAirspace();
        });
    // A mission card that steps aside (the briefing begun, the debrief gone) lets go of the keys:
    // they come back to the command line, not to nothing, so the next line typed isn't lost.
    for (auto changed : {&MissionController::activeIdChanged, &MissionController::statusChanged})
        connect(&m_session.missions(), changed, this, [this] {
            QTimer::singleShot(0, this, [this] {
                if (isVisible() && window()->isActiveWindow() && !QApplication::focusWidget())
                    m_input->bumpFocus();
            });
        });
    connect(m_shared, &ScopeShared::selectedIdChanged, this, &ScopeScreen::sharedSelectionChanged);
    // The strips window and the docked list are one list: the window takes it while it is open.
    connect(m_shared, &ScopeShared::stripsChanged, this, [this] {
        refreshTrafficPanel();
        emit showTrafficChanged();
        if (m_framed)
            frameAirspace();
    });
    connect(this, &ScopeScreen::selectedIdChanged, this, &ScopeScreen::selectionChanged);
    // What the next tick compares (the camera and the aircraft's positions it reads itself).
    connect(m_settings, &ScopeSettings::changed, this, &ScopeScreen::sceneChanged);
    connect(m_style, &ScopeStyleModel::styleChanged, this, &ScopeScreen::sceneChanged);
    connect(m_input, &ScopeInput::hoveredIdChanged, this, &ScopeScreen::sceneChanged);
    for (auto changed : {&EngineSession::mapChanged, &EngineSession::mySectorIdsChanged, &EngineSession::sectorsChanged,
                         &EngineSession::positionsChanged, &EngineSession::catalogChanged,
                         &EngineSession::vfrTrafficChanged, &EngineSession::alertsChanged,
                         &EngineSession::focusRingChanged, &EngineSession::seatMarksChanged,
                         &EngineSession::surfaceChanged, &EngineSession::surfaceInfoChanged,
                         &EngineSession::surfacePreviewChanged})
        connect(&m_session, changed, this, &ScopeScreen::sceneChanged);
    for (auto changed : {&EngineSession::aircraftChanged, &EngineSession::trailsChanged,
                         &EngineSession::checkedInChanged, &EngineSession::glideFromChanged})
        connect(&m_session, changed, this, &ScopeScreen::trafficChanged);
    for (auto changed : {&ChartsModel::overlaysChanged, &ChartsModel::colorsChanged, &ChartsModel::onChanged})
        connect(&m_session.charts(), changed, this, &ScopeScreen::sceneChanged);

    m_reliefShown = relief();
    m_surfaceIcao = m_session.surface() ? m_session.surface()->icao : QString();
    // The selection the other windows hold is the scope's from the start.
    m_selectedId = m_shared->selectedId();
    refreshNotice();
    rebuildSideColumn();
    rebuildDock();
    refreshTower3d();
}

ScopeScreen::~ScopeScreen()
{
    // The key monitor goes first: closing the window deactivates it, and a release it still holds
    // must not reach a screen whose members are already gone.
    delete m_keys;
}

// ---- Overlays and layout --------------------------------------------------------------------

void ScopeScreen::buildOverlays()
{
    m_toolbar = m_parts.toolbar ? m_parts.toolbar(*this) : new ScopeToolbar(*this);
    m_toolbar->setParent(this);

    m_notice = Theme::label({}, Theme::font(16, QFont::Medium), ScopeTheme::warning, this);
    m_notice->setObjectName(QStringLiteral("scopeNotice"));
    m_notice->setContentsMargins(16, 10, 16, 10);
    // On a plate of its own: drawn straight over the radar, its words ran into tags and labels.
    QColor plate = ScopeTheme::panel;
    plate.setAlphaF(1.0f);
    m_notice->setStyleSheet(QStringLiteral("QLabel#scopeNotice { color: %1; background: %2; border: 1px solid %3;"
                                           " border-radius: 10px; }")
                                .arg(Theme::css(ScopeTheme::warning), Theme::css(plate), Theme::css(ScopeTheme::lineStrong)));
    m_notice->hide();

    m_downRow = new QWidget(this);
    m_downRow->setObjectName(QStringLiteral("engineDownRow"));
    auto *downLayout = new QHBoxLayout(m_downRow);
    downLayout->setContentsMargins(16, 0, 16, 0);
    downLayout->setSpacing(10);
    m_startAgain = ScopePanels::plainButton(QString(), m_downRow);
    m_startAgain->setObjectName(QStringLiteral("startAgainButton"));
    connect(m_startAgain, &QPushButton::clicked, this, [this] { m_session.startAgain(); });
    auto *toLobby = ScopePanels::plainButton(QStringLiteral("Back to the lobby"), m_downRow);
    toLobby->setObjectName(QStringLiteral("backToLobbyButton"));
    connect(toLobby, &QPushButton::clicked, this, [this] { m_session.leaveLostSeat(); });
    downLayout->addWidget(m_startAgain);
    downLayout->addWidget(toLobby);
    downLayout->addStretch(1);
    m_downRow->hide();

    m_silenceTimer = new QTimer(this);
    m_silenceTimer->setInterval(1000);
    connect(m_silenceTimer, &QTimer::timeout, this, &ScopeScreen::refreshNotice);

    m_trafficButton = ScopePanels::trafficButton(this);
    connect(m_trafficButton, &QPushButton::clicked, this, [this] { setShowTraffic(true); });
    m_sideButton = ScopePanels::trafficButton(this);
    m_sideButton->setObjectName(QStringLiteral("sideColumnButton"));
    m_sideButton->hide();
    connect(m_sideButton, &QPushButton::clicked, this, [this] {
        m_sideForward = true;
        syncTrafficPanel();
        relayout();
        emit sideChanged();
    });

    m_tools = m_parts.radarTools ? m_parts.radarTools(*this) : new RadarTools(*this);
    m_tools->setParent(this);

    m_commandBar = m_parts.commandBar
        ? m_parts.commandBar(*this)
        : new CommandBar(&m_session, m_input,
                         CommandBar::Selection{[this] { return m_selectedId; },
                                               [this](const std::optional<QString> &id) { setSelectedId(id); }});
    m_commandBar->setParent(this);
    KeyMonitor::markScopeLine(m_commandBar);
    connect(this, &ScopeScreen::selectedIdChanged, m_commandBar, &CommandBar::refresh);
    // Its error line takes the room kept over it at once.
    connect(m_commandBar, &CommandBar::errorChanged, this, &ScopeScreen::relayout);
    // Hold to Talk in the command bar; what it hears floats above the bar.
    m_commandBar->setTalkButton(new TalkButton(m_session, [this] { return selectedAircraft(); }, speechModel()));
    m_talkBubble = new TalkBubble(m_session, this);
    connect(m_talkBubble, &TalkBubble::lineChanged, this, &ScopeScreen::relayout);

    refreshTrafficPanel();
    refreshTrafficButton();
    m_canvas->lower();
}

OnDeviceModel *ScopeScreen::speechModel() const
{
    return m_parts.speechModel ? m_parts.speechModel() : &WhisperSpeech::shared().model();
}

void ScopeScreen::refreshTrafficPanel()
{
    const bool open = trafficOpen();
    if (open && !m_trafficPanel) {
        if (m_trafficLeaving) {
            m_trafficLeaving->deleteLater();
            m_trafficLeaving = nullptr;
        }
        if (m_parts.trafficPanel) {
            m_trafficPanel = m_parts.trafficPanel(*this);
        } else {
            auto *panel = new TrafficPanel(m_session,
                                           TrafficPanel::Selection{[this] { return m_selectedId; },
                                                                   [this](const std::optional<QString> &id) { setSelectedId(id); }},
                                           [this] { setShowTraffic(false); });
            connect(this, &ScopeScreen::selectedIdChanged, panel, &TrafficPanel::showSelection);
            m_trafficPanel = panel;
        }
        m_trafficPanel->setParent(this);
        m_trafficPanel->show();
        slideTraffic(true);
    } else if (!open && m_trafficPanel) {
        if (m_trafficLeaving)
            m_trafficLeaving->deleteLater();
        m_trafficLeaving = m_trafficPanel;
        m_trafficPanel = nullptr;
        slideTraffic(false);
    }
    m_trafficButton->setVisible(!open);
    relayout();
}

void ScopeScreen::slideTraffic(bool in)
{
    if (!m_trafficSlide) {
        m_trafficSlide = new QVariantAnimation(this);
        m_trafficSlide->setEasingCurve(QEasingCurve::OutCubic);
        connect(m_trafficSlide, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_trafficIn = v.toDouble();
            relayout();
        });
        connect(m_trafficSlide, &QVariantAnimation::finished, this, [this] {
            if (m_trafficLeaving && m_trafficIn <= 0) {
                m_trafficLeaving->deleteLater();
                m_trafficLeaving = nullptr;
            }
            // At rest the list paints without an effect in between.
            for (QWidget *w : {m_trafficPanel.data(), m_trafficLeaving.data()}) {
                if (w)
                    w->setGraphicsEffect(nullptr);
            }
            relayout();
        });
    }
    const double from = m_trafficSlide->state() == QAbstractAnimation::Running ? m_trafficIn : (in ? 0.0 : 1.0);
    m_trafficSlide->stop();
    if (!m_parts.animate || !isVisible()) {
        m_trafficIn = in ? 1 : 0;
        if (m_trafficLeaving) {
            m_trafficLeaving->deleteLater();
            m_trafficLeaving = nullptr;
        }
        return;
    }
    QWidget *panel = in ? m_trafficPanel.data() : m_trafficLeaving.data();
    if (panel && !qobject_cast<QGraphicsOpacityEffect *>(panel->graphicsEffect()))
        panel->setGraphicsEffect(new QGraphicsOpacityEffect(panel));
    m_trafficIn = from;
    m_trafficSlide->setStartValue(from);
    m_trafficSlide->setEndValue(in ? 1.0 : 0.0);
    m_trafficSlide->setDuration(int(kTrafficSlideMs * std::abs((in ? 1.0 : 0.0) - from)));
    m_trafficSlide->start();
}

ScopeLayout::Input ScopeScreen::layoutInput() const
{
    ScopeLayout::Input in;
    in.size = size();
    in.seat = seatKind();
    const auto shown = [](const QWidget *w) { return w && !w->isHidden(); };
    if (m_toolbar)
        in.toolbarHeight = m_toolbar->sizeHint().height();
    in.trafficWanted = trafficOpenFor(m_showTraffic, size()) && !stripsWindowOpen();
    in.trafficIn = m_trafficPanel || m_trafficLeaving ? m_trafficIn : 0;
    in.trafficLeaving = m_trafficLeaving;
    in.trafficButtonWidth = m_trafficButton->sizeHint().width();
    // The column is left out while the 3D view stands in place of the radar.
    in.tools = m_tools && !tower3dShown() ? m_tools->sizeHint() : QSize();
    in.side = m_sideColumn;
    in.sideForward = sideForward();
    if (m_sideColumn)
        in.sideMinHeight = m_sideColumn->minimumSizeHint().height();
    if (m_columnPanel)
        in.columnPanelMinHeight = m_columnPanel->minimumSizeHint().height();
    if (m_sideButton)
        in.sideButtonWidth = m_sideButton->sizeHint().width();
    if (m_columnInset) {
        in.insetHint = m_columnInset->sizeHint().height();
        // What stands over the inset: the panel keeps a height it can be worked in, not just its
        // smallest.
        if (m_columnPanel) {
            in.insetAbove = std::max(m_columnPanel->minimumSizeHint().height(), ScopeLayout::usablePanelHeight)
                + ScopeLayout::spacing;
        } else if (m_sideColumn && m_sideColumn->layout()) {
            QLayout *l = m_sideColumn->layout();
            for (int i = 0; i < l->count(); ++i) {
                QWidget *item = l->itemAt(i)->widget();
                if (item && item != m_columnInset && !item->isHidden())
                    in.insetAbove += item->sizeHint().height() + ScopeLayout::spacing;
            }
        }
    }
    in.coach = coachRect();
    in.coachWidth = int(coachInset());
    if (m_commandBar)
        in.commandBarHeight = std::max(m_commandBar->sizeHint().height(), m_commandBar->minimumSizeHint().height());
    if (shown(m_commandBar)) {
        in.commandBar = ScopeLayout::Row{m_commandBar->sizeHint(), m_commandBar->minimumSizeHint().height(),
                                         m_commandBar->errorRoom(), m_commandBar->maximumWidth()};
        if (m_talkBubble)
            in.talkBubble = m_talkBubble->sizeHint();
    }
    if (shown(m_dock)) {
        ScopeLayout::DockIn d;
        d.hint = m_dock->sizeHint();
        d.maxWidth = m_dock->maximumWidth();
        // A wrapped line (the read-back, an error) makes the plain size hints guess at a narrow
        // width, two lines high where one is drawn: the height is the one for the dock's width.
        // Never more than the plain hints: a row just shown may leave the height-for-width
        // answer stale until its layout has run.
        d.heightAt = [w = m_dock.data()](int width) {
            const int hinted = std::max(w->sizeHint().height(), w->minimumSizeHint().height());
            return w->hasHeightForWidth() && width > 0 ? std::min(hinted, w->heightForWidth(width)) : hinted;
        };
        if (auto *dock = qobject_cast<Dock *>(m_dock.data())) {
            const Dock::Room room = dock->roomBelow();
            d.staged = room.staged;
            d.message = room.message;
            d.choices = room.choices;
            // Placed afresh when a standing row came or went (an offer accepted now shows the
            // tools, the next moves arrived), with the room under it: the rows below the one
            // that came stay where they were.
            if (dock->standingRows() == m_dockRows)
                d.heldTop = m_dockTop;
        } else {
            d.heldTop = m_dockTop;
        }
        d.pointerIn = m_dock->underMouse();
        in.dock = d;
    }
    in.dockFullest = ScopeLayout::dockFullest(in.seat, ScopeLayout::compactDock(size()));
    // A dock taller than that keeps its own room clear.
    if (in.dock)
        in.dockFullest = std::max(in.dockFullest, in.dock->hint.height() + in.dock->staged + in.dock->message + in.dock->choices);
    if (m_notice->isVisible()) {
        in.notice = m_notice->sizeHint();
        in.noticeHeightAt = [n = m_notice](int width) { return n->heightForWidth(width); };
        if (m_downRow->isVisible())
            in.downRowHeight = m_downRow->sizeHint().height();
    }
    return in;
}

ScopeLayout::Placed ScopeScreen::placed() const
{
    return ScopeLayout::place(layoutInput());
}

void ScopeScreen::relayout()
{
    if (!m_canvas)
        return;
    m_canvas->setGeometry(rect());
    if (m_tower3dLayer)
        m_tower3dLayer->setGeometry(rect());
    // A short window gets the compact dock, so the radar keeps a usable height over it.
    auto *dock = qobject_cast<Dock *>(m_dock.data());
    if (dock && !dock->isHidden())
        dock->setCompact(ScopeLayout::compactDock(size()));
    refreshSideButton();
    const ScopeLayout::Placed p = ScopeLayout::place(layoutInput());
    m_placed = p;

    if (m_toolbar)
        m_toolbar->setGeometry(p.toolbar);
    if (!p.commandBar.isEmpty())
        m_commandBar->setGeometry(p.commandBar);
    if (m_talkBubble && m_commandBar) {
        // The dock carries its own while it stands in for the bar.
        m_talkBubble->setVisible(!m_commandBar->isHidden());
        m_talkBubble->setGeometry(p.talkBubble);
        m_talkBubble->raise();
    }
    if (m_dock && !m_dock->isHidden()) {
        m_dockRows = dock ? dock->standingRows() : 0;
        const int dockTop = p.dock.top();
        if (!p.dockHeld || m_dockSettled || !m_dockTop || dockTop >= *m_dockTop) {
            m_dockTop = dockTop;
        } else if (!m_dockSettling) {
            // Raised under the pointer: a row just shown may still be sized at its plain hint,
            // so the raised top is kept only once the dock's own layout has run.
            m_dockSettling = true;
            QTimer::singleShot(0, this, [this] {
                m_dockSettling = false;
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                m_dockSettled = true;
                relayout();
                m_dockSettled = false;
            });
        }
        m_dock->setGeometry(p.dock);
    } else {
        m_dockTop.reset();
    }

    if (QWidget *panel = m_trafficPanel ? m_trafficPanel.data() : m_trafficLeaving.data()) {
        panel->setGeometry(p.traffic);
        if (auto *fade = qobject_cast<QGraphicsOpacityEffect *>(panel->graphicsEffect()))
            fade->setOpacity(std::clamp(m_trafficIn, 0.0, 1.0));
    }
    if (!p.trafficButton.isEmpty())
        m_trafficButton->setGeometry(p.trafficButton);
    if (m_tools) {
        m_tools->setVisible(!p.tools.isEmpty());
        m_tools->setGeometry(p.tools);
    }
    if (m_columnInset) {
        m_columnInset->setFixedHeight(p.insetHeight);
        m_columnInset->setVisible(p.insetShown);
    }
    if (m_sideColumn) {
        m_sideColumn->setVisible(p.sideShown);
        if (p.sideShown)
            m_sideColumn->setGeometry(p.side);
    }
    m_sideButton->setVisible(!p.sideButton.isEmpty());
    m_sideButton->setGeometry(p.sideButton);
    if (m_notice->isVisible()) {
        m_notice->setGeometry(p.notice);
        m_notice->raise();
        if (m_downRow->isVisible()) {
            m_downRow->setGeometry(p.downRow);
            m_downRow->raise();
        }
    }
    if (m_toolbar)
        m_toolbar->raise();

    // What the panels leave of the radar changed, or the selection did: the selected aircraft
    // and its field are kept in sight. Where the list slides, in the radar it leaves once in
    // place: the camera makes room once, not for each step of the slide.
    const QRect visible = p.settled;
    if (visible != m_lastVisibleRadar || m_keepInView) {
        const QRect before = m_lastVisibleRadar;
        m_lastVisibleRadar = visible;
        m_keepInView = false;
        if (m_framed)
            keepSelectedInView(before);
    }
}

void ScopeScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A new window height gives the dock a new place.
    if (event->oldSize().height() != event->size().height())
        m_dockTop.reset();
    // The list's default follows the shape, and it gives way to the side column where they
    // take turns; the toolbar's "Flights" with it.
    syncTrafficPanel();
    relayout();
    m_input->size = canvasSize();
    if (m_framed)
        frameAirspace();
}

void ScopeScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    findCoachOverlay();
    m_frameTimer->start();
    m_silenceTimer->start();
    frameOnce();
}

void ScopeScreen::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_frameTimer->stop();
    m_silenceTimer->stop();
    // The talk key can't be released into a scope that is gone: what it held is dropped.
    dropTalk();
}

void ScopeScreen::findCoachOverlay()
{
    if (m_coachOverlay || !parentWidget())
        return;
    if (auto *overlay = parentWidget()->findChild<MissionOverlay *>(QString(), Qt::FindDirectChildrenOnly)) {
        m_coachOverlay = overlay;
        overlay->installEventFilter(this);
        relayout();
    }
}

bool ScopeScreen::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (watched == m_coachOverlay.data()
        && (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show || type == QEvent::Hide))
        relayout();
    else if (watched == m_dock.data() && type == QEvent::Leave)
        // Once the dock no longer counts as under the pointer (that is set after the event).
        QMetaObject::invokeMethod(this, &ScopeScreen::relayout, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

QRect ScopeScreen::coachRect() const
{
    auto *overlay = qobject_cast<MissionOverlay *>(m_coachOverlay.data());
    if (!overlay || overlay->isHidden() || overlay->dimmed() || overlay->size().isEmpty() || !parentWidget())
        return {};
    // The overlay and the screen share a parent.
    return QRect(overlay->pos() - pos(), overlay->size());
}

QRect ScopeScreen::visibleRadar() const
{
    return m_placed.open;
}

QRectF ScopeScreen::tagArea(QSizeF canvas) const
{
    // The canvas lies under the whole screen; a radar squeezed to nothing keeps the canvas.
    const QRectF visible = QRectF(visibleRadar()).intersected(QRectF(QPointF(0, 0), canvas));
    return visible.width() >= 120 && visible.height() >= 80 ? visible : QRectF();
}

QList<QPointF> ScopeScreen::workInSight(const MapGeometry &map) const
{
    QList<QPointF> points;
    const std::optional<SeatKind> kind = seatKind();
    const auto fieldLabel = [&map](const QString &field) -> std::optional<QPointF> {
        const QString text = field.size() == 4 && field.startsWith(QLatin1Char('K')) ? field.mid(1) : field;
        for (const MapGeometry::Label &airport : map.airports)
            if (airport.text == text)
                return airport.at;
        return std::nullopt;
    };
    if (kind == SeatKind::ground || kind == SeatKind::tower) {
        const auto surface = m_session.surface();
        if (!surface || surface->bounds.isEmpty())
            return points;
        // The runways and taxiways the seat works.
        const QRectF b = surface->bounds;
        points << b.topLeft() << b.topRight() << b.bottomLeft() << b.bottomRight();
        if (kind == SeatKind::tower) {
            // The finals of the runways the field's arrivals land on, and the arrivals on
            // short final.
            const auto seat = m_session.seatField();
            const QString field = seat ? seat->first : QString();
            QStringList landing;
            for (const AircraftState &a : m_session.aircraft()) {
                if (field.isEmpty() || (a.destination != field && QStringLiteral("K") + a.destination != field))
                    continue;
                const QString runway = a.approachRunway.isEmpty() ? a.staRunway : a.approachRunway;
                if (a.phase.isEmpty() && !runway.isEmpty() && !landing.contains(runway))
                    landing << runway;
                const QPointF at = map.projection.point(a.lat, a.lon);
                if (!b.contains(at) && QLineF(surface->center, at).length() <= kShortFinalNm)
                    points << at;
            }
            points << ScopeFraming::finals(*surface, landing, kFinalShownNm);
        }
    } else if (kind == SeatKind::approach) {
        // The field the approach works into, with room for its runways, and its arrivals on
        // final.
        if (const std::optional<QString> field = m_session.positionField())
            if (const std::optional<QPointF> at = fieldLabel(*field)) {
                const double r = kFieldRoomNm;
                points << *at + QPointF(-r, -r) << *at + QPointF(r, r);
                for (const AircraftState &a : m_session.aircraft()) {
                    if (!a.phase.isEmpty() || (a.destination != *field && QStringLiteral("K") + a.destination != *field))
                        continue;
                    const QPointF p = map.projection.point(a.lat, a.lon);
                    if (QLineF(*at, p).length() <= kFinalNm)
                        points << p;
                }
            }
    }
    return points;
}

void ScopeScreen::keepSelectedInView(std::optional<QRect> before)
{
    const auto map = m_session.map();
    if (!map || tower3dShown())
        return;
    // Nothing moves under a drag: the camera waits for its end.
    if (m_dragMode != DragMode::none) {
        m_keepInView = true;
        return;
    }
    const QRectF visible = QRectF(m_placed.settled).adjusted(24, 24, -24, -24);
    if (visible.width() < 40 || visible.height() < 40)
        return;
    const QSizeF size = canvasSize();
    // The seat's work first: a dock or a panel opening doesn't put the field under it. Only
    // what was in sight before the panels moved: a field the player zoomed into stays zoomed.
    QList<QPointF> points = workInSight(*map);
    if (before && !before->isEmpty()) {
        const QRectF seen = QRectF(*before).adjusted(24, 24, -24, -24);
        points.removeIf([&](QPointF p) { return !seen.contains(m_cameraTarget.toView(p, size)); });
    }
    if (const std::optional<AircraftState> ac = selectedAircraft()) {
        const QPointF at = map->projection.point(ac->lat, ac->lon);
        // The field it is bound for: a ground or tower seat's own field; on a radar seat its
        // destination when that is on the map and near enough to be worked together.
        const auto seat = m_session.seatField();
        const bool surface = seat && (seat->second == SeatKind::ground || seat->second == SeatKind::tower);
        const QString field = surface ? seat->first : ac->destination;
        bool shown = true;
        std::optional<QPointF> fieldAt;
        if (!field.isEmpty()) {
            const QString text = field.size() == 4 && field.startsWith(QLatin1Char('K')) ? field.mid(1) : field;
            for (const MapGeometry::Label &airport : map->airports) {
                if (airport.text != text)
                    continue;
                const double nm = QLineF(airport.at, at).length();
                // The ground radar doesn't draw an aircraft that far out (the final-approach inset
                // does): zooming the field down to a speck for it would show nothing more.
                if (surface && nm > kSurfaceReachNm)
                    shown = false;
                else if (nm <= kFieldReachNm || surface)
                    fieldAt = airport.at;
                break;
            }
        }
        if (shown) {
            points.append(at);
            if (fieldAt)
                points.append(*fieldAt);
        }
    }
    if (points.isEmpty())
        return;
    const ScopeCamera target = ScopeFraming::bringInside(m_cameraTarget, points, visible, size);
    if (!(target == m_cameraTarget))
        animateCamera(target, 250);
}

void ScopeScreen::followSelected()
{
    const auto map = m_session.map();
    const std::optional<AircraftState> ac = selectedAircraft();
    const std::optional<std::pair<QString, QPointF>> was = std::exchange(m_followed, std::nullopt);
    if (!map || !ac)
        return;
    const QPointF at = map->projection.point(ac->lat, ac->lon);
    m_followed = std::pair(ac->id, at);
    if (!m_framed || tower3dShown() || m_dragMode != DragMode::none || m_keepInView)
        return;
    // The ground radar draws nothing farther out: there is nothing to follow.
    const auto seat = m_session.seatField();
    const bool surface = seat && (seat->second == SeatKind::ground || seat->second == SeatKind::tower);
    const auto drawn = [&](QPointF p) {
        const std::optional<QPointF> field = surface ? m_session.surface() ? std::optional(m_session.surface()->center) : std::nullopt
                                                     : std::nullopt;
        return !surface || (field && QLineF(*field, p).length() <= kSurfaceReachNm);
    };
    if (!drawn(at))
        return;
    const QRectF visible = QRectF(m_placed.settled).adjusted(24, 24, -24, -24);
    const QSizeF size = canvasSize();
    if (visible.width() < 40 || visible.height() < 40 || visible.contains(m_cameraTarget.toView(at, size)))
        return;
    // Only where its own flight took it out of the open radar (or into the ground radar's
    // reach): one the player moved out of sight stays where the player put it.
    if (!was || was->first != ac->id
        || (drawn(was->second) && !visible.contains(m_cameraTarget.toView(was->second, size))))
        return;
    keepSelectedInView();
}

void ScopeScreen::claimScroll(QWidget *panel)
{
    panel->setProperty(kClaimsScroll, true);
}

void ScopeScreen::wheelEvent(QWheelEvent *event)
{
    // A scroll the panels over the radar left alone (the toolbar, the tools, the buttons) zooms
    // the radar as it does over the open picture; a list or text area keeps its scrolling,
    // also once it reached its end.
    for (QWidget *w = childAt(event->position().toPoint()); w && w != this; w = w->parentWidget()) {
        if (qobject_cast<QAbstractScrollArea *>(w) || w->property(kClaimsScroll).toBool()) {
            event->ignore();
            return;
        }
    }
    event->accept();
    const double f = ScrollWheelZoom::factor(*event);
    if (f != 1.0)
        scrollZoom(f, m_canvas->mapFrom(this, event->position()), QSizeF(m_canvas->size()));
}

void ScopeScreen::frameOnce()
{
    m_input->size = canvasSize();
    if (m_framed)
        return;
    frameAirspace();
    m_framed = true;
    keepSelectedInView();
}

QSizeF ScopeScreen::canvasSize() const
{
    return QSizeF(size());
}

QString ScopeScreen::noticeText() const
{
    if (const std::optional<QString> text = m_session.reclaimNotice(); text && !text->isEmpty())
        return *text;
    // An engine gone quiet leaves aircraft that only look alive.
    if (const std::optional<double> quiet = m_session.silentSec())
        return QStringLiteral("No word from the engine for %1 s \u2014 the traffic shown is not moving on.")
            .arg(qint64(*quiet));
    return {};
}

void ScopeScreen::refreshNotice()
{
    const QString text = noticeText();
    const bool show = !text.isEmpty();
    if (m_notice->text() != text)
        m_notice->setText(text);
    const bool down = m_session.engineDown().has_value();
    m_startAgain->setText(m_session.startAgainText());
    if (show != m_notice->isVisible() || down != m_downRow->isVisible()) {
        m_notice->setVisible(show);
        m_downRow->setVisible(down);
        relayout();
    }
}

void ScopeScreen::refreshTrafficButton()
{
    const QString text = trafficButtonText();
    if (text == m_trafficButton->text())
        return;
    const bool needs = text != QStringLiteral("Traffic");
    if (needs != (m_trafficButton->text() != QStringLiteral("Traffic")))
        ScopePanels::styleTrafficButton(m_trafficButton, needs);
    m_trafficButton->setText(text);
    if (!m_trafficPanel)
        relayout();
}

void ScopeScreen::reliefTick()
{
    const bool now = relief();
    if (now == m_reliefShown)
        return;
    m_reliefShown = now;
    rebuildSideColumn();
    rebuildDock();
}

void ScopeScreen::rebuildSideColumn()
{
    if (m_sideColumn) {
        m_sideColumn->hide();
        m_sideColumn->deleteLater();
        m_sideColumn = nullptr;
    }
    QWidget *column = nullptr;
    m_columnPanel = nullptr;
    m_columnInset = nullptr;
    const std::optional<SeatKind> seat = seatKind();
    if (relief()) {
        column = m_parts.reliefPanel ? m_parts.reliefPanel(*this) : new ReliefPanel(m_session);
    } else if (seat == SeatKind::tower) {
        column = ScopePanels::column();
        if (m_side) {
            QWidget *panel = m_parts.sidePanel ? m_parts.sidePanel(*this, *m_side) : ScopePanels::sidePanel(*this, *m_side);
            ScopePanels::addToColumn(column, panel, 1);
            m_columnPanel = panel;
        } else if (m_parts.towerCab) {
            if (QWidget *cab = m_parts.towerCab(*this))
                ScopePanels::addToColumn(column, cab, 0);
        }
        QWidget *inset = m_parts.towerInset(*this);
        m_columnInset = inset;
        claimScroll(inset); // scrolling over the inset zooms the inset, never the radar beneath
        ScopePanels::addToColumn(column, inset, 0);
        // Without a side panel the strip and the inset sit together at the top.
        if (!m_side)
            static_cast<QVBoxLayout *>(column->layout())->addStretch(1);
    } else if (m_side) {
        column = m_parts.sidePanel ? m_parts.sidePanel(*this, *m_side) : ScopePanels::sidePanel(*this, *m_side);
    }
    if (column) {
        column->setParent(this);
        column->show();
        m_sideColumn = column;
    }
    syncTrafficPanel();
    relayout();
}

QWidget *ScopeScreen::makeTowerCabStrip()
{
    auto *strip = new TowerCabStrip(m_session, m_session.tower().cab(), selectedAircraft());
    // Each snapshot updates the strip in place (shown or hidden), so its refusal line stays.
    connect(&m_session.tower(), &TowerModel::cabChanged, strip, [this, strip] { strip->setCab(m_session.tower().cab()); });
    const auto follow = [this, strip] { strip->setSelected(selectedAircraft()); };
    connect(this, &ScopeScreen::selectedIdChanged, strip, follow);
    connect(&m_session, &EngineSession::aircraftChanged, strip, follow);
    return strip;
}

void ScopeScreen::rebuildDock()
{
    const std::optional<AircraftState> ac = selectedAircraft();
    const std::optional<QString> dockFor = ac ? std::optional(ac->id) : std::nullopt;
    if (dockFor != m_dockFor) {
        const bool switched = m_dockFor && dockFor;
        m_dockFor = dockFor;
        const QString typed = LineReadings::trim(m_input->typed());
        // A line the old dock still reads goes to its aircraft, or fails where the player looks.
        const auto *oldDock = qobject_cast<Dock *>(m_dock.data());
        const bool dockReads = oldDock && oldDock->model().readsLine(typed);
        if (m_dock) {
            // Cleared now: the old dock is deleted later, after the new one has shown its previews.
            if (auto *dock = qobject_cast<Dock *>(m_dock.data()))
                dock->takeDown();
            m_dock->hide();
            m_dock->deleteLater();
            m_dock = nullptr;
            m_dockTop.reset();
            m_input->dockStaged = false;
        }
        // Straight from one aircraft to another the line typed for the first goes, unless it is
        // still being read, or the command line selected the aircraft its line names and is
        // reading that line.
        const CommandLine *line = CommandLine::of(&m_session, m_input);
        if (switched && !dockReads && !line->selecting() && !line->readsLine(typed))
            m_input->setTyped(QString());
        if (ac) {
            if (m_parts.dock) {
                m_dock = m_parts.dock(*this, *ac);
            } else {
                auto *dock = new Dock(&m_session, m_input, *ac, [this] { setSelectedId(std::nullopt); }, this);
                dock->surfacePlace()->layout()->addWidget(
                    new SurfaceLineView(&dock->model(), m_parts.towerCabButton, dock->surfacePlace()));
                // Hold to Talk for this aircraft, and what it hears above the dock.
                dock->setTalkButton(new TalkButton(m_session, [model = &dock->model()] {
                    return std::optional<AircraftState>(model->aircraft());
                }, speechModel()));
                dock->setTalkBubble(new TalkBubble(m_session));
                m_dock = dock;
            }
            if (m_dock) {
                m_dock->setParent(this);
                // The pointer leaving lets the dock take its place again.
                m_dock->installEventFilter(this);
                KeyMonitor::markScopeLine(m_dock);
                if (auto *dock = qobject_cast<Dock *>(m_dock.data()))
                    connect(dock, &Dock::sizeHintChanged, this, &ScopeScreen::relayout);
                m_dock->show();
            }
        }
    }
    // While the selected aircraft can be instructed the dock carries the typed line.
    const bool barShown = !ac || !m_dock || !InstructionRules::canInstruct(m_session, *ac);
    if (barShown == m_commandBar->isHidden()) {
        m_commandBar->setVisible(barShown);
    }
    relayout();
}

// ---- Settings and derived values ----------------------------------------------------------

std::optional<bool> ScopeScreen::savedTrafficOpen(const SettingsStore &store)
{
    const QVariant v = store.value(kTrafficOpenKey);
    if (v.typeId() != QMetaType::Bool)
        return std::nullopt;
    return v.toBool();
}

std::optional<SidePanel> ScopeScreen::savedSide(const SettingsStore &store)
{
    const QVariant v = store.value(kSideKey);
    if (v.typeId() != QMetaType::QString)
        return std::nullopt;
    return SidePanels::fromRaw(v.toString());
}

bool ScopeScreen::stripsWindowOpen() const
{
    return m_shared && m_shared->strips();
}

void ScopeScreen::setShowTraffic(std::optional<bool> show)
{
    // Docking the list takes it out of its own window: one traffic list at a time.
    if (show == true && stripsWindowOpen())
        m_shared->closeWindow(ScopeShared::stripsId);
    // Asked for, the list comes forward where it and the side column take turns.
    if (show == true && m_sideForward) {
        m_sideForward = false;
        syncTrafficPanel();
        emit sideChanged();
    }
    if (show == m_showTraffic)
        return;
    m_showTraffic = show;
    if (show)
        m_store->setValue(kTrafficOpenKey, *show);
    else
        m_store->remove(kTrafficOpenKey);
    refreshTrafficPanel();
    emit showTrafficChanged();
}

void ScopeScreen::setSide(std::optional<SidePanel> side)
{
    if (side == m_side)
        return;
    // A panel opened comes forward where it and the list take turns; closed, the list does.
    m_sideForward = side.has_value();
    m_side = side;
    if (side)
        m_store->setValue(kSideKey, SidePanels::rawValue(*side));
    else
        m_store->remove(kSideKey);
    rebuildSideColumn();
    emit sideChanged();
}

void ScopeScreen::toggleSide(SidePanel panel)
{
    if (m_side == panel && sideFolded()) {
        m_sideForward = true;
        syncTrafficPanel();
        relayout();
        emit sideChanged();
        return;
    }
    setSide(m_side == panel ? std::nullopt : std::optional(panel));
}

int ScopeScreen::toolsWidth() const
{
    return m_tools && !tower3dShown() ? m_tools->sizeHint().width() : 0;
}

bool ScopeScreen::takingTurns() const
{
    return m_sideColumn && trafficWanted() && ScopeLayout::takeTurns(size(), toolsWidth());
}

bool ScopeScreen::sideForward() const
{
    // The relief briefing is read first.
    return m_sideForward || relief();
}

void ScopeScreen::syncTrafficPanel()
{
    if (trafficOpen() == bool(m_trafficPanel))
        return;
    refreshTrafficPanel();
    emit showTrafficChanged();
}

void ScopeScreen::refreshSideButton()
{
    // Named after the column it brings forward.
    QString name = QStringLiteral("Tower");
    if (relief())
        name = QStringLiteral("Relief briefing");
    else if (m_side == SidePanel::radio)
        name = QStringLiteral("Radio");
    else if (m_side == SidePanel::messages)
        name = QStringLiteral("Messages");
    else if (m_side == SidePanel::charts)
        name = QStringLiteral("Charts");
    else if (m_side == SidePanel::display)
        name = QStringLiteral("Display");
    if (m_sideButton->text() != name) {
        m_sideButton->setText(name);
        m_sideButton->setIcon(Icons::icon(QStringLiteral("chevron.left"), ScopeTheme::text, 12));
    }
}

bool ScopeScreen::can3d() const
{
    const auto field = m_session.seatField();
    if (!field)
        return false;
    return m_parts.tower3dAvailable ? m_parts.tower3dAvailable(field->first) : Tower3D::isAvailable(field->first);
}

void ScopeScreen::setTower3dOn(bool on)
{
    m_store->setValue(kTower3DKey, on);
    if (on == m_tower3dOn)
        return;
    m_tower3dOn = on;
    refreshTower3d();
    relayout();
    emit tower3dOnChanged();
}

void ScopeScreen::refreshTower3d()
{
    // One controller for the shown 3D view's airfield; a new one when the airfield changes.
    const auto field = m_session.seatField();
    const std::optional<QString> icao = tower3dShown() && field ? std::optional(field->first) : std::nullopt;
    if (m_tower3d && (!icao || m_tower3d->icao() != *icao)) {
        if (m_tower3dLayer) {
            m_tower3dLayer->hide();
            m_tower3dLayer->deleteLater();
            m_tower3dLayer = nullptr;
        }
        m_tower3d->deleteLater();
        m_tower3d = nullptr;
    } else if (m_tower3d || !icao) {
        return;
    }
    if (icao) {
        m_tower3d = new Tower3DController(*icao, *m_store, this);
        m_tower3d->onSelect = [this](const std::optional<QString> &callsign) { selectCallsign(callsign); };
        // The page stands in place of the ground radar, under every control of the screen.
        m_tower3dLayer = new Tower3DLayer(
            m_session, *m_tower3d,
            [this]() -> std::optional<QString> {
                const std::optional<AircraftState> ac = selectedAircraft();
                return ac ? std::optional(ac->callsign) : std::nullopt;
            },
            this);
        m_tower3dLayer->lower();
        m_canvas->lower();
        m_tower3dLayer->show();
    }
    m_canvas->setVisible(!m_tower3dLayer);
    relayout();
    emit tower3dOnChanged();
}

bool ScopeScreen::relief() const
{
    return m_session.reliefSecondsLeft() > 0;
}

std::optional<SeatKind> ScopeScreen::seatKind() const
{
    // From the catalogue (the session's seat field names no radar seat); a ground or tower
    // seat counts as one with its field.
    const std::optional<Catalog> &catalog = m_session.catalog();
    const std::optional<OpenPosition> position = catalog ? m_session.myPosition() : std::nullopt;
    if (!position)
        return std::nullopt;
    const SeatKind kind = catalog->seatKind(*position);
    if ((kind == SeatKind::ground || kind == SeatKind::tower) && !m_session.positionField())
        return std::nullopt;
    return kind;
}

double ScopeScreen::coachInset() const
{
    // The coach card stands over the top right while a mission runs; the mission's aircraft
    // were framed under it.
    if (m_session.missions().state() != MissionController::State::running)
        return 0;
    return CoachCard::cardWidth + 2.0 * MissionOverlay::coachTrailing;
}

QList<ScopeScreen::TrafficEntry> ScopeScreen::trafficSections() const
{
    return m_parts.trafficSections ? m_parts.trafficSections(m_session) : panelSections(m_session);
}

QString ScopeScreen::trafficButtonText() const
{
    const QList<TrafficEntry> entries = trafficSections();
    const auto n = std::count_if(entries.cbegin(), entries.cend(), [](const TrafficEntry &e) { return e.needs; });
    return n < 1 ? QStringLiteral("Traffic") : QStringLiteral("Needs you · %1").arg(qlonglong(n));
}

QList<ScopeScreen::TrafficEntry> ScopeScreen::panelSections(const EngineSession &session)
{
    QList<TrafficEntry> entries;
    for (const TrafficItem &item : TrafficPanel::sections(session))
        entries.append({item.ac.id, item.need.has_value()});
    return entries;
}

// ---- Camera -----------------------------------------------------------------------------

void ScopeScreen::setCamera(const ScopeCamera &camera)
{
    m_cameraMove->stop();
    m_cameraTarget = camera;
    if (camera == m_camera)
        return;
    m_camera = camera;
    emit cameraChanged();
}

std::optional<ScopeCamera> ScopeScreen::cameraGlide() const
{
    if (m_cameraMove->state() != QAbstractAnimation::Running)
        return std::nullopt;
    return m_cameraTarget;
}

void ScopeScreen::animateCamera(const ScopeCamera &target, int ms)
{
    if (!m_parts.animate || !isVisible()) {
        setCamera(target);
        return;
    }
    m_cameraMove->stop();
    m_cameraFrom = m_camera;
    m_cameraTarget = target;
    m_cameraMove->setDuration(ms);
    m_cameraMove->start();
}

void ScopeScreen::frameAirspace()
{
    const auto map = m_session.map();
    if (!map)
        return;
    ScopeFraming::Input in;
    in.seat = seatKind();
    if (in.seat != SeatKind::ground && in.seat != SeatKind::tower)
        in.seat.reset();
    if (const auto surface = m_session.surface())
        in.surfaceBounds = surface->bounds;
    in.mySectorIds = m_session.mySectorIds();
    in.focusView = m_settings->focusView();
    if (in.focusView)
        in.focus = m_focusCache.focus(*map, in.mySectorIds, m_session.focusRing());
    in.size = canvasSize();
    const ScopeLayout::Placed p = placed();
    in.rest = p.rest;
    in.work = p.work;
    in.workPoints = workInSight(*map);
    // The zoom limit for the seat takes effect at once; the fit glides there.
    ScopeCamera limited = m_camera;
    limited.maxScale = in.seat ? 9000 : 80;
    const ScopeCamera fitted = ScopeFraming::frame(*map, limited, in);
    m_camera.maxScale = limited.maxScale;
    animateCamera(fitted, 250);
    // The fit reckons with the panels as they usually stand; where they stand otherwise (a
    // dock open, a side panel) the work is brought out from under them.
    if (m_framed)
        keepSelectedInView();
}

void ScopeScreen::resetView()
{
    m_settings->setFocusView(true);
    frameAirspace();
}

void ScopeScreen::toggleWide()
{
    m_settings->setFocusView(!m_settings->focusView());
    frameAirspace();
}

void ScopeScreen::zoom(double factor, QSizeF size)
{
    setCamera(CameraMoves::zoomed(m_camera, factor, QPointF(size.width() / 2, size.height() / 2), size));
}

void ScopeScreen::animatedZoom(double factor)
{
    const QSizeF size = canvasSize();
    animateCamera(CameraMoves::zoomed(m_cameraTarget, factor, QPointF(size.width() / 2, size.height() / 2), size), 200);
}

void ScopeScreen::scrollZoom(double factor, QPointF anchor, QSizeF size)
{
    setCamera(CameraMoves::zoomed(m_camera, factor, anchor, size));
}

void ScopeScreen::magnify(double magnification, QPointF start)
{
    if (magnification <= 0 || m_zoomLast <= 0)
        return;
    setCamera(CameraMoves::zoomed(m_camera, magnification / m_zoomLast, start, canvasSize()));
    m_zoomLast = magnification;
}

// ---- Selection ----------------------------------------------------------------------------

void ScopeScreen::setSelectedId(const std::optional<QString> &id)
{
    if (equalIds(id, m_selectedId))
        return;
    m_selectedId = id;
    emit selectedIdChanged();
}

std::optional<AircraftState> ScopeScreen::selectedAircraft() const
{
    if (!m_selectedId)
        return std::nullopt;
    for (const AircraftState &a : m_session.aircraft()) {
        if (a.id == *m_selectedId)
            return a;
    }
    return std::nullopt;
}

void ScopeScreen::selectCallsign(const std::optional<QString> &callsign)
{
    if (!callsign) {
        setSelectedId(std::nullopt);
        return;
    }
    for (const AircraftState &a : m_session.aircraft()) {
        if (a.callsign == *callsign) {
            setSelectedId(a.id);
            return;
        }
    }
    setSelectedId(std::nullopt);
}

void ScopeScreen::selectionChanged()
{
    m_keepInView = true;
    const std::optional<AircraftState> ac = selectedAircraft();
    // Followed from where it is now: the selection brings it into view.
    m_followed.reset();
    if (const auto map = m_session.map(); map && ac)
        m_followed = std::pair(ac->id, map->projection.point(ac->lat, ac->lon));
    m_session.selectSurfaceAircraft(ac ? ac->callsign : QString());
    if (!equalIds(m_shared->selectedId(), m_selectedId))
        m_shared->setSelectedId(m_selectedId);
    rebuildDock();
    sceneChanged();
}

void ScopeScreen::selectExampleAircraft(const QString &example)
{
    // An example naming another aircraft opens that aircraft's dock: the player sees the
    // aircraft the line will go to before pressing Return.
    const QString first = example.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    if (first.isEmpty())
        return;
    // With no dock open the command bar reads the callsign itself.
    const std::optional<AircraftState> selected = selectedAircraft();
    if (!selected || selected->callsign.compare(first, Qt::CaseInsensitive) == 0)
        return;
    for (const AircraftState &ac : m_session.aircraft()) {
        if (ac.callsign.compare(first, Qt::CaseInsensitive) == 0) {
            setSelectedId(ac.id);
            return;
        }
    }
}

void ScopeScreen::sharedSelectionChanged()
{
    if (!equalIds(m_shared->selectedId(), m_selectedId))
        setSelectedId(m_shared->selectedId());
}

void ScopeScreen::surfaceChanged()
{
    const QString icao = m_session.surface() ? m_session.surface()->icao : QString();
    if (icao == m_surfaceIcao)
        return;
    m_surfaceIcao = icao;
    frameAirspace();
}

// ---- Gestures -----------------------------------------------------------------------------

DragVector::Label ScopeScreen::vectorLabel(QPointF from, QPointF to, QSizeF size) const
{
    const auto map = m_session.map();
    return DragVector::label(map.get(), m_camera, from, to, size);
}

void ScopeScreen::dragChanged(QPointF start, QPointF location, QPointF translation, QSizeF size)
{
    if (m_dragMode == DragMode::none) {
        m_dragMode = DragMode::pan;
        const bool surfaceSeat = seatKind() == SeatKind::ground || seatKind() == SeatKind::tower;
        if (!surfaceSeat) {
            if (const std::optional<QString> id = hitTest(start, kVectorHitRadius)) {
                for (const AircraftState &a : m_session.aircraft()) {
                    // Only an aircraft the player may instruct now draws a vector; during the
                    // relief briefing, or on another sector's aircraft, the drag pans.
                    if (a.id == *id && InstructionRules::canInstruct(m_session, a)) {
                        m_dragMode = DragMode::vector;
                        m_dragId = a.id;
                        setSelectedId(a.id);
                        break;
                    }
                }
            }
        }
    }
    if (m_dragMode == DragMode::pan) {
        m_cameraMove->stop();
        const QPointF d = translation - m_dragLast;
        setCamera(CameraMoves::panned(m_camera, d));
        m_dragLast = translation;
        return;
    }
    for (const HitBox::Hit &h : m_hits.hits) {
        if (h.id == m_dragId) {
            m_vector = ScopeFrame::Vector{h.at, location, vectorLabel(h.at, location, size).label};
            emit vectorChanged();
            sceneChanged();
            return;
        }
    }
}

void ScopeScreen::dragEnded(QPointF location, QSizeF size)
{
    if (m_dragMode == DragMode::vector) {
        std::optional<AircraftState> ac;
        for (const AircraftState &a : m_session.aircraft()) {
            if (a.id == m_dragId)
                ac = a;
        }
        std::optional<QPointF> from;
        for (const HitBox::Hit &h : m_hits.hits) {
            if (h.id == m_dragId)
                from = h.at;
        }
        if (ac && from && DragVector::longEnough(*from, location)) {
            const DragVector::Label l = vectorLabel(*from, location, size);
            if (!l.text.isEmpty())
                sendVector(l.text, *ac);
        }
    }
    m_dragMode = DragMode::none;
    m_dragId.clear();
    m_dragLast = QPointF();
    if (m_vector) {
        m_vector.reset();
        emit vectorChanged();
    }
    // A selection made by the drag is brought into view now the drag is over.
    if (std::exchange(m_keepInView, false))
        keepSelectedInView();
    sceneChanged();
}

void ScopeScreen::sendVector(const QString &text, const AircraftState &aircraft)
{
    // The relief may have begun again since the drag started.
    if (!InstructionRules::canInstruct(m_session, aircraft))
        return;
    QPointer<ScopeScreen> self(this);
    const QString callsign = aircraft.callsign;
    m_session.runTypedCommand(text, aircraft, [self, callsign](std::optional<QString> error) {
        // A vector the core can't read says so instead of vanishing.
        if (self && error)
            self->m_session.setLastMessage(callsign + QStringLiteral(": ") + *error);
    });
}

void ScopeScreen::tap(QPointF location)
{
    const bool surfaceSeat = seatKind() == SeatKind::ground || seatKind() == SeatKind::tower;
    setSelectedId(hitTest(location, surfaceSeat ? kSurfaceClickRadius : kClickRadius));
}

void ScopeScreen::hoverChanged(std::optional<QPointF> location)
{
    const std::optional<QString> id = location ? hitTest(*location, kHoverRadius) : std::nullopt;
    if (!equalIds(id, m_input->menuId())) {
        m_input->setMenuId(id);
        const std::optional<AircraftState> aircraft = id ? ScopeMenu::aircraftWithId(m_session, *id) : std::nullopt;
        m_input->setMenu(aircraft ? m_parts.aircraftMenu(*this, *aircraft) : nullptr);
        if (aircraft && InstructionRules::canInstruct(m_session, *aircraft))
            refreshAircraftMenu(*aircraft);
    }
    m_input->setHoveredId(id);
}

bool ScopeScreen::fillContextMenu(QMenu &menu)
{
    if (!m_input->menu())
        return false;
    m_parts.fillContextMenu(*this, menu);
    return true;
}

// ---- Keys ---------------------------------------------------------------------------------

ScopeKeyHandlers ScopeScreen::keyHandlers()
{
    return {[this](bool down) { return spaceKey(down); }, [this](bool shift) { return tabKey(shift); },
            [this] { return escapeKey(); }};
}

bool ScopeScreen::spaceKey(bool down)
{
    if (!down) {
        if (!m_input->spaceTalking)
            return false;
        m_input->spaceTalking = false;
        m_session.finishTalking(selectedAircraft());
        return true;
    }
    if (m_input->spaceTalking)
        return true;
    // Space types inside a line the player is writing; a refused line left as it was put there
    // is no writing, and saying it again is the quickest way to put it right.
    const bool mayTalk = !m_session.mySectorIds().isEmpty() && m_session.worldTimeSec() >= m_session.reliefUntilSec()
        && !lineInHand() && m_session.ptt().state() == PushToTalk::State::idle;
    if (!mayTalk)
        return false;
    m_input->spaceTalking = true;
    m_session.beginTalking(selectedAircraft());
    return true;
}

bool ScopeScreen::lineInHand() const
{
    const QString &typed = m_input->typed();
    return !typed.trimmed().isEmpty() && typed != m_input->refusedLine;
}

bool ScopeScreen::tabKey(bool shift)
{
    if (m_session.mySectorIds().isEmpty())
        return false;
    walkTraffic(shift);
    return true;
}

bool ScopeScreen::escapeKey()
{
    // Also a turn the talk button or X-Plane started.
    if (m_input->spaceTalking || m_session.ptt().keyed() || m_session.ptt().state() == PushToTalk::State::listening) {
        m_input->spaceTalking = false;
        m_session.cancelTalking();
        return true;
    }
    if (!m_input->typed().isEmpty()) {
        m_input->setTyped(QString());
        return true;
    }
    if (m_input->dockStaged) {
        m_input->bumpClear();
        return true;
    }
    if (m_selectedId) {
        setSelectedId(std::nullopt);
        m_input->bumpFocus();
        return true;
    }
    if (m_side && !(m_session.reliefSecondsLeft() > 0)) {
        setSide(std::nullopt);
        return true;
    }
    return false;
}

void ScopeScreen::resigned()
{
    // The release went to another window: losing the keys is letting go of Space, so what
    // was heard is sent.
    if (!m_input->spaceTalking)
        return;
    m_input->spaceTalking = false;
    m_session.finishTalking(selectedAircraft());
}

void ScopeScreen::dropTalk()
{
    if (!m_input->spaceTalking)
        return;
    m_input->spaceTalking = false;
    m_session.cancelTalking();
}

void ScopeScreen::walkTraffic(bool backwards)
{
    const QList<TrafficEntry> entries = trafficSections();
    const qsizetype n = entries.size();
    if (n == 0)
        return;
    qsizetype i = -1;
    if (m_selectedId) {
        for (qsizetype k = 0; k < n; ++k) {
            if (entries[k].id == *m_selectedId) {
                i = k;
                break;
            }
        }
    }
    const qsizetype next = i < 0 ? (backwards ? n - 1 : 0) : (backwards ? (i + n - 1) % n : (i + 1) % n);
    setSelectedId(entries[next].id);
}

// ---- Drawing -------------------------------------------------------------------------------

std::optional<ScopeFrame> ScopeScreen::buildFrame(QSizeF size, double now)
{
    const auto map = m_session.map();
    if (!map)
        return std::nullopt;
    const EngineSession &s = m_session;
    ScopeFrame frame;
    frame.map = *map;
    frame.camera = m_camera;
    frame.glideTo = cameraGlide();
    frame.aircraft = s.aircraft();
    frame.trails = s.trails();
    frame.mySectors = QSet<QString>(s.mySectorIds().cbegin(), s.mySectorIds().cend());
    frame.vfrTraffic = s.vfrTraffic();
    frame.selectedId = m_selectedId;
    frame.shown = [&s, now](const AircraftState &a) { return s.glidePosition(a, now); };
    if (m_settings->focusView())
        frame.focus = m_focusCache.focus(*map, s.mySectorIds(), s.focusRing());
    frame.density = m_settings->tagDensity();
    frame.ptlMin = m_settings->ptlMin();
    frame.rangeRings = m_settings->rangeRings();
    frame.alerts = s.alerts();
    frame.seatMarks = s.seatMarks();
    frame.checkedIn = s.checkedIn();
    frame.ownerName = [&s](const QString &id) { return s.ownerName(id); };
    frame.codeOf = [&s](const QString &id) { return s.facilityShort(id); };
    frame.tagSlots = m_slots;
    frame.now = QDateTime::currentMSecsSinceEpoch() / 1000.0 - kReferenceDateOffset;
    frame.vector = m_vector;
    frame.hoveredId = m_input->hoveredId();
    frame.style = m_style->style();
    // The overlays as they stand now; an answer arriving mid-draw waits for the next frame.
    frame.drawChartOverlays = ChartOverlayPainter::hook(m_chartPainter, s.charts().overlays());
    // The map's labels keep clear of the controls over the radar (the canvas fills the screen).
    for (const QWidget *w : {m_toolbar, static_cast<QWidget *>(m_tools), static_cast<QWidget *>(m_trafficPanel.data()),
                             static_cast<QWidget *>(m_trafficButton), static_cast<QWidget *>(m_sideColumn.data()),
                             static_cast<QWidget *>(m_dock.data()), static_cast<QWidget *>(m_commandBar)}) {
        if (w && !w->isHidden())
            frame.keepClear.append(QRectF(w->geometry()));
    }
    if (const QRect coach = coachRect(); !coach.isEmpty())
        frame.keepClear.append(QRectF(coach));
    frame.tagArea = tagArea(size);
    Q_UNUSED(size);
    return frame;
}

void ScopeScreen::render(QPainter &painter, QSizeF size, double now)
{
    const auto map = m_session.map();
    if (!map) {
        painter.fillRect(QRectF(QPointF(0, 0), size), ScopeTheme::background);
        return;
    }
    const std::optional<SeatKind> seat = seatKind();
    if (seat == SeatKind::ground || seat == SeatKind::tower) {
        std::optional<SurfaceFrame> frame = SurfaceFrame::forSession(m_session, m_camera, m_selectedId, now);
        if (!frame) {
            painter.fillRect(QRectF(QPointF(0, 0), size), ScopeTheme::background);
            return;
        }
        frame->glideTo = cameraGlide();
        frame->tagSlots = m_slots;
        frame->tagArea = tagArea(size);
        m_hits.hits = frame->draw(painter, size);
        ++m_framesDrawn;
        return;
    }
    std::optional<ScopeFrame> frame = buildFrame(size, now);
    m_hits.hits = m_renderer->draw(*frame, painter, size);
    ++m_framesDrawn;
}

// ---- Frame loop ----------------------------------------------------------------------------

namespace {

quint64 mix(quint64 h, quint64 v)
{
    return h ^ (v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2));
}

quint64 bitsOf(double d)
{
    quint64 b = 0;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

// How far from a target what belongs to it reaches (its tag, trail and predicted line), in
// points: a target this near a panel counts as under it.
constexpr int kTargetReachX = 170;
constexpr int kTargetReachY = 70;
// While something pulses the area under the panels follows at this pace, not every tick.
constexpr qint64 kPulseUnderPanelsMs = 500;
// Targets that moved under a panel are painted there at most every this many ticks. Through the
// panel's fill they show faintly and glide a pixel at a time, while painting a panel again paints
// each of its controls: every tick, that cost more than the whole open radar.
constexpr qint64 kTicksUnderPanels = 4;

} // namespace

QRegion ScopeScreen::coveredRegion() const
{
    QRegion covered;
    for (QObject *child : children()) {
        auto *w = qobject_cast<QWidget *>(child);
        if (!w || w == m_canvas || w == m_notice || w->isHidden() || w->isWindow())
            continue;
        if (m_tower3dLayer && w == m_tower3dLayer)
            continue;
        covered += w->geometry();
    }
    return covered & m_canvas->geometry();
}

void ScopeScreen::frameTick()
{
    if (!isVisible())
        return;
    ++m_ticks;
    const QSizeF size = canvasSize();
    const double ratio = m_canvas->devicePixelRatioF();
    const QRegion covered = coveredRegion();

    FrameKey key;
    key.view = mix(mix(mix(bitsOf(m_camera.center.x()), bitsOf(m_camera.center.y())), bitsOf(m_camera.scale)),
                   mix(mix(bitsOf(size.width()), bitsOf(size.height())), bitsOf(ratio)));
    key.view = mix(key.view, m_sceneRevision);
    for (const QRect &r : covered)
        key.view = mix(mix(key.view, quint64(r.x()) << 32 | quint32(r.y())),
                       quint64(r.width()) << 32 | quint32(r.height()));

    // Each aircraft where it is drawn now, to the device pixel.
    QVarLengthArray<QRect, 8> near, rects;
    for (const QRect &r : covered) {
        rects.append(r);
        near.append(r.adjusted(-kTargetReachX, -kTargetReachY, kTargetReachX, kTargetReachY));
    }
    key.under.resize(near.size());
    std::fill(key.under.begin(), key.under.end(), 0);
    QVarLengthArray<bool, 8> anyUnder(near.size(), false);
    if (const auto map = m_session.map()) {
        const double now = m_session.wallNow();
        const QTransform toView = m_camera.transform(size);
        for (const AircraftState &a : m_session.aircraft()) {
            const LatLon at = m_session.glidePosition(a, now);
            const QPointF p = toView.map(map->projection.point(at.lat, at.lon));
            const qint64 x = qint64(std::floor(p.x() * ratio)), y = qint64(std::floor(p.y() * ratio));
            const QPoint q(int(std::clamp<qint64>(x, -1'000'000, 1'000'000) / ratio),
                           int(std::clamp<qint64>(y, -1'000'000, 1'000'000) / ratio));
            bool under = false;
            for (qsizetype i = 0; i < near.size(); ++i) {
                if (!near[i].contains(q))
                    continue;
                key.under[i] = mix(mix(key.under[i], quint64(x)), quint64(y));
                anyUnder[i] = under = true;
            }
            if (!under)
                key.open = mix(mix(key.open, quint64(x)), quint64(y));
        }
    }
    // A change of the traffic's records shows at the targets: under a panel only when a target
    // is near it.
    key.open = mix(key.open, m_trafficRevision);
    for (qsizetype i = 0; i < near.size(); ++i)
        if (anyUnder[i])
            key.under[i] = mix(key.under[i], m_trafficRevision);

    const bool radar = seatKind() != SeatKind::ground && seatKind() != SeatKind::tower;
    const bool pulsing = radar && m_renderer->pulsing();
    // A glide, a drag vector and pulses change the picture on every tick by themselves, and so
    // does a view still settling after a move of the camera.
    const bool settling = radar ? m_renderer->settling() : !SurfaceFrame::settledOn(m_canvas);
    const bool moving = m_cameraMove->state() == QAbstractAnimation::Running || m_vector.has_value() || settling;
    const bool first = !m_tickedKey;
    // The covered region's rectangles are part of the view key: when it holds, they line up.
    const bool full = first || moving || m_tickedKey->view != key.view;
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    const bool whole = full || (pulsing && ms - m_lastFullPulseMs >= kPulseUnderPanelsMs);
    QRegion panels; // the panels with a target of their own that moved
    if (whole || m_underPainted.size() != key.under.size()) {
        m_underPainted = key.under;
        m_underPaintedTick = m_ticks;
        if (!whole)
            for (const QRect &r : rects)
                panels += r;
    } else if (m_ticks - m_underPaintedTick >= kTicksUnderPanels) {
        // Changes under the panels wait for the next of these ticks, all together; none is
        // forgotten, as each tick compares with what was last painted there.
        for (qsizetype i = 0; i < key.under.size(); ++i) {
            if (m_underPainted[i] == key.under[i])
                continue;
            panels += rects[i];
            m_underPainted[i] = key.under[i];
            m_underPaintedTick = m_ticks;
        }
    }
    const bool open = whole || pulsing || m_tickedKey->open != key.open || !panels.isEmpty();
    m_tickedKey = key;
    if (!open)
        return;
    if (whole) {
        m_lastFullPulseMs = ms;
        m_canvas->update();
    } else {
        // The open radar, and the panels a target near them moved under.
        m_canvas->update((QRegion(m_canvas->geometry()) - covered + panels).translated(-m_canvas->pos()));
    }
}
