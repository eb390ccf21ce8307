/*
 * Builds the card's widgets once, then refills, shows and hides them. The card stores the mission,
 * the status and its fold state; showStatus(), setCollapsed() and two controller signals all end
 * in refresh(), which redraws everything from that state plus the controller's hints and
 * catalogue. Clicks run the other way, to the controller or to the leave callback, and don't alter
 * the stored mission or status. Only the goal rows come and go later, in refreshGoals().
 */
#include "missions/CoachCard.h"

#include "engine/MissionController.h"
#include "missions/MChips.h"
#include "missions/MKicker.h"
#include "missions/MissionButtons.h"
#include "theme/Icons.h"
#include "theme/ScopeTheme.h"
#include "theme/Theme.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

// The fold button: a chevron that turns over in 0.18 s, down while the card is open.
class Chevron : public QAbstractButton
{
public:
    explicit Chevron(QWidget *parent) : QAbstractButton(parent)
    {
        setFixedSize(28, 28);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        m_turn.setDuration(180);
        m_turn.setEasingCurve(QEasingCurve::OutCubic);
        // Every tick stores the angle before repainting, so m_angle is what the screen shows even
        // when a turn is cut short.
        QObject::connect(&m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_angle = v.toReal();
            update();
        });
    }
    // Up (collapsed) or down (open); animated unless told otherwise.
    void point(bool up, bool animated)
    {
        // 0 is the down chevron as drawn; 180 is the same figure turned to point up.
        const qreal target = up ? 180 : 0;
        // The property names the end state at once, ahead of the animation. Painting doesn't read
        // it: paintEvent() draws the down chevron and turns it.
        setProperty("symbol", up ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"));
        setToolTip(up ? QStringLiteral("Show the whole card") : QStringLiteral("Fold the card"));
        // A turn still running would overwrite an angle set directly below.
        m_turn.stop();
        if (!animated) {
            m_angle = target;
            update();
            return;
        }
        // Starting from the current angle lets a click in mid-turn reverse without a jump: folded
        // back at 70 degrees, it runs from 70 to 0.
        m_turn.setStartValue(m_angle);
        m_turn.setEndValue(target);
        m_turn.start();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // With the origin in the middle, the rotation turns the glyph about its own centre; the 16
        // point square then starts at -8.
        p.translate(width() / 2.0, height() / 2.0);
        p.rotate(m_angle);
        QColor c = ScopeTheme::textDim;
        if (isDown())
            c.setAlphaF(0.6f);
        Icons::paint(p, QRectF(-8, -8, 16, 16), QStringLiteral("chevron.down"), c);
    }

private:
    QVariantAnimation m_turn;
    qreal m_angle = 0;
};

QString barSheet(const QColor &chunk)
{
    return QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 2px; }"
                          "QProgressBar::chunk { background: %2; border-radius: 2px; }")
        .arg(Theme::css(ScopeTheme::lineStrong), Theme::css(chunk));
}

} // namespace

