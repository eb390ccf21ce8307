#include "tower/TowerInsetPanel.h"

#include "engine/EngineSession.h"
#include "engine/TowerModel.h"
#include "radar/ScrollWheelZoom.h"
#include "theme/Icons.h"
#include "theme/PanelBackground.h"
#include "radar/ScopePen.h"
#include "theme/ScopeTheme.h"
#include "theme/Theme.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace {

const QColor kCanvasBackground{6, 11, 17};
const QColor kFinalGold{242, 193, 78};
const QColor kRunwayWhite{223, 230, 236};
const QColor kTagDetail{216, 226, 234};

double rad(double deg)
{
    return deg * std::numbers::pi / 180.0;
}

bool isPoint(const QList<double> &p)
{
    return p.size() == 2 && std::isfinite(p.at(0)) && std::isfinite(p.at(1));
}

// Text placed with the middle of its leading edge at `at`.
void textLeadingMid(QPainter &p, QPointF at, const QString &text)
{
    const QFontMetricsF fm(p.font());
    p.drawText(QPointF(at.x(), at.y() + (fm.ascent() - fm.descent()) / 2), text);
}

// The flat plane round the field: nm east and north of its reference point.
struct Plane
{
    double lat0 = 0;
    double lon0 = 0;
    double cosLat = 1;
    QPointF of(double lat, double lon) const { return {(lon - lon0) * 60 * cosLat, (lat - lat0) * 60}; }
};

} // namespace

// The drawing area: paints the frame and turns the pointer, the wheel and the pinch into the
// inset's zoom, pan and selection.
class TowerInsetCanvas : public QWidget
{
public:
    explicit TowerInsetCanvas(TowerInsetPanel *panel) : QWidget(panel), m_panel(panel)
    {
        setObjectName(QStringLiteral("insetCanvas"));
        setAttribute(Qt::WA_AcceptTouchEvents, false);
        setMouseTracking(false);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        m_panel->paintCanvas(p);
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        if (e->button() != Qt::LeftButton)
            return;
        m_pressAt = e->position();
        m_dragLast = QPointF();
        m_dragging = false;
        m_pressed = true;
    }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        if (!m_pressed)
            return;
        const QPointF translation = e->position() - m_pressAt;
        if (!m_dragging && std::hypot(translation.x(), translation.y()) < TowerInsetPanel::kDragStart)
            return;
        m_dragging = true;
        m_panel->dragBy(translation - m_dragLast);
        m_dragLast = translation;
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (e->button() != Qt::LeftButton || !m_pressed)
            return;
        m_pressed = false;
        if (!m_dragging)
            m_panel->clickAt(e->position());
        m_dragging = false;
        m_dragLast = QPointF();
    }
    void wheelEvent(QWheelEvent *e) override
    {
        const double f = ScrollWheelZoom::factor(*e);
        if (f != 1)
            m_panel->zoom(f, e->position());
        e->accept();
    }
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::NativeGesture) {
            auto *g = static_cast<QNativeGestureEvent *>(e);
            switch (g->gestureType()) {
            case Qt::BeginNativeGesture:
                m_pinch = 1;
                m_pinchLast = 1;
                m_pinchAt = g->position();
                return true;
            case Qt::ZoomNativeGesture:
                m_pinch *= 1 + g->value();
                if (std::abs(m_pinch / m_pinchLast - 1) >= 0.01) {
                    m_panel->zoom(m_pinch / m_pinchLast, m_pinchAt);
                    m_pinchLast = m_pinch;
                }
                return true;
            case Qt::EndNativeGesture:
                m_pinch = 1;
                m_pinchLast = 1;
                return true;
            default:
                break;
            }
        }
        return QWidget::event(e);
    }

private:
    TowerInsetPanel *m_panel;
    QPointF m_pressAt;
    QPointF m_dragLast;
    bool m_pressed = false;
    bool m_dragging = false;
    double m_pinch = 1;
    double m_pinchLast = 1;
    QPointF m_pinchAt;
};

