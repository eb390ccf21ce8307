/*
 * Builds a column of keys that act on the screen and its settings. Zoom, RESET and WIDE call the
 * screen; PTL and TAGS step a setting. No click handler touches a label: refresh() reads them all
 * back from the settings whenever these report a change, so a change made elsewhere shows in the
 * same way.
 */
#include "scope/RadarTools.h"

#include "radar/ScopeSettings.h"
#include "scope/FaceButton.h"
#include "scope/ScopeScreen.h"

#include <QVBoxLayout>

RadarTools::RadarTools(ScopeScreen &screen, QWidget *parent)
    : QWidget(parent)
    , m_screen(screen)
{
    setObjectName(QStringLiteral("radarTools"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(6);
    column->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The object name given here is what key() looks a button up by; the layout shows the keys in
    // the order they are added.
    auto add = [this, column](const QString &name) {
        auto *b = new FaceButton(FaceButton::toolKey(), this);
        b->setObjectName(name);
        column->addWidget(b);
        return b;
    };
    FaceButton *in = add(QStringLiteral("zoomIn"));
    in->setSymbol(QStringLiteral("plus"));
    FaceButton *out = add(QStringLiteral("zoomOut"));
    out->setSymbol(QStringLiteral("minus"));
    FaceButton *reset = add(QStringLiteral("reset"));
    reset->setFaceText(QStringLiteral("RESET"));
    m_wide = add(QStringLiteral("wide"));
    m_wide->setFaceText(QStringLiteral("WIDE"));
    m_ptl = add(QStringLiteral("ptl"));
    m_tags = add(QStringLiteral("tags"));

    ScopeSettings &settings = screen.settings();
    connect(in, &QAbstractButton::clicked, this, [this] { m_screen.animatedZoom(ScopeScreen::kZoomStep); });
    // The reciprocal step, so one zoom out undoes one zoom in.
    connect(out, &QAbstractButton::clicked, this, [this] { m_screen.animatedZoom(1 / ScopeScreen::kZoomStep); });
    connect(reset, &QAbstractButton::clicked, this, [this] { m_screen.resetView(); });
    connect(m_wide, &QAbstractButton::clicked, this, [this] { m_screen.toggleWide(); });
    // The handler keeps a reference to the settings, not a copy, and reads the present value at
    // each click.
    connect(m_ptl, &QAbstractButton::clicked, this, [&settings] { settings.setPtlMin(nextPtl(settings.ptlMin())); });
    connect(m_tags, &QAbstractButton::clicked, this,
            [&settings] { settings.setTagDensity(TagDensities::next(settings.tagDensity())); });
    connect(&settings, &ScopeSettings::changed, this, &RadarTools::refresh);
    // PTL and TAGS have no text until this first call, as the signal comes only with a later
    // change.
    refresh();
}

QString RadarTools::ptlText(qint64 minutes)
{
    return minutes == 0 ? QStringLiteral("OFF") : QString::asprintf("%lld MIN", qlonglong(minutes));
}

qint64 RadarTools::nextPtl(qint64 minutes)
{
    // Steps 0, 1, 2, 3, 4, 5 and back to 0; a stored 9 also goes to 0.
    return minutes > 4 ? 0 : minutes + 1;
}

FaceButton *RadarTools::key(const QString &objectName) const
{
    // Null when no direct child has that name.
    return findChild<FaceButton *>(objectName, Qt::FindDirectChildrenOnly);
}

void RadarTools::refresh()
{
    const ScopeSettings &s = m_screen.settings();
    // WIDE is the opposite of the stored focus setting, hence the negation.
    m_wide->setLit(!s.focusView());
    m_ptl->setFaceText(QStringLiteral("PTL"), ptlText(s.ptlMin()));
    m_tags->setFaceText(QStringLiteral("TAGS"), TagDensities::title(s.tagDensity()).toUpper());
}