CoachCard::CoachCard(MissionController &missions, bool expanded, std::function<void()> onLeave, QWidget *parent)
    : PanelBackground(parent)
    , m_missions(missions)
    , m_onLeave(std::move(onLeave))
    , m_collapsed(!expanded)
{
    setObjectName(QStringLiteral("coachCard"));
    setFixedWidth(cardWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);

    auto *header = new QHBoxLayout;
    m_kicker = new MKicker(QString(), this);
    m_kicker->setWordWrap(true);
    header->addWidget(m_kicker, 1);
    m_time = new QLabel(this);
    m_time->setObjectName(QStringLiteral("timeLeft"));
    m_time->setTextFormat(Qt::PlainText);
    m_time->setFont(Theme::mono(15, QFont::Medium));
    m_time->setToolTip(QStringLiteral("Time left"));
    header->addWidget(m_time);
    auto *chevron = new Chevron(this);
    chevron->setObjectName(QStringLiteral("chevron"));
    // A new card starts in its fold state, so nothing turns when it appears.
    chevron->point(m_collapsed, false);
    // Held as a QAbstractButton because the Chevron type is known only in this source file;
    // setCollapsed() casts it back.
    m_chevron = chevron;
    connect(m_chevron, &QAbstractButton::clicked, this, [this] { setCollapsed(!m_collapsed); });
    header->addWidget(m_chevron);
    column->addLayout(header);

    // The step: its block, or "Finishing up" once the index is past the steps.
    m_stepBox = new QWidget(this);
    auto *stepBox = new QVBoxLayout(m_stepBox);
    stepBox->setContentsMargins(0, 0, 0, 0);
    stepBox->setSpacing(0);
    // "Finishing up" and the step block share one box. refresh() shows one of the two, and folding
    // hides both by hiding the box.
    m_finishing = Theme::label(QStringLiteral("Finishing up"), Theme::font(18, QFont::DemiBold), ScopeTheme::text, m_stepBox);
    m_finishing->setObjectName(QStringLiteral("finishingUp"));
    stepBox->addWidget(m_finishing);
    m_stepBlock = new QWidget(m_stepBox);
    stepBox->addWidget(m_stepBlock);
    auto *block = new QVBoxLayout(m_stepBlock);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(8);
    m_stepCounter = Theme::label(QString(), Theme::mono(12), ScopeTheme::accent, m_stepBlock);
    m_stepCounter->setObjectName(QStringLiteral("stepCounter"));
    block->addWidget(m_stepCounter);
    m_stepTitle = Theme::label(QString(), Theme::font(18, QFont::DemiBold), ScopeTheme::text, m_stepBlock);
    m_stepTitle->setObjectName(QStringLiteral("stepTitle"));
    block->addWidget(m_stepTitle);
    m_stepText = Theme::label(QString(), Theme::font(14), ScopeTheme::textDim, m_stepBlock);
    m_stepText->setObjectName(QStringLiteral("stepText"));
    block->addWidget(m_stepText);

    m_tryRow = new QWidget(m_stepBlock);
    auto *tryRow = new QHBoxLayout(m_tryRow);
    tryRow->setContentsMargins(0, 0, 0, 0);
    tryRow->setSpacing(6);
    QLabel *tryWord = Theme::label(QStringLiteral("Try"), Theme::font(12), ScopeTheme::textMuted, m_tryRow);
    tryWord->setWordWrap(false);
    tryRow->addWidget(tryWord);
    m_example = new QPushButton(m_tryRow);
    m_example->setObjectName(QStringLiteral("example"));
    m_example->setFocusPolicy(Qt::NoFocus);
    m_example->setCursor(Qt::PointingHandCursor);
    m_example->setFont(Theme::mono(15, QFont::DemiBold));
    m_example->setToolTip(QStringLiteral("Put it in the command line"));
    QColor pressedWash = ScopeTheme::accent;
    pressedWash.setAlphaF(0.28f);
    m_example->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 6px;"
                                            " padding: 4px 10px; }"
                                            "QPushButton:pressed { background: %3; }")
                                 .arg(Theme::css(ScopeTheme::accent), Theme::css(ScopeTheme::accentSoft),
                                      Theme::css(pressedWash)));
    // The step is looked up at the click, not captured here, since the card outlives its steps. By
    // then the index may be past the last step or the step may have no example, and nothing is
    // sent.
    connect(m_example, &QPushButton::clicked, this, [this] {
        const qint64 i = m_status.stepIndex;
        if (i >= 0 && i < m_mission.steps.size() && m_mission.steps.at(i).example)
            m_missions.offerExample(*m_mission.steps.at(i).example);
    });
    tryRow->addWidget(m_example);
    tryRow->addStretch(1);
    block->addWidget(m_tryRow);

    m_hint = Theme::label(QString(), Theme::font(14), ScopeTheme::warning, m_stepBlock);
    m_hint->setObjectName(QStringLiteral("hint"));
    block->addWidget(m_hint);

    m_actionRow = new QWidget(m_stepBlock);
    auto *actions = new QHBoxLayout(m_actionRow);
    actions->setContentsMargins(0, 0, 0, 0);
    m_showHint = MissionButtons::plain(QStringLiteral("Show a hint"), Theme::font(13, QFont::Medium), ScopeTheme::textDim,
                                       m_actionRow);
    m_showHint->setObjectName(QStringLiteral("showHint"));
    m_showHint->setFocusPolicy(Qt::NoFocus);
    // The card doesn't note the hint as shown; refresh() asks the controller's hinted() for that.
    connect(m_showHint, &QPushButton::clicked, this, [this] { m_missions.hint(); });
    actions->addWidget(m_showHint);
    actions->addStretch(1);
    m_continue = MissionButtons::primary(QStringLiteral("Continue"), m_actionRow, true);
    m_continue->setObjectName(QStringLiteral("continue"));
    m_continue->setFocusPolicy(Qt::NoFocus);
    // The acknowledgement doesn't advance the card. The next step appears once showStatus() brings
    // a status with a new index.
    connect(m_continue, &QPushButton::clicked, this, [this] { m_missions.sendAction(QStringLiteral("ack")); });
    actions->addWidget(m_continue);
    block->addWidget(m_actionRow);
    column->addWidget(m_stepBox);

    m_goalsBox = new QWidget(this);
    // Kept as a member because refreshGoals() adds rows to it later.
    m_goals = new QVBoxLayout(m_goalsBox);
    m_goals->setContentsMargins(0, 0, 0, 0);
    m_goals->setSpacing(6);
    column->addWidget(m_goalsBox);

    m_mistakes = new MChips({}, ScopeTheme::warning, this);
    m_mistakes->setObjectName(QStringLiteral("mistakes"));
    column->addWidget(m_mistakes);

    m_leave = MissionButtons::plain(QStringLiteral("Leave mission"), Theme::font(13), ScopeTheme::textMuted, this);
    m_leave->setObjectName(QStringLiteral("leaveMission"));
    m_leave->setFocusPolicy(Qt::NoFocus);
    // The callback may be empty, and calling an empty std::function throws.
    connect(m_leave, &QPushButton::clicked, this, [this] {
        if (m_onLeave)
            m_onLeave();
    });
    column->addWidget(m_leave, 0, Qt::AlignLeft);

    // Hints and the labels of mistakes live in the controller, not in the status, so a change
    // there needs a redraw without a new showStatus().
    connect(&m_missions, &MissionController::hintedChanged, this, &CoachCard::refresh);
    connect(&m_missions, &MissionController::catalogChanged, this, &CoachCard::refresh);
    // Settles what is visible before the card is first shown; mission and status are still
    // default-made here.
    refresh();
}