TowerInsetPanel::TowerInsetPanel(EngineSession &session, SelectedId selectedId, Select select, QWidget *parent)
    : QWidget(parent), m_session(session), m_selectedId(std::move(selectedId)), m_select(std::move(select))
{
    setObjectName(QStringLiteral("towerInset"));
    setFixedHeight(kHeight);
    auto *bg = new QVBoxLayout(this);
    bg->setContentsMargins(0, 0, 0, 0);
    auto *card = new PanelBackground(this);
    bg->addWidget(card);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *title = Theme::label(QStringLiteral("FINAL APPROACH RADAR"), [] {
        QFont f = Theme::mono(11, QFont::Medium);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
        return f;
    }(), ScopeTheme::textDim, card);
    title->setWordWrap(false);
    header->addWidget(title);
    header->addStretch(1);
    const auto button = [&](const QString &name, const QString &icon, const QString &help, auto action) {
        auto *b = new QToolButton(card);
        b->setObjectName(name);
        b->setToolTip(help);
        b->setFixedSize(28, 26);
        b->setFocusPolicy(Qt::NoFocus);
        b->setIcon(Icons::icon(icon, ScopeTheme::textDim, 12));
        b->setIconSize(QSize(12, 12));
        b->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: 1px solid %1; border-radius: 7px; }")
                             .arg(Theme::css(ScopeTheme::lineStrong)));
        connect(b, &QToolButton::clicked, this, action);
        header->addWidget(b);
    };
    button(QStringLiteral("zoomIn"), QStringLiteral("plus"), QStringLiteral("Zoom in the final radar"), [this] { zoom(1.25); });
    button(QStringLiteral("zoomOut"), QStringLiteral("minus"), QStringLiteral("Zoom out the final radar"), [this] { zoom(0.8); });
    button(QStringLiteral("backToFinal"), QStringLiteral("scope"), QStringLiteral("Back to the final"), [this] { backToFinal(); });
    column->addLayout(header);

    // The summary comes from the engine: plain text, two lines at most.
    m_caption = Theme::label(caption(session), Theme::mono(11), ScopeTheme::textMuted, card);
    m_caption->setObjectName(QStringLiteral("summary"));
    m_caption->setMaximumHeight(int(std::ceil(QFontMetricsF(m_caption->font()).lineSpacing() * 2)) + 1);
    column->addWidget(m_caption);
    connect(&session, &EngineSession::surfaceInfoChanged, m_caption, [this] { m_caption->setText(caption(m_session)); });

    m_canvas = new TowerInsetCanvas(this);
    m_canvas->setParent(card);
    m_canvas->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    column->addWidget(m_canvas, 1);

    // Zoom and pan may change from the other inset: both redraw.
    TowerModel &tower = session.tower();
    connect(&tower, &TowerModel::zoomChanged, m_canvas, qOverload<>(&QWidget::update));
    connect(&tower, &TowerModel::panNmChanged, m_canvas, qOverload<>(&QWidget::update));
    m_timer = new QTimer(this);
    m_timer->setInterval(kFrameMs);
    // Glides between snapshots; runs only while the panel is on screen.
    connect(m_timer, &QTimer::timeout, m_canvas, [this] {
        if (m_canvas->isVisible())
            m_canvas->update();
    });
}

void TowerInsetPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_timer->start();
}

void TowerInsetPanel::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer->stop();
}

QString TowerInsetPanel::caption(const EngineSession &session)
{
    const QString summary = session.surfaceInfo().summary;
    return summary.isEmpty() ? QStringLiteral("12 nm final") : summary;
}

QSizeF TowerInsetPanel::canvasSize() const
{
    return m_canvas ? QSizeF(m_canvas->size()) : QSizeF();
}

QPointF TowerInsetPanel::viewCenterNm(double zoom) const
{
    const TowerModel &tower = m_session.tower();
    const std::optional<TowerFinal> &final = tower.final();
    const double b = final && !final->runways.isEmpty() ? final->runways.first().hdgTrue + 180 : 450;
    const double a = rad(std::fmod(b, 360.0));
    const double d = 3.5 / std::sqrt(zoom);
    return QPointF(std::sin(a) * d, std::cos(a) * d) + tower.panNm();
}

