/*
 * Builds the same row of scope controls three times, at full, compact and tight size, and shows
 * the widest one that fits the toolbar. Signals from the session, the screen and the shared
 * windows lead to refresh(), which writes the current state into all three rows, hidden ones
 * included. The row helpers flag a row whose contents changed, idealWidth() uses that flag to drop
 * stale size hints, and chooseLayout() compares the widths and swaps the rows. The clock and the
 * X-Plane button have refresh functions of their own. Rows must be built before any refresh runs,
 * since each refresh walks all of them.
 */
#include "scope/ScopeToolbar.h"

#include "engine/EngineSession.h"
#include "engine/RadioVoice.h"
#include "lobby/LobbyToolbar.h"
#include "radar/ScopeShared.h"
#include "scope/FaceButton.h"
#include "scope/ScopeCommands.h"
#include "scope/ScopeMenu.h"
#include "scope/ScopeMenuBar.h"
#include "scope/ScopeMoreMenu.h"
#include "scope/ScopeScreen.h"
#include "theme/PanelBackground.h"
#include "theme/ScopeTheme.h"
#include "theme/Theme.h"
#include "tower/Tower3DController.h"
#include "tower/XPlaneTower.h"
#include "tower/XPlaneTowerLauncher.h"

#include <QActionGroup>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Pause and every speed the world runs at.
const QList<double> &scopeSpeeds()
{
    // Pause comes first as 0, and the order matters: buildRow() creates the speed keys in this
    // order and refresh() matches key i with entry i.
    static const QList<double> speeds = QList<double>{0} + LobbyToolbar::speeds();
    return speeds;
}

// The badge over the corner of "Messages": a capsule at least 18 x 18 pt.
class BadgeMark : public QWidget
{
public:
    explicit BadgeMark(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("messagesBadge"));
        // The badge overlaps the Messages button, so clicks on it have to pass through to what
        // lies beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Starts hidden; refresh() decides when it shows.
        hide();
    }

    // Takes the new badge, or nothing to clear it, and resizes the capsule to its text. Text 8
    // wide gives 18, the minimum; text 14 wide gives 24. Resizing keeps the left edge where it
    // was, so placeBadge() has to run afterwards to restore the right-hand alignment; refresh()
    // gets there through chooseLayout().
    void set(const std::optional<ScopeToolbar::Badge> &badge)
    {
        if (badge == m_badge)
            return;
        m_badge = badge;
        if (badge) {
            // Measured with the widget's current font, so the font has to be set before the first
            // badge arrives. The 10 is room for the rounded ends, 5 on either side of the centred
            // text.
            const qreal w = QFontMetricsF(font()).horizontalAdvance(badge->text) + 10;
            resize(std::max(18, int(std::ceil(w))), 18);
        }
        update();
    }
    const std::optional<ScopeToolbar::Badge> &badge() const { return m_badge; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_badge)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(rect());
        p.setPen(Qt::NoPen);
        p.setBrush(m_badge->amber ? ScopeTheme::warning : ScopeTheme::accent);
        // A radius of half the height makes the ends semicircles; at the minimum of 18 x 18 the
        // shape is a full circle.
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        p.setPen(ScopeTheme::background);
        p.drawText(r, Qt::AlignCenter, m_badge->text);
    }

private:
    std::optional<ScopeToolbar::Badge> m_badge;
};

// The camera segments in one outlined group.
class SegmentGroup : public QWidget
{
public:
    explicit SegmentGroup(QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The half-point inset puts the centre of the 1 pt outline on pixel centres and keeps the
        // whole stroke inside the widget.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        p.strokePath(shape, QPen(ScopeTheme::lineStrong, 1));
    }
};

// The short name used on the camera segments, in the camera menu and as that menu's face. A value
// outside the switch yields an empty string.
QString cameraLabel(Tower3D::View v)
{
    switch (v) {
    case Tower3D::View::tower: return QStringLiteral("Cab");
    case Tower3D::View::spotter: return QStringLiteral("Final");
    case Tower3D::View::ramp: return QStringLiteral("Ramp");
    case Tower3D::View::orbit: return QStringLiteral("Orbit");
    case Tower3D::View::follow: return QStringLiteral("Follow");
    }
    return {};
}

QString cameraTip(Tower3D::View v)
{
    switch (v) {
    case Tower3D::View::tower: return QStringLiteral("Tower cab: drag to look around, scroll for binoculars");
    case Tower3D::View::spotter: return QStringLiteral("Runway 27 final approach");
    case Tower3D::View::ramp: return QStringLiteral("Gates and ramp");
    case Tower3D::View::orbit: return QStringLiteral("Free orbit over the airport");
    case Tower3D::View::follow: return QStringLiteral("Follow the selected aircraft");
    }
    return {};
}

// What sets one window button apart from the next. The name goes on the button in the full row,
// while the title is lower-cased into the tooltip.
struct WindowButton
{
    const char *objectName;
    QString windowId;
    QString name;
    QString symbol;
    QString title;
};