void CoachCard::showStatus(const Mission &mission, const MissionStatus &status)
{
    // Both are stored before the redraw, because the status's step index only has meaning against
    // the steps of its own mission.
    m_mission = mission;
    m_status = status;
    refresh();
}

void CoachCard::setCollapsed(bool collapsed)
{
    // Without this, setting the same state again would start the chevron's animation and redraw
    // the card for nothing.
    if (m_collapsed == collapsed)
        return;
    m_collapsed = collapsed;
    // The cast holds because the constructor puts nothing but a Chevron into m_chevron.
    static_cast<Chevron *>(m_chevron)->point(collapsed, true);
    refresh();
}

void CoachCard::refresh()
{
    m_kicker->setKickerText(QStringLiteral("Mission %1 · ").arg(m_mission.number) + m_mission.title);

    // Not clamped before the test: a remainder that is no number reads as short of time.
    const double remaining = m_status.timeLimitSec - m_status.elapsedSec;
    // The order of the arguments matters: std::max returns its first when the comparison fails, so
    // a NaN shows as zero time, as does an overrun (limit 600, elapsed 615).
    m_time->setText(minutesSecondsText(std::max(0.0, remaining)));
    // Exactly 120 seconds still has the normal colour, anything less the warning colour. A NaN
    // fails the comparison and gets the warning too.
    Theme::setTextColor(m_time, remaining >= 120 ? ScopeTheme::text : ScopeTheme::warning);

    const qint64 index = m_status.stepIndex;
    // With 5 steps, index 4 is the last one and 5 means finishing up. A negative index is treated
    // the same way, so at() below stays within the list.
    const bool inSteps = index >= 0 && index < m_mission.steps.size();
    m_stepBox->setVisible(!m_collapsed);
    m_finishing->setVisible(!inSteps);
    m_stepBlock->setVisible(inSteps);
    // Outside the steps the block keeps its old texts, which don't show because it is hidden.
    if (inSteps) {
        const Mission::Step &step = m_mission.steps.at(index);
        m_stepCounter->setText(QStringLiteral("Step %1 of %2").arg(index + 1).arg(m_mission.steps.size()));
        m_stepTitle->setText(step.title);
        m_stepText->setText(step.text);
        m_tryRow->setVisible(step.example.has_value());
        m_example->setText(Theme::plainTitle(step.example.value_or(QString())));
        // Hints are remembered by step index. A step with a hint shows either the button or the
        // text, never both, and a step without one shows neither.
        const bool hinted = m_missions.hinted().contains(index);
        m_hint->setVisible(step.hint && hinted);
        m_hint->setText(step.hint.value_or(QString()));
        m_showHint->setVisible(step.hint && !hinted);
        // Only a step that waits for an acknowledgement offers Continue. The row's test after this
        // uses isVisibleTo(), since isVisible() is false for everything inside a folded or not yet
        // shown card and would hide the row wrongly.
        m_continue->setVisible(step.until.isAck());
        // An action row with nothing in it takes no room.
        m_actionRow->setVisible(m_showHint->isVisibleTo(m_actionRow) || m_continue->isVisibleTo(m_actionRow));
    }

    // Goals are not tied to the fold state: a folded card still shows them, along with the title,
    // the time and the chevron.
    refreshGoals();

    QStringList chips;
    // Stands in while the controller has no catalogue, so the chips can still be built;
    // catalogChanged redraws them once there is one. It must live as long as the reference below.
    const MissionCatalog empty;
    const MissionCatalog &catalog = m_missions.catalog() ? *m_missions.catalog() : empty;
    // The map keeps its keys in order: the chips follow the keys, not their labels.
    for (auto it = m_status.mistakes.cbegin(); it != m_status.mistakes.cend(); ++it) {
        // A mistake listed with a count of zero gets no chip.
        if (it.value() >= 1)
            chips << catalog.labelFor(it.key()) + QStringLiteral(" × ") + QString::number(it.value());
    }
    m_mistakes->setItems(chips, ScopeTheme::warning);
    m_mistakes->setVisible(!m_collapsed && !chips.isEmpty());
    m_leave->setVisible(!m_collapsed);
    // Parts have appeared or gone, so whatever lays out the card must ask for its size again.
    updateGeometry();
}