void TowerInsetPanel::zoom(double factor, std::optional<QPointF> anchor)
{
    TowerModel &tower = m_session.tower();
    const double old = tower.zoom();
    const double next = std::min(std::max(old * factor, kMinZoom), kMaxZoom);
    if (!std::isfinite(next) || next == old)
        return;
    const QSizeF size = canvasSize();
    const bool sized = size.width() > 0 && size.height() > 0;
    QPointF o;
    double base = 0;
    QPointF q;
    if (sized) {
        const QPointF mid(size.width() / 2, size.height() / 2);
        o = anchor.value_or(mid) - mid;
        base = std::min(size.width(), size.height()) / kSpanNm;
        const QPointF c = viewCenterNm(old);
        q = QPointF(c.x() + o.x() / (base * old), c.y() - o.y() / (base * old));
    }
    tower.setZoom(next);
    if (sized) {
        const QPointF wanted(q.x() - o.x() / (base * next), q.y() + o.y() / (base * next));
        const QPointF unpanned = viewCenterNm(next) - tower.panNm();
        tower.setPanNm(wanted - unpanned);
    }
}

void TowerInsetPanel::backToFinal()
{
    TowerModel &tower = m_session.tower();
    tower.setZoom(1);
    tower.setPanNm(QPointF());
}

void TowerInsetPanel::dragBy(QPointF delta)
{
    const QSizeF size = canvasSize();
    // No area yet: there is no scale to turn points into miles.
    if (size.width() <= 0 || size.height() <= 0)
        return;
    TowerModel &tower = m_session.tower();
    const double s = std::min(size.width(), size.height()) / kSpanNm * tower.zoom();
    const QPointF pan = tower.panNm();
    tower.setPanNm(QPointF(pan.x() - delta.x() / s, pan.y() + delta.y() / s));
}

std::optional<QString> TowerInsetPanel::selectedCallsign() const
{
    const std::optional<QString> id = m_selectedId ? m_selectedId() : std::nullopt;
    if (!id)
        return std::nullopt;
    for (const AircraftState &a : m_session.aircraft()) {
        if (a.id == *id)
            return a.callsign;
    }
    return std::nullopt;
}

bool TowerInsetPanel::drawsBefore(const AircraftState &a, const AircraftState &b) const
{
    const std::optional<QString> sel = selectedCallsign();
    const auto rank = [&](const AircraftState &x) { return sel && x.callsign == *sel ? 2 : m_session.isMine(x) ? 1 : 0; };
    return rank(a) < rank(b);
}