// The order here is the order on the toolbar and also the index into Row::windows, so buildRow()
// and refresh() have to walk the same list.
const std::array<WindowButton, 3> &windowButtons()
{
    static const std::array<WindowButton, 3> buttons{{
        {"stripsWindow", ScopeShared::stripsId, QStringLiteral("Strips"), QStringLiteral("list.bullet.rectangle"),
         QStringLiteral("Flight Strips")},
        {"groundWindow", ScopeShared::groundRadarId, QStringLiteral("Ground"), QStringLiteral("airplane.circle"),
         QStringLiteral("Ground Radar")},
        {"finalWindow", ScopeShared::finalRadarId, QStringLiteral("Final"), QStringLiteral("scope"),
         QStringLiteral("Final Approach Radar")},
    }};
    return buttons;
}

} // namespace

// One built version of the toolbar with pointers to the controls that refreshes touch. Controls a
// version leaves out stay null or empty: the speed keys are missing from the tight row, the speed
// menu exists there alone, the camera segments belong to the full row and the camera menu to the
// other two. Qt's parent owns the widgets; this struct merely points at them.
struct ScopeToolbar::Row
{
    QWidget *widget = nullptr;
    bool compact = false;
    bool tight = false;
    QLabel *name = nullptr;
    QLabel *freq = nullptr;
    QLabel *clock = nullptr;
    QLabel *weather = nullptr;
    QList<FaceButton *> speedKeys;
    FaceButton *speedMenu = nullptr;
    QActionGroup *speedChoices = nullptr;
    FaceButton *threeD = nullptr;
    SegmentGroup *cameraGroup = nullptr;
    // Filled in the order of Tower3D::allViews(), which therefore must not return more than five
    // views.
    std::array<FaceButton *, 5> cameras{};
    FaceButton *cameraMenu = nullptr;
    QActionGroup *cameraChoices = nullptr;
    FaceButton *xplane = nullptr;
    std::array<FaceButton *, 3> windows{};
    FaceButton *flights = nullptr;
    // Null in the tight row, so test it before use.
    FaceButton *vhf = nullptr;
    FaceButton *radio = nullptr;
    FaceButton *messages = nullptr;
    FaceButton *charts = nullptr;
    FaceButton *vfr = nullptr;
    ScopeMoreMenu *more = nullptr;
    BadgeMark *badge = nullptr;
    // Stays set until idealWidth() measures this row, so a change made while a wider row fits is
    // still noticed when this one is measured later.
    bool changed = false; // something that sizes the row changed since it was last measured

    template<typename W>
    void show(W *w, bool on)
    {
        // isHidden() reports the widget's own hidden state, whatever its parents do. isVisible()
        // would be false for every control in a hidden row, and those rows have to be kept up to
        // date too.
        if (w->isHidden() == on) {
            w->setVisible(on);
            changed = true;
        }
    }
    void setText(QLabel *label, const QString &text)
    {
        // Comparing first keeps an unchanged text from flagging the row and forcing its size hints
        // to be computed again.
        if (label->text() != text) {
            label->setText(text);
            changed = true;
        }
    }
    void setFace(FaceButton *b, const QString &text)
    {
        if (b->faceText() != text) {
            b->setFaceText(text);
            changed = true;
        }
    }
};