CoachCard::GoalRow CoachCard::makeGoalRow()
{
    GoalRow row;
    // The box is the parent of everything in the row, so deleting it frees the whole row. GoalRow
    // itself only holds plain pointers.
    row.box = new QWidget(m_goalsBox);
    row.box->setObjectName(QStringLiteral("goal"));
    auto *column = new QVBoxLayout(row.box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    auto *line = new QHBoxLayout;
    row.label = Theme::label(QString(), Theme::font(13), ScopeTheme::text, row.box);
    row.label->setObjectName(QStringLiteral("goalLabel"));
    line->addWidget(row.label, 1);
    row.progress = Theme::label(QString(), Theme::mono(13), ScopeTheme::textDim, row.box);
    row.progress->setObjectName(QStringLiteral("goalProgress"));
    row.progress->setWordWrap(false);
    // Aligned to the top, the count stays beside the first line of a label that takes several.
    line->addWidget(row.progress, 0, Qt::AlignTop);
    column->addLayout(line);
    row.bar = new QProgressBar(row.box);
    row.bar->setObjectName(QStringLiteral("goalBar"));
    row.bar->setTextVisible(false);
    row.bar->setFixedHeight(4);
    column->addWidget(row.bar);
    return row;
}

void CoachCard::refreshGoals()
{
    // Rows and goals match by position: row i is refilled with goal i, whatever it showed before,
    // so a changed order needs no new widgets.
    const QList<MissionStatus::GoalProgress> &goals = m_status.goals;
    // Rows are kept while the number of goals stays, so a redraw never remakes them.
    while (m_goalRows.size() > goals.size())
        delete m_goalRows.takeLast().box;
    // At most one of the two loops runs. Surplus rows go from the end, and deleting a box also
    // takes it out of the layout; missing rows are added at the end.
    while (m_goalRows.size() < goals.size()) {
        m_goalRows.append(makeGoalRow());
        m_goals->addWidget(m_goalRows.last().box);
    }
    for (qsizetype i = 0; i < goals.size(); ++i) {
        const MissionStatus::GoalProgress &goal = goals.at(i);
        const GoalRow &row = m_goalRows.at(i);
        // Reaching the count is enough, and going past it still counts as done. A goal with a
        // count of 0 is done from the start.
        const bool done = goal.done >= goal.count;
        row.label->setText(goal.label);
        row.progress->setText(QStringLiteral("%1/%2").arg(goal.done).arg(goal.count));
        Theme::setTextColor(row.progress, done ? ScopeTheme::good : ScopeTheme::textDim);
        // The bar's range is an int; counts beyond it fill by the same share.
        const qint64 total = std::max<qint64>(goal.count, 1);
        // 7 of 5 fills the bar at 5 while the text still says "7/5". The total is at least 1
        // because a range of 0 to 0 would turn the bar into a busy indicator.
        const qint64 value = std::clamp<qint64>(goal.done, 0, total);
        // Totals up to a million are used as they are; larger ones are mapped onto a million
        // steps. 1,000,000 of 4,000,000 becomes 0.25 × 1,000,000 = 250,000. The division is done
        // in double, since whole numbers would give 0 until the goal is reached.
        constexpr qint64 scale = 1'000'000;
        row.bar->setRange(0, int(std::min(total, scale)));
        row.bar->setValue(total <= scale ? int(value) : int(double(value) / double(total) * scale));
        // Setting a style sheet makes Qt restyle the widget, and this runs on every refresh, so it
        // is set only when the colour changes.
        const QString sheet = barSheet(done ? ScopeTheme::good : ScopeTheme::accent);
        if (row.bar->styleSheet() != sheet)
            row.bar->setStyleSheet(sheet);
    }
    // Without goals the empty box would still take the column's spacing.
    m_goalsBox->setVisible(!goals.isEmpty());
}