QList<TowerInsetPanel::Hit> TowerInsetPanel::drawInset(QPainter &p, double t, QSizeF size) const
{
    QList<Hit> hits;
    const TowerModel &tower = m_session.tower();
    const std::optional<TowerFinal> &final = tower.final();
    if (!final || !isPoint(final->airport) || size.width() <= 0 || size.height() <= 0)
        return hits;
    const double W = size.width();
    const double H = size.height();
    const double zoom = tower.zoom();
    const Plane plane{final->airport.at(0), final->airport.at(1), std::cos(rad(final->airport.at(0)))};
    const double s = std::min(W, H) / kSpanNm * zoom;
    const QPointF c = viewCenterNm(zoom);
    const auto screen = [&](QPointF nm) { return QPointF(W / 2 + (nm.x() - c.x()) * s, H / 2 - (nm.y() - c.y()) * s); };
    const auto along = [](QPointF from, double bearing, double nm) {
        return from + QPointF(std::sin(bearing) * nm, std::cos(bearing) * nm);
    };
    const QPointF field = screen(QPointF());

    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);

    // The field's 5 nm circle.
    p.setPen(ScopePen::stroke(ScopePen::withOpacity(ScopeTheme::accent, 0.14), 1, {4, 4}));
    p.drawEllipse(field, 5 * s, 5 * s);

    if (zoom < 0.8) {
        p.setFont(Theme::mono(9));
        for (int ring : {10, 20, 30}) {
            const double r = ring * s;
            p.setPen(QPen(ScopePen::withOpacity(ScopeTheme::textDim, 0.1), 1));
            p.drawEllipse(field, r, r);
            p.setPen(ScopePen::withOpacity(ScopeTheme::textDim, 0.4));
            textLeadingMid(p, QPointF(field.x() + 3, field.y() - r - 6), QString::number(ring));
        }
    }

    // What the tags keep off where they can: the runway names and the targets.
    QList<QRectF> marks;
    const QFontMetricsF identMetrics(Theme::mono(9.5, QFont::Medium));
    for (const TowerFinal::Runway &rw : final->runways) {
        if (!isPoint(rw.threshold))
            continue;
        const double r = rad(std::fmod(rw.hdgTrue + 180, 360.0));
        const QPointF tNm = plane.of(rw.threshold.at(0), rw.threshold.at(1));
        const QPointF T = screen(tNm);
        p.setPen(QPen(ScopePen::withOpacity(kFinalGold, 0.32), 1.2));
        p.drawLine(T, screen(along(tNm, r, 12)));
        QPainterPath ticks;
        const QPointF across(4 * std::cos(r), 4 * std::sin(r));
        for (int nm : {2, 4, 6, 8, 10}) {
            const QPointF P = screen(along(tNm, r, nm));
            ticks.moveTo(P + across);
            ticks.lineTo(P - across);
        }
        p.setPen(QPen(ScopePen::withOpacity(kFinalGold, 0.35), 1));
        p.drawPath(ticks);
        p.setFont(Theme::mono(9));
        p.setPen(ScopePen::withOpacity(ScopeTheme::textDim, 0.55));
        for (int nm : {4, 8}) {
            const QPointF P = screen(along(tNm, r, nm));
            textLeadingMid(p, QPointF(P.x() + 5, P.y() + 10), QString::number(nm));
        }
        p.setPen(QPen(kRunwayWhite, 3));
        p.drawLine(T, screen(along(tNm, rad(rw.hdgTrue), rw.lengthNm)));
        // Zoomed out, the thresholds of a field lie close together: a name that would lie on
        // one already drawn is left out.
        const QPointF at(T.x() - 10 * std::cos(r), T.y() - 10 * std::sin(r));
        const double identWidth = identMetrics.horizontalAdvance(rw.ident);
        const QRectF identBox(at.x() - identWidth / 2 - 1, at.y() - identMetrics.height() / 2, identWidth + 2,
                              identMetrics.height());
        if (std::any_of(marks.cbegin(), marks.cend(), [&identBox](const QRectF &m) { return m.intersects(identBox); }))
            continue;
        marks.append(identBox);
        p.setFont(Theme::mono(9.5, QFont::Medium));
        p.setPen(ScopePen::withOpacity(kRunwayWhite, 0.8));
        p.drawText(QRectF(at.x() - 40, at.y() - 10, 80, 20), Qt::AlignCenter, rw.ident);
    }

    // The first entry of a callsign wins.
    QHash<QString, const TowerFinal::Traffic *> traffic;
    for (const TowerFinal::Traffic &tr : final->traffic) {
        if (!traffic.contains(tr.callsign))
            traffic.insert(tr.callsign, &tr);
    }
    const std::optional<QString> selected = selectedCallsign();
    QSet<QString> now;
    QSet<QString> soon;
    for (const ScopeAlerts::Pair &pair : m_session.alerts().conflicts) {
        QSet<QString> &set = pair.inSec ? soon : now;
        set.insert(pair.a);
        set.insert(pair.b);
    }
    struct Shown
    {
        const AircraftState *ac;
        int rank;
    };
    QList<Shown> shown;
    for (const AircraftState &a : m_session.aircraft()) {
        if (traffic.contains(a.callsign))
            shown.append({&a, selected && a.callsign == *selected ? 2 : m_session.isMine(a) ? 1 : 0});
    }
    std::stable_sort(shown.begin(), shown.end(), [](const Shown &a, const Shown &b) { return a.rank < b.rank; });

    struct Kept
    {
        const AircraftState *ac;
        int rank;
        QPointF at;
        QColor color;
    };
    QList<Kept> kept;
    for (const Shown &sh : shown) {
        const AircraftState &a = *sh.ac;
        const LatLon pos = m_session.glidePosition(a, t);
        const QPointF at = screen(plane.of(pos.lat, pos.lon));
        if (!(at.x() > -kVisibleMargin && at.y() > -kVisibleMargin && at.x() < W + kVisibleMargin &&
              at.y() < H + kVisibleMargin))
            continue;
        hits.append({a.callsign, at});
        const bool isSelected = sh.rank == 2;
        QColor color;
        if (isSelected)
            color = Qt::white;
        else if (now.contains(a.callsign) || a.overdueSec > 0)
            color = ScopeTheme::danger;
        else if (soon.contains(a.callsign) || a.handoffDue)
            color = ScopeTheme::warning;
        else if (sh.rank == 1)
            color = traffic.value(a.callsign)->arrival ? kFinalGold : ScopeTheme::accent;
        else
            color = ScopePen::withOpacity(ScopeTheme::textDim, 0.55);
        const double radius = isSelected ? 4.5 : 3.5;
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(at, radius, radius);
        p.setBrush(Qt::NoBrush);
        const double h = rad(a.hdgDeg);
        p.setPen(QPen(color, 1.2));
        p.drawLine(at, QPointF(at.x() + 14 * std::sin(h), at.y() - 14 * std::cos(h)));
        if (isSelected) {
            p.setPen(QPen(Qt::white, 1.2));
            p.drawEllipse(at, 9.0, 9.0);
        }
        kept.append({&a, sh.rank, at, color});
        marks.append(QRectF(at.x() - radius, at.y() - radius, 2 * radius, 2 * radius));
    }

    // Tags, the selected first, each in the first of its places (right, left, then above and
    // below either side) that meets no tag placed before it, and, where one is left, lies inside
    // the inset and meets no target and no runway name either. The selected aircraft's and the player's own show their
    // callsign alone where the whole tag finds no place; other tags without a place are left
    // out. Each lies on a plate of the canvas colour, so the final's line and marks under it
    // don't cross its text.
    QList<QRectF> placed;
    const QFont first = Theme::mono(10.5, QFont::Medium);
    const QFont second = Theme::mono(9.5);
    const QFontMetricsF fm1(first);
    const QFontMetricsF fm2(second);
    // A tag's room is what it draws: the callsign's line reaches above the tag's top by what
    // its font is taller than the 10 px it is given, and the detail line ends a font height
    // below 14 px.
    const double above = std::max(0.0, fm1.ascent() + fm1.descent() - 10);
    const double tagHeight = std::max(25.0, 14 + fm2.ascent() + fm2.descent());
    constexpr double nameHeight = 13;
    const auto meets = [](const QList<QRectF> &boxes, const QRectF &box) {
        return std::any_of(boxes.cbegin(), boxes.cend(), [&box](const QRectF &r) { return r.intersects(box); });
    };
    // Clear of the rounded corners' clip too.
    const QRectF inside(2, 2, W - 4, H - 4);
    QColor plate = kCanvasBackground;
    plate.setAlphaF(0.9f);
    for (auto it = kept.crbegin(); it != kept.crend(); ++it) {
        const AircraftState &a = *it->ac;
        const TowerFinal::Traffic &tr = *traffic.value(a.callsign);
        const QString mark = !tr.arrival ? QStringLiteral(" ↑") : tr.clearedToLand ? QStringLiteral(" ✓") : QString();
        const QString name = a.callsign + mark;
        const QString detail = tagDetail(a, tr.nmOut);
        const bool always = it->rank > 0;
        const QPointF at = it->at;
        const auto findPlace = [&](double width, double height) -> std::optional<QRectF> {
            // The places beside the target, then the same a step further out (on a leader).
            const auto places = [&](double out, double (&sides)[2], double (&tops)[3]) {
                const double right = at.x() + 8 + out;
                const double left = at.x() - 8 - width - out;
                // Right of the target first, or left of it where the tag would run past the right edge.
                const bool rightFits = right + width + 2 <= inside.right();
                sides[0] = rightFits ? right : left;
                sides[1] = rightFits ? left : right;
                tops[0] = at.y() - 13;
                tops[1] = at.y() - 13 - height - 4 - out;
                tops[2] = at.y() + 13 + 4 + above + out;
            };
            // The first place clear of the tags, the marks (runway names, targets) and the
            // inset's edges, near then further out; else clear of the tags and the marks, moved
            // inside the edges (a target just past an edge keeps its tag whole, joined by a
            // leader); else clear of the tags alone. Never past an edge: the inset cut such a tag
            // off mid-word; never on a runway name where a place is free of it: a tag's figures
            // ran into "06L".
            constexpr struct
            {
                double out;
                bool moved, marks;
            } kPasses[] = {{0, false, true}, {24, false, true}, {0, true, true}, {24, true, true}, {0, true, false}};
            for (const auto &pass : kPasses) {
                double sides[2], tops[3];
                places(pass.out, sides, tops);
                for (double top : tops) {
                    for (double x : sides) {
                        QRectF box(x - 2, top - above, width + 4, height + above);
                        if (pass.moved)
                            box.translate(std::max(inside.left() - box.left(), 0.0) + std::min(inside.right() - box.right(), 0.0),
                                          std::max(inside.top() - box.top(), 0.0) + std::min(inside.bottom() - box.bottom(), 0.0));
                        if (meets(placed, box) || (pass.marks && meets(marks, box)) || !inside.contains(box))
                            continue;
                        return box;
                    }
                }
            }
            return std::nullopt;
        };
        const double width = std::max(fm1.horizontalAdvance(name), fm2.horizontalAdvance(detail));
        std::optional<QRectF> box = findPlace(width, tagHeight);
        bool whole = true;
        if (!box && always) {
            box = findPlace(fm1.horizontalAdvance(name), nameHeight);
            whole = false;
        }
        if (!box)
            continue;
        placed.append(*box);
        const double x = box->left() + 2;
        const double top = box->top() + above;
        // Away from its target: joined to it by a short leader.
        const bool beside = std::abs(top - (at.y() - 13)) < 0.01
                            && (std::abs(box->left() - (at.x() + 6)) < 0.01 || std::abs(box->right() - (at.x() - 6)) < 0.01);
        if (!beside) {
            const QPointF near(std::clamp(at.x(), box->left(), box->right()), std::clamp(at.y(), box->top(), box->bottom()));
            p.setPen(QPen(ScopePen::withOpacity(it->color, 0.6), 1));
            p.drawLine(at, near);
        }
        const double plateTop = top + 10 - fm1.descent() - fm1.ascent();
        const double plateBottom = whole ? top + 14 + fm2.ascent() + fm2.descent() : top + 10;
        p.fillRect(QRectF(box->left(), plateTop, box->width(), plateBottom - plateTop), plate);
        p.setFont(first);
        p.setPen(it->color);
        p.drawText(QPointF(x, top + 10 - fm1.descent()), name);
        if (!whole)
            continue;
        p.setFont(second);
        p.setPen(always ? kTagDetail : ScopePen::withOpacity(ScopeTheme::textDim, 0.65));
        p.drawText(QPointF(x, top + 14 + fm2.ascent()), detail);
    }
    p.restore();
    return hits;
}

