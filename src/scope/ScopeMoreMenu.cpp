/*
 * Builds a drop-down of scope settings once, in the constructor, and keeps its check marks true to
 * the stored values. Choosing a checkable entry writes to the scope settings or the radio voice;
 * their change signals then run the refresh, which reads the values back and sets the marks.
 * Entries are found again by object name, so the names given in the constructor and those looked
 * up later must match.
 */
#include "scope/ScopeMoreMenu.h"

#include "engine/EngineSession.h"
#include "engine/RadioVoice.h"
#include "radar/ScopeSettings.h"
#include "scope/ScopeScreen.h"

#include <QActionGroup>
#include <QMenu>

ScopeMoreMenu::ScopeMoreMenu(ScopeScreen &screen, bool compact, bool tight, std::function<void()> giveBack,
                             QWidget *parent)
    : FaceButton(moreMenu(), parent)
    , m_screen(screen)
    , m_compact(compact)
    , m_tight(tight)
{
    setObjectName(QStringLiteral("more"));
    if (compact)
        setSymbol(QStringLiteral("ellipsis"));
    else
        setFaceText(QStringLiteral("More"));
    setToolTip(QStringLiteral("More"));
    setPopupMode(QToolButton::InstantPopup);

    ScopeSettings &settings = screen.settings();
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("moreMenu"));

    // An action group is exclusive by default, so one density is marked at a time.
    auto *tags = new QActionGroup(m_menu);
    for (TagDensity d : TagDensities::all) {
        QAction *a = m_menu->addAction(QStringLiteral("Tags: ") + TagDensities::title(d));
        a->setObjectName(QStringLiteral("tags") + TagDensities::title(d));
        a->setCheckable(true);
        a->setActionGroup(tags);
        connect(a, &QAction::triggered, this, [&settings, d] { settings.setTagDensity(d); });
    }

    QMenu *ptl = m_menu->addMenu(QStringLiteral("Predicted track line"));
    ptl->setObjectName(QStringLiteral("trackLineMenu"));
    auto *lengths = new QActionGroup(ptl);
    // Zero stands for off and the upper bound is included: m = 0 gives "PTL off" named "ptl0", m =
    // 1 gives "PTL 1 min" named "ptl1". The loop in refresh() must cover the same range.
    for (qint64 m = 0; m <= ScopeSettings::kMaxPtlMin; ++m) {
        QAction *a = ptl->addAction(m == 0 ? QStringLiteral("PTL off") : QString::asprintf("PTL %lld min", qlonglong(m)));
        a->setObjectName(QStringLiteral("ptl%1").arg(m));
        a->setCheckable(true);
        a->setActionGroup(lengths);
        connect(a, &QAction::triggered, this, [&settings, m] { settings.setPtlMin(m); });
    }

    QAction *rings = m_menu->addAction(QStringLiteral("Range rings"));
    rings->setObjectName(QStringLiteral("rangeRings"));
    rings->setCheckable(true);
    connect(rings, &QAction::triggered, this, [&settings](bool on) { settings.setRangeRings(on); });

    QAction *display = m_menu->addAction(QStringLiteral("Brightness and colours…"));
    display->setObjectName(QStringLiteral("displayStyle"));
    connect(display, &QAction::triggered, this, [this] { m_screen.setSide(SidePanel::display); });

    m_menu->addSeparator();

    RadioVoice &voice = screen.session().radioVoice();
    if (tight) {
        QAction *voices = m_menu->addAction(QStringLiteral("Radio voices"));
        voices->setObjectName(QStringLiteral("radioVoices"));
        voices->setCheckable(true);
        connect(voices, &QAction::triggered, this, [&voice](bool on) { voice.setEnabled(on); });
    }

    QAction *leave = m_menu->addAction(QStringLiteral("Give back the position"));
    leave->setObjectName(QStringLiteral("giveBack"));
    // The callback is moved into the lambda, leaving the parameter unusable from here on. The
    // check matters because calling an empty std::function throws.
    connect(leave, &QAction::triggered, this, [giveBack = std::move(giveBack)] {
        if (giveBack)
            giveBack();
    });

    setMenu(m_menu);
    connect(&settings, &ScopeSettings::changed, this, &ScopeMoreMenu::refresh);
    connect(&voice, &RadioVoice::enabledChanged, this, &ScopeMoreMenu::refresh);
    // Must come after the entries are made, as refresh() uses most of them without a null check.
    refresh();
}

QAction *ScopeMoreMenu::item(const QString &objectName) const
{
    // The search is recursive, which is how the track line entries, children of the submenu, are
    // found. An unknown name gives null.
    return m_menu->findChild<QAction *>(objectName);
}

// setChecked() doesn't emit triggered, the signal the entries are connected to, so setting the
// marks never writes back to the settings.
void ScopeMoreMenu::refresh()
{
    const ScopeSettings &s = m_screen.settings();
    for (TagDensity d : TagDensities::all)
        item(QStringLiteral("tags") + TagDensities::title(d))->setChecked(s.tagDensity() == d);
    for (qint64 m = 0; m <= ScopeSettings::kMaxPtlMin; ++m)
        item(QStringLiteral("ptl%1").arg(m))->setChecked(s.ptlMin() == m);
    item(QStringLiteral("rangeRings"))->setChecked(s.rangeRings());
    // This entry exists only on a tight toolbar, so null is expected here.
    if (QAction *voices = item(QStringLiteral("radioVoices")))
        voices->setChecked(m_screen.session().radioVoice().enabled());
}