ScopeToolbar::ScopeToolbar(ScopeScreen &screen, QWidget *parent)
    : QWidget(parent)
    , m_screen(screen)
{
    setObjectName(QStringLiteral("scopeToolbar"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(kHeight);
    // Ignored lets the parent make the toolbar any width without regard to its size hint;
    // chooseLayout() then adapts the contents to the width given.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // The index doubles as the Layout value: 0 is full, 1 is compact, and 2 is tight, which is
    // built as compact as well. row() and idealWidth() cast Layout to this index, so the two
    // orders must agree.
    for (int i = 0; i < 3; ++i) {
        m_rows[i] = new Row;
        buildRow(*m_rows[i], i > 0, i == 2);
    }

    EngineSession &s = screen.session();
    // The list works because these signals share one member-pointer type; a signal with other
    // parameters needs a connect of its own.
    for (auto signal : {&EngineSession::endpointChanged, &EngineSession::mySectorIdsChanged,
                        &EngineSession::positionsChanged, &EngineSession::catalogChanged, &EngineSession::simSpeedChanged,
                        &EngineSession::vfrTrafficChanged, &EngineSession::worldFliesVFRChanged, &EngineSession::airportWxChanged, &EngineSession::mapChanged})
        connect(&s, signal, this, &ScopeToolbar::refresh);
    connect(&s, &EngineSession::worldTimeSecChanged, this, &ScopeToolbar::refreshClock);
    connect(&s, &EngineSession::helloChanged, this, &ScopeToolbar::refreshClock);
    connect(&s.radioVoice(), &RadioVoice::enabledChanged, this, &ScopeToolbar::refresh);
    connect(&s.messages(), &Messages::logChanged, this, &ScopeToolbar::refresh);
    connect(&s.messages(), &Messages::waitingChanged, this, &ScopeToolbar::refresh);
    for (auto signal : {&ScopeScreen::showTrafficChanged, &ScopeScreen::sideChanged, &ScopeScreen::tower3dOnChanged})
        connect(&screen, signal, this, &ScopeToolbar::refresh);
    ScopeShared &shared = screen.shared();
    for (auto signal : {&ScopeShared::stripsChanged, &ScopeShared::groundRadarChanged, &ScopeShared::finalRadarChanged})
        connect(&shared, signal, this, &ScopeToolbar::refresh);
    connect(&XPlaneTowerLauncher::shared(), &XPlaneTowerLauncher::phaseChanged, this, &ScopeToolbar::refreshXPlane);

    // refresh() leaves the clock text alone, so the clock needs its own first fill.
    refresh();
    refreshClock();
    refreshXPlane();
}

ScopeToolbar::~ScopeToolbar()
{
    // Deletes just the structs. The row widgets are children of the toolbar and go with it in the
    // QWidget destructor.
    for (Row *r : m_rows)
        delete r;
}

QWidget *ScopeToolbar::row(Layout layout) const
{
    return m_rows[int(layout)]->widget;
}

// Creates one row and wires its controls, leaving state such as names, lit buttons and visibility
// to refresh(). Compact drops the texts of the panel buttons and turns the camera segments into a
// menu; tight also turns the speed keys into a menu and drops VHF. Tight is meant to come with
// compact, as the constructor passes it.
void ScopeToolbar::buildRow(Row &r, bool compact, bool tight)
{
    r.compact = compact;
    r.tight = tight;
    r.widget = new QWidget(this);
    r.widget->setObjectName(tight ? QStringLiteral("tightRow") : compact ? QStringLiteral("compactRow") : QStringLiteral("fullRow"));
    // Stays hidden until chooseLayout() picks it.
    r.widget->hide();
    QWidget *w = r.widget;
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(compact ? 10 : 14);
    auto add = [row](QWidget *item) { row->addWidget(item, 0, Qt::AlignVCenter); };
    // Creates the button as a child of the row but does not place it; the caller still has to add
    // it to a layout.
    auto button = [w](const FaceButton::Face &face, const char *name) {
        auto *b = new FaceButton(face, w);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    EngineSession &session = m_screen.session();

    FaceButton *tile = button(FaceButton::tile(), "tile");
    tile->setSymbol(QStringLiteral("headphones"));
    // The tile is decoration: it lets the mouse through and keeps the plain arrow cursor.
    tile->setAttribute(Qt::WA_TransparentForMouseEvents);
    tile->setCursor(Qt::ArrowCursor);
    add(tile);

    auto *title = new QVBoxLayout;
    title->setSpacing(1);
    r.name = Theme::label({}, Theme::font(18, QFont::DemiBold), ScopeTheme::text, w);
    r.name->setObjectName(QStringLiteral("positionName"));
    r.freq = Theme::label({}, Theme::mono(13), ScopeTheme::accent, w);
    r.freq->setObjectName(QStringLiteral("positionFreq"));
    for (QLabel *l : {r.name, r.freq}) {
        l->setWordWrap(false);
        title->addWidget(l, 0, Qt::AlignLeft);
    }
    row->addLayout(title);

    auto *clockBlock = new QVBoxLayout;
    clockBlock->setSpacing(1);
    r.clock = Theme::label({}, Theme::mono(17, QFont::Medium), ScopeTheme::text, w);
    r.clock->setObjectName(QStringLiteral("clock"));
    r.weather = Theme::label({}, Theme::mono(12), ScopeTheme::textDim, w);
    r.weather->setObjectName(QStringLiteral("weather"));
    for (QLabel *l : {r.clock, r.weather}) {
        l->setWordWrap(false);
        clockBlock->addWidget(l, 0, Qt::AlignLeft);
    }
    row->addLayout(clockBlock);

    if (!tight) {
        auto *keys = new QHBoxLayout;
        keys->setSpacing(4);
        for (const double v : scopeSpeeds()) {
            FaceButton *k = button(FaceButton::speedKey(), "speedKey");
            // Replaces the shared name given above, so that each speed can be found by its own:
            // pause becomes speed0, a speed of 2 would become speed2.
            k->setObjectName(QStringLiteral("speed%1").arg(int(v)));
            if (v == 0)
                k->setSymbol(QStringLiteral("pause.fill"));
            else
                k->setFaceText(QStringLiteral("%1×").arg(int(v)));
            k->setToolTip(v == 0 ? QStringLiteral("Pause") : QStringLiteral("%1×").arg(int(v)));
            // The session is captured by reference and must outlive the toolbar. The key does not
            // light itself; that happens when simSpeedChanged brings on a refresh.
            connect(k, &QAbstractButton::clicked, this, [&session, v] { session.setSimSpeed(v); });
            keys->addWidget(k, 0, Qt::AlignVCenter);
            r.speedKeys.append(k);
        }
        row->addLayout(keys);
    } else {
        r.speedMenu = button(FaceButton::speedMenu(), "speedMenu");
        r.speedMenu->setPopupMode(QToolButton::InstantPopup);
        auto *menu = new QMenu(QStringLiteral("Speed"), r.speedMenu);
        menu->setObjectName(QStringLiteral("speedPicker"));
        // A QActionGroup is exclusive by default, so at most one speed carries the check mark.
        r.speedChoices = new QActionGroup(menu);
        for (double v : scopeSpeeds()) {
            QAction *a = menu->addAction(v == 0 ? QStringLiteral("Pause") : QStringLiteral("%1×").arg(int(v)));
            a->setCheckable(true);
            // Keeps the exact number with the action, so refresh() can compare values instead of
            // parsing the label.
            a->setData(v);
            a->setActionGroup(r.speedChoices);
            connect(a, &QAction::triggered, this, [&session, v] { session.setSimSpeed(v); });
        }
        r.speedMenu->setMenu(menu);
        add(r.speedMenu);
    }

    auto *group3d = new QHBoxLayout;
    group3d->setSpacing(4);
    r.threeD = button(FaceButton::panelButton(), "threeD");
    r.threeD->setFaceText(QStringLiteral("3D"));
    connect(r.threeD, &QAbstractButton::clicked, this, [this] { m_screen.setTower3dOn(!m_screen.tower3dOn()); });
    group3d->addWidget(r.threeD, 0, Qt::AlignVCenter);
    if (!compact) {
        r.cameraGroup = new SegmentGroup(w);
        r.cameraGroup->setObjectName(QStringLiteral("cameras"));
        auto *segments = new QHBoxLayout(r.cameraGroup);
        segments->setContentsMargins(3, 3, 3, 3);
        segments->setSpacing(2);
        const QList<Tower3D::View> views = Tower3D::allViews();
        for (qsizetype i = 0; i < views.size(); ++i) {
            const Tower3D::View v = views[i];
            auto *seg = new FaceButton(FaceButton::cameraSegment(), r.cameraGroup);
            seg->setObjectName(QStringLiteral("camera.") + Tower3D::rawValue(v));
            seg->setFaceText(cameraLabel(v));
            seg->setToolTip(cameraTip(v));
            // Looks the controller up at the moment of the click, because the screen may have
            // none, and then the click does nothing.
            connect(seg, &QAbstractButton::clicked, this, [this, v] {
                if (Tower3DController *c = m_screen.tower3d())
                    c->setView(v);
            });
            // Stored at the index of its view, the same index refresh() uses to light it.
            segments->addWidget(seg);
            r.cameras[size_t(i)] = seg;
        }
        group3d->addWidget(r.cameraGroup, 0, Qt::AlignVCenter);
    } else {
        r.cameraMenu = button(FaceButton::cameraMenu(), "cameraMenu");
        r.cameraMenu->setPopupMode(QToolButton::InstantPopup);
        auto *menu = new QMenu(QStringLiteral("Camera"), r.cameraMenu);
        r.cameraChoices = new QActionGroup(menu);
        for (Tower3D::View v : Tower3D::allViews()) {
            QAction *a = menu->addAction(cameraLabel(v));
            a->setCheckable(true);
            a->setData(Tower3D::rawValue(v));
            a->setActionGroup(r.cameraChoices);
            connect(a, &QAction::triggered, this, [this, v] {
                if (Tower3DController *c = m_screen.tower3d())
                    c->setView(v);
            });
        }
        r.cameraMenu->setMenu(menu);
        // As wide as its widest camera, so choosing another one never reflows the row and
        // moves the controls under the pointer.
        int widest = 0;
        for (Tower3D::View v : Tower3D::allViews()) {
            r.cameraMenu->setFaceText(cameraLabel(v));
            widest = std::max(widest, r.cameraMenu->sizeHint().width());
        }
        // The loop above left the last camera's label on the face. Clear it here; refresh() puts
        // in the real one.
        r.cameraMenu->setFaceText(QString());
        // If the labels came out 52, 58, 55, 56 and 63 wide, the button never gets narrower than
        // 63.
        r.cameraMenu->setMinimumWidth(widest);
        group3d->addWidget(r.cameraMenu, 0, Qt::AlignVCenter);
    }
    row->addLayout(group3d);

    r.xplane = button(FaceButton::panelButton(), "xplane");
    r.xplane->setSymbol(QStringLiteral("binoculars"));
    connect(r.xplane, &QAbstractButton::clicked, this, &ScopeToolbar::startXPlane);
    add(r.xplane);

    // Pushes the rest to the right edge; at least 6 pt.
    row->addSpacerItem(new QSpacerItem(6, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));

    for (size_t i = 0; i < windowButtons().size(); ++i) {
        const WindowButton &spec = windowButtons()[i];
        FaceButton *b = button(FaceButton::panelButton(), spec.objectName);
        b->setSymbol(spec.symbol);
        const QString id = spec.windowId;
        connect(b, &QAbstractButton::clicked, this, [this, id] { m_screen.shared().toggleWindow(id); });
        add(b);
        r.windows[i] = b;
    }

    // Makes a panel button that shows symbol and text in the full row and the symbol alone in the
    // other two. It captures the locals by reference, so it must not be kept beyond this function.
    auto panel = [&](const char *name, const QString &text, const QString &symbol) {
        FaceButton *b = button(FaceButton::panelButton(), name);
        if (!compact)
            b->setFaceText(text);
        b->setSymbol(symbol);
        add(b);
        return b;
    };
    r.flights = panel("flights", QStringLiteral("Flights"), QStringLiteral("list.bullet"));
    // Toggles from the state at the time of the click, not from one remembered when the row was
    // built.
    connect(r.flights, &QAbstractButton::clicked, this, [this] { m_screen.setShowTraffic(!m_screen.trafficOpen()); });
    if (!tight) {
        r.vhf = panel("vhf", QStringLiteral("VHF"), QStringLiteral("speaker.wave.2"));
        connect(r.vhf, &QAbstractButton::clicked, this, [&session] {
            session.radioVoice().setEnabled(!session.radioVoice().enabled());
        });
    }
    r.radio = panel("radio", QStringLiteral("Radio"), QStringLiteral("text.bubble"));
    connect(r.radio, &QAbstractButton::clicked, this, [this] { m_screen.toggleSide(SidePanel::radio); });
    r.messages = panel("messages", QStringLiteral("Messages"), QStringLiteral("phone.bubble"));
    connect(r.messages, &QAbstractButton::clicked, this, [this] { m_screen.toggleSide(SidePanel::messages); });
    // The badge sits outside the layout, so the toolbar has to watch this button move and resize
    // to keep the badge on its corner.
    r.messages->installEventFilter(this);
    r.charts = panel("charts", QStringLiteral("Charts"), QStringLiteral("map"));
    connect(r.charts, &QAbstractButton::clicked, this, [this] { m_screen.toggleSide(SidePanel::charts); });
    // Made without panel() because its text depends on state in the full row, and because it keeps
    // a text even in the smaller rows; refresh() sets both.
    r.vfr = button(FaceButton::panelButton(), "vfr");
    connect(r.vfr, &QAbstractButton::clicked, this, [&session] { session.setVFRTraffic(!session.vfrTraffic()); });
    add(r.vfr);

    r.more = new ScopeMoreMenu(m_screen, compact, tight, [this] { askGiveBack(); }, w);
    add(r.more);

    // Children of a row never shown count as hidden when the row is measured; show them all
    // now and let refresh() hide what the state leaves out.
    for (QWidget *c : w->findChildren<QWidget *>()) {
        // Menus are children too, but they are windows of their own, and showing them here would
        // pop them up on screen.
        if (!c->isWindow())
            c->show();
    }
    // Created after the loop above, which would otherwise have shown it, and kept out of the
    // layout so that it adds no width to the row.
    r.badge = new BadgeMark(w);
    r.badge->setFont(Theme::mono(11, QFont::Bold));
}

// ---- State ----------------------------------------------------------------------------------

std::optional<ScopeToolbar::Badge> ScopeToolbar::messagesBadge(qint64 unread, bool waiting)
{
    // Nothing unread and nobody waiting means no badge at all. A negative count is treated like
    // zero.
    if (unread <= 0 && !waiting)
        return std::nullopt;
    // Nine unread gives "9", ten or more gives "9+". With none unread the function gets this far
    // only if something is waiting, which gives "!". The waiting flag also turns the badge amber,
    // whatever the text.
    const QString text = unread >= 10 ? QStringLiteral("9+")
        : unread <= 0                 ? QStringLiteral("!")
                                      : QString::asprintf("%lld", qlonglong(unread));
    return Badge{text, waiting};
}

// Reads the whole state once, then applies it to all three rows. Hidden rows are included because
// chooseLayout() can only judge whether a row would fit if its texts and visible controls are
// current.
void ScopeToolbar::refresh()
{
    EngineSession &s = m_screen.session();
    const bool held = !s.mySectorIds().isEmpty();
    const auto position = s.myPosition();
    const auto seat = s.seatField();
    const bool online = s.endpoint() == EngineEndpoint::online;
    const bool can3d = m_screen.can3d();
    const bool on3d = m_screen.tower3dOn();
    Tower3DController *tower3d = m_screen.tower3d();
    // The controller can appear, vanish or be replaced while the toolbar lives. Remembering the
    // one already connected keeps repeated refreshes from connecting it again and again.
    if (tower3d != m_watched3d) {
        m_watched3d = tower3d;
        if (tower3d)
            connect(tower3d, &Tower3DController::viewChanged, this, &ScopeToolbar::refresh);
    }
    XPlaneTowerLauncher &launcher = XPlaneTowerLauncher::shared();
    // The X-Plane button needs all three: a seat at a field, a tower cab for that field, and a
    // launcher able to hand off.
    const bool cab = seat && XPlaneTower::cab(seat->first) && launcher.canHandOff();
    const std::optional<QString> weather = s.fieldWeatherLine();
    const double speed = s.simSpeed();
    const ScopeShared &shared = m_screen.shared();
    // Without a held position there is no badge, since the Messages button is hidden then as well.
    const std::optional<Badge> badge = held ? messagesBadge(s.messages().unreadCount(), !s.messages().waiting().isEmpty())
                                            : std::nullopt;

    for (Row *rp : m_rows) {
        Row &r = *rp;
        r.setText(r.name, position ? position->label : QStringLiteral("Watching"));
        r.setText(r.freq, position ? position->freq : QString());
        r.setText(r.weather, weather.value_or(QString()));
        // The tight row gets the text but never shows it.
        r.show(r.weather, !r.tight && weather.has_value());

        for (qsizetype i = 0; i < r.speedKeys.size(); ++i) {
            // Speed can be chosen only while not online; the tight row's menu follows the same
            // rule.
            r.show(r.speedKeys[i], !online);
            // Exact comparison, so a speed that is not in the list lights no key.
            r.speedKeys[i]->setLit(speed == scopeSpeeds()[i]);
        }
        if (r.speedMenu) {
            r.show(r.speedMenu, !online);
            if (speed == 0) {
                r.setFace(r.speedMenu, QString());
                r.speedMenu->setSymbol(QStringLiteral("pause.fill"));
            } else {
                r.setFace(r.speedMenu, LobbyToolbar::speedLabel(speed));
            }
            // setChecked() does not emit triggered, so following the session's speed here does not
            // send that speed back to it.
            for (QAction *a : r.speedChoices->actions())
                a->setChecked(a->data().toDouble() == speed);
        }

        r.show(r.threeD, can3d);
        r.threeD->setLit(on3d);
        r.threeD->setToolTip(on3d ? QStringLiteral("Back to the ground radar") : QStringLiteral("Out-the-window 3D tower view"));
        const bool cameras = can3d && on3d && tower3d;
        // Where the 3D view is offered its cameras keep their room while it is off: switching
        // it on or off leaves "3D" and everything after it where the player clicked.
        for (QWidget *w : {static_cast<QWidget *>(r.cameraGroup), static_cast<QWidget *>(r.cameraMenu)}) {
            // Each row has just one of these two, so the other pointer is null. Reserving or
            // releasing the space changes the row's width, hence the changed flag.
            if (w && w->sizePolicy().retainSizeWhenHidden() != can3d) {
                QSizePolicy policy = w->sizePolicy();
                policy.setRetainSizeWhenHidden(can3d);
                w->setSizePolicy(policy);
                r.changed = true;
            }
        }
        // A flag beside the value rather than an optional enum, which GCC 12 takes for read
        // uninitialised when it compares one.
        const bool hasView = tower3d != nullptr;
        // The tower value is a mere placeholder without a controller; hasView is tested wherever
        // the view is used, so it never lights a camera.
        const Tower3D::View view = hasView ? tower3d->view() : Tower3D::View::tower;
        if (r.cameraGroup) {
            r.show(r.cameraGroup, cameras);
            const QList<Tower3D::View> views = Tower3D::allViews();
            for (qsizetype i = 0; i < views.size(); ++i)
                r.cameras[size_t(i)]->setLit(hasView && view == views[i]);
        }
        if (r.cameraMenu) {
            r.show(r.cameraMenu, cameras);
            r.setFace(r.cameraMenu, hasView ? cameraLabel(view) : QString());
            const QString raw = hasView ? Tower3D::rawValue(view) : QString();
            for (QAction *a : r.cameraChoices->actions())
                a->setChecked(!raw.isEmpty() && a->data().toString() == raw);
        }

        r.show(r.xplane, cab);

        for (size_t i = 0; i < windowButtons().size(); ++i) {
            const WindowButton &spec = windowButtons()[i];
            FaceButton *b = r.windows[i];
            // Holding a position is enough for the strips button. The ground radar button also
            // needs the 3D view to be on, and the final radar button needs a tower seat.
            bool shown = held;
            if (spec.windowId == ScopeShared::groundRadarId) {
                shown = held && can3d && on3d;
                // Like the cameras: the room it takes with the 3D view on is kept while it is off.
                if (b->sizePolicy().retainSizeWhenHidden() != (held && can3d)) {
                    QSizePolicy policy = b->sizePolicy();
                    policy.setRetainSizeWhenHidden(held && can3d);
                    b->setSizePolicy(policy);
                    r.changed = true;
                }
            }
            else if (spec.windowId == ScopeShared::finalRadarId)
                shown = held && seat && seat->second == SeatKind::tower;
            r.show(b, shown);
            const bool open = shared.onScreen(spec.windowId);
            b->setLit(open);
            // Only the full row writes text here: "Strips" with an arrow pointing up and out while
            // the window is closed, and down and in while it is open. The smaller rows rely on the
            // lit state.
            if (!r.compact)
                r.setFace(b, spec.name + QLatin1Char(' ') + (open ? QChar(0x2199) : QChar(0x2197)));
            // For the strips this reads "Open the flight strips in its own window", or "Close the
            // flight strips window" once open.
            b->setToolTip(open ? QStringLiteral("Close the ") + spec.title.toLower() + QStringLiteral(" window")
                               : QStringLiteral("Open the ") + spec.title.toLower() + QStringLiteral(" in its own window"));
        }

        r.flights->setLit(m_screen.trafficOpen());
        if (r.vhf)
            r.vhf->setLit(s.radioVoice().enabled());
        const std::optional<SidePanel> side = m_screen.side();
        r.radio->setLit(side == SidePanel::radio);
        r.show(r.messages, held);
        r.messages->setLit(side == SidePanel::messages);
        // Charts are offered to held positions that have no seat at a field.
        r.show(r.charts, held && !seat);
        r.charts->setLit(side == SidePanel::charts);
        // Offered once the world flies VFR traffic: among IFR flights alone it changes nothing.
        r.show(r.vfr, s.worldFliesVFR());
        r.vfr->setLit(s.vfrTraffic());
        // The smaller rows show the bare "VFR" and leave on or off to the lit state, which keeps
        // their width constant.
        r.setFace(r.vfr, r.compact ? QStringLiteral("VFR") : s.vfrTraffic() ? QStringLiteral("VFR: On") : QStringLiteral("VFR: Off"));

        r.badge->set(badge);
        // isVisibleTo() asks whether the button would show if its row did, so the answer is right
        // for hidden rows too. It has to come after the Messages button's own visibility is
        // settled above.
        r.badge->setVisible(badge.has_value() && r.messages->isVisibleTo(r.widget));
    }
    // Runs before the layout is chosen because it can change the text, and so the width, of the
    // X-Plane button.
    refreshXPlane();
    // Called whether or not a row changed: a resize also comes through here, and a new toolbar
    // width sets no flag.
    chooseLayout();
}

void ScopeToolbar::refreshClock()
{
    // Only the full row has room for both the UTC time and the simulation clock; the other two
    // show UTC alone.
    const EngineSession &s = m_screen.session();
    const QString utc = s.zuluText(false, s.worldTimeSec());
    const QString full = utc + QStringLiteral(" · ") + s.simClockText() + QStringLiteral(" PT");
    bool changed = false;
    for (Row *r : m_rows) {
        r->setText(r->clock, r->compact ? utc : full);
        // Also true for a flag left over from an earlier change that has not been measured yet.
        changed = changed || r->changed;
    }
    if (changed)
        chooseLayout();
}

// Shows the launcher's phase on all three buttons: text, tooltip, lit and enabled state. It also
// opens an alert for a failure this toolbar caused, and closes that alert once the phase moves on.
void ScopeToolbar::refreshXPlane()
{
    XPlaneTowerLauncher &launcher = XPlaneTowerLauncher::shared();
    const XPlaneTowerLauncher::Phase &phase = launcher.phase();
    using Kind = XPlaneTowerLauncher::Phase::Kind;
    const auto seat = m_screen.session().seatField();
    // Without a seat the tooltip has a gap where the field belongs, but refresh() keeps the button
    // hidden in that case.
    const QString icao = seat ? seat->first : QString();
    const QString watch = QStringLiteral("Watch ") + icao + QStringLiteral(" from the tower cab in X-Plane 12. ")
        + XPlaneTower::trafficNote();
    QString tip = watch;
    if (phase.kind == Kind::working)
        tip = phase.text;
    else if (phase.kind == Kind::opened)
        tip = phase.text + QStringLiteral(" is open in X-Plane. Click to load it again.");
    const bool lit = phase.kind == Kind::working || phase.kind == Kind::opened;
    bool changed = false;
    for (Row *r : m_rows) {
        if (!r->compact)
            r->setFace(r->xplane, phase.kind == Kind::working ? QStringLiteral("X-Plane…") : QStringLiteral("X-Plane"));
        r->xplane->setToolTip(Theme::plainToolTip(tip));
        r->xplane->setLit(lit);
        // Disabled while a hand-off is in progress, so a second click cannot start another one.
        r->xplane->setEnabled(phase.kind != Kind::working);
        changed = changed || r->changed;
    }

    // Only a hand-off asked for here is answered here: a failure left over from the lobby stays
    // there.
    if (phase.kind == Kind::failed && !m_alert && launcher.requester() == this) {
        auto *box = new QMessageBox(window());
        box->setObjectName(QStringLiteral("xplaneAlert"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowTitle(QStringLiteral("X-Plane"));
        box->setTextFormat(Qt::PlainText);
        box->setText(phase.text);
        box->addButton(QStringLiteral("OK"), QMessageBox::RejectRole)->setObjectName(QStringLiteral("ok"));
        Theme::dressDialog(box);
        // However the alert goes away, a failure still shown is over.
        connect(box, &QDialog::finished, this, [] {
            XPlaneTowerLauncher &l = XPlaneTowerLauncher::shared();
            // Checked again because the phase may have moved on before the box closes, as when the
            // branch below closes it; resetting to idle then would wipe out the newer phase.
            if (l.phase().kind == Kind::failed)
                l.setPhase(XPlaneTowerLauncher::Phase::idle());
        });
        m_alert = box;
        // open() returns at once, so the rest of the toolbar keeps updating while the alert is up.
        box->open();
    } else if (phase.kind != Kind::failed && m_alert) {
        m_alert->close();
    }
    if (changed)
        chooseLayout();
}

// Hands the seat's field over to X-Plane together with the first sector of the position that the
// player really holds. If the position lists A, B and C and the player holds C and B, that is B;
// with no match the sector stays empty.
void ScopeToolbar::startXPlane()
{
    EngineSession &s = m_screen.session();
    const auto seat = s.seatField();
    if (!seat)
        return;
    std::optional<QString> sector;
    if (const auto position = s.myPosition()) {
        for (const QString &id : position->sectorIds) {
            if (s.mySectorIds().contains(id)) {
                sector = id;
                break;
            }
        }
    }
    // Passing the toolbar as requester is what later lets refreshXPlane() recognise a failure as
    // its own.
    XPlaneTowerLauncher::shared().start(seat->first, sector, s.socketURL(), this);
}

void ScopeToolbar::askGiveBack()
{
    // One question at a time; asking again while it is open does nothing.
    if (m_confirmation)
        return;
    EngineSession &s = m_screen.session();
    const auto position = s.myPosition();
    // Remembers which position the question is about, because the player may have changed position
    // by the time the answer comes.
    const std::optional<QString> named = position ? std::optional(position->id) : std::nullopt;
    m_confirmation = ScopeMenuBar::askGiveBack(window(), ScopeCommands::giveBackTitle(&s),
                                               [guard = QPointer<EngineSession>(&s), named] {
                                                   // The session may be gone by the time of the answer,
                                                   // or there may have been no position to name; either
                                                   // way nothing is released.
                                                   if (!guard || !named)
                                                       return;
                                                   // Only the position the question named.
                                                   const auto now = guard->myPosition();
                                                   // If the question named one position and the player
                                                   // now has another, the answer no longer applies and
                                                   // is dropped.
                                                   if (now && now->id == *named)
                                                       ScopeMenu::releasePosition(*guard);
                                               });
}

// ---- Layout ---------------------------------------------------------------------------------

namespace {

// A hidden row's layouts are never activated, so their cached hints go stale; drop them all.
void invalidateAll(QLayout *layout)
{
    // Goes down into nested layouts first, then drops this one's own hint. Widgets and spacers
    // return null from layout() and are passed over.
    for (int i = 0; i < layout->count(); ++i) {
        if (QLayout *inner = layout->itemAt(i)->layout())
            invalidateAll(inner);
    }
    layout->invalidate();
}

} // namespace

// The width the row would like, whether or not it is on screen. Although const, it clears the
// row's changed flag once the stale hints are dropped.
int ScopeToolbar::idealWidth(Layout layout) const
{
    Row &r = *m_rows[int(layout)];
    if (r.changed) {
        invalidateAll(r.widget->layout());
        r.changed = false;
    }
    return r.widget->layout()->sizeHint().width();
}

// Tries full, then compact, and takes the first that fits; tight is the fallback and is not
// measured. With 1000 available, a full row of 1180 and a compact one of 940 give compact; with
// 900 available the result is tight.
void ScopeToolbar::chooseLayout()
{
    const int available = width();
    Layout chosen = Layout::tight;
    for (Layout l : {Layout::full, Layout::compact}) {
        if (idealWidth(l) <= available) {
            chosen = l;
            break;
        }
    }
    // Has to be worked out before the rows are shown and hidden below. The second test catches the
    // first run, when the chosen row may equal the initial m_layout but has not been shown yet.
    const bool switched = chosen != m_layout || row(chosen)->isHidden();
    m_layout = chosen;
    for (int i = 0; i < 3; ++i) {
        QWidget *w = m_rows[i]->widget;
        if (i == int(chosen)) {
            // Set even when the same row stays, so that the row follows the toolbar's new size.
            w->setGeometry(rect());
            w->show();
        } else {
            w->hide();
        }
    }
    placeBadge();
    // Emitted last, so that a listener calling row() finds the new row already in place.
    if (switched)
        emit layoutChanged();
}

void ScopeToolbar::placeBadge()
{
    const Row &r = *m_rows[int(m_layout)];
    // Its top-right corner on the button's, moved 6 pt right and 6 pt up.
    const QRect b = r.messages->geometry();
    // QRect::right() is left + width - 1, hence the extra 1. A button at x 400, 90 wide, has
    // right() 489, so a badge 24 wide goes to x 472 and ends at 496, which is 6 past the button's
    // edge at 490. Both share the row as parent, so no coordinates need mapping.
    r.badge->move(b.right() + 1 + 6 - r.badge->width(), b.top() - 6);
    // Keeps the badge above its sibling controls, which would otherwise be able to cover it.
    r.badge->raise();
}

bool ScopeToolbar::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize) {
        // Only the shown row matters here; another row's badge is placed when chooseLayout() picks
        // that row.
        if (watched == m_rows[int(m_layout)]->messages)
            placeBadge();
    }
    // The event is passed on, since the button still has to handle its own move or resize.
    return QWidget::eventFilter(watched, event);
}

// The refresh ends in chooseLayout(), which is how a new width leads to another row.
void ScopeToolbar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The traffic list's default follows the screen's shape.
    refresh();
}

void ScopeToolbar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Inset by half a point so that a thin border drawn along this rectangle stays inside the
    // widget.
    PanelBackground::paint(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}