QString TowerInsetPanel::tagDetail(const AircraftState &a, double nmOut)
{
    // A value that is not a number, or past anything an aircraft could show, reads "—" as on
    // every other panel; rounding it would print a huge negative number.
    constexpr double kLimit = 1e12;
    const auto whole = [](double v) -> std::optional<long long> {
        if (!std::isfinite(v) || std::fabs(v) > kLimit)
            return std::nullopt;
        return std::llround(v);
    };
    const std::optional<long long> alt = whole(a.altFt / 100.0);
    const std::optional<long long> ias = whole(a.iasKts);
    const bool out = std::isfinite(nmOut) && std::fabs(nmOut) <= kLimit;
    return (alt ? QString::asprintf("%03lld", *alt) : QStringLiteral("—")) + QStringLiteral(" · ")
        + (ias ? QString::asprintf("%lldkt", *ias) : QStringLiteral("—")) + QStringLiteral(" · ")
        + (out ? QString::asprintf("%.1fnm", nmOut) : QStringLiteral("—"));
}

void TowerInsetPanel::paintCanvas(QPainter &p)
{
    const QRectF area(QPointF(), QSizeF(m_canvas->size()));
    QPainterPath clip;
    clip.addRoundedRect(area, 10, 10);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(clip, kCanvasBackground);
    p.setClipPath(clip);
    m_hits = drawInset(p, m_session.wallNow(), area.size());
}

std::optional<QString> TowerInsetPanel::hitTest(QPointF point) const
{
    std::optional<QString> best;
    double bestD = kHitRadius;
    for (const Hit &h : m_hits) {
        const double d = std::hypot(h.at.x() - point.x(), h.at.y() - point.y());
        if (d < bestD) {
            bestD = d;
            best = h.cs;
        }
    }
    return best;
}

void TowerInsetPanel::clickAt(QPointF point)
{
    const std::optional<QString> cs = hitTest(point);
    if (!cs || !m_select)
        return;
    for (const AircraftState &a : m_session.aircraft()) {
        if (a.callsign == *cs) {
            m_select(a.id);
            return;
        }
    }
}
