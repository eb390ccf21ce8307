#include "missions/MissionDebrief.h"

#include "engine/MissionController.h"
#include "engine/Profile.h"
#include "lobby/FlowLayout.h"
#include "lobby/LobbyStyle.h"
#include "missions/MFact.h"
#include "missions/MKicker.h"
#include "missions/MissionButtons.h"
#include "missions/MissionStars.h"
#include "theme/Icons.h"
#include "theme/ScopeTheme.h"
#include "theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>

namespace {

const QString lowRatingPrompt = QStringLiteral("What was confusing or frustrating? (optional)");
const QString highRatingPrompt = QStringLiteral("What did you like? Anything to improve? (optional)");

} // namespace

MissionDebrief::MissionDebrief(MissionController &missions, MissionReports reports, QWidget *parent)
    : QScrollArea(parent)
    , m_missions(missions)
    , m_reports(std::move(reports))
{
    setObjectName(QStringLiteral("missionDebrief"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }") + LobbyStyle::scrollBarSheet());

    m_content = new QWidget;
    m_content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(14);

    m_kicker = new MKicker(QString(), m_content);
    m_kicker->setWordWrap(true);
    column->addWidget(m_kicker);
    m_verdict = Theme::label(QString(), Theme::font(30, QFont::DemiBold), ScopeTheme::text, m_content);
    m_verdict->setObjectName(QStringLiteral("verdict"));
    column->addWidget(m_verdict);
    m_stars = new MissionStars(0, 30, m_content);
    column->addWidget(m_stars);
    m_reason = Theme::label(QString(), Theme::font(16), ScopeTheme::textDim, m_content);
    m_reason->setObjectName(QStringLiteral("reason"));
    column->addWidget(m_reason);
    m_factsBox = new QWidget(m_content);
    auto *facts = new FlowLayout(8, m_factsBox);
    facts->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_factsBox);
    m_best = Theme::label(QString(), Theme::font(13), ScopeTheme::textMuted, m_content);
    m_best->setObjectName(QStringLiteral("best"));
    column->addWidget(m_best);

    m_logBox = new QWidget(m_content);
    m_logBox->setObjectName(QStringLiteral("log"));
    auto *logColumn = new QVBoxLayout(m_logBox);
    logColumn->setContentsMargins(0, 4, 0, 0);
    logColumn->setSpacing(14);
    logColumn->addWidget(new MKicker(QStringLiteral("What happened"), m_logBox));
    m_log = new QVBoxLayout;
    m_log->setSpacing(6);
    logColumn->addLayout(m_log);
    column->addWidget(m_logBox);

    m_thanks = Theme::label(QStringLiteral("Thanks! It's saved with your feedback."), Theme::font(14), ScopeTheme::good,
                            m_content);
    m_thanks->setObjectName(QStringLiteral("thanks"));
    column->addWidget(m_thanks);

    m_form = new QWidget(m_content);
    m_form->setObjectName(QStringLiteral("feedbackForm"));
    auto *form = new QVBoxLayout(m_form);
    form->setContentsMargins(0, 4, 0, 0);
    form->setSpacing(8);
    form->addWidget(Theme::label(QStringLiteral("How was that shift?"), Theme::font(14, QFont::Medium), ScopeTheme::text,
                                 m_form));
    auto *rateRow = new QHBoxLayout;
    rateRow->setSpacing(4);
    for (int value = 1; value <= 5; ++value) {
        auto *star = new QPushButton(m_form);
        star->setObjectName(QStringLiteral("rate%1").arg(value));
        star->setAccessibleName(QStringLiteral("%1 of 5").arg(value));
        star->setFlat(true);
        star->setCursor(Qt::PointingHandCursor);
        star->setIconSize(QSize(22, 22));
        star->setFixedSize(28, 28);
        star->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
        connect(star, &QPushButton::clicked, this, [this, value] { setRating(value); });
        rateRow->addWidget(star);
        m_rateButtons << star;
    }
    rateRow->addStretch(1);
    form->addLayout(rateRow);
    m_note = new QPlainTextEdit(m_form);
    m_note->setObjectName(QStringLiteral("note"));
    m_note->setFont(Theme::font(14));
    m_note->setTabChangesFocus(true);
    m_note->setStyleSheet(QStringLiteral("QPlainTextEdit { color: %1; background: %2; border: 1px solid %3;"
                                         " border-radius: 8px; padding: 6px; }")
                              .arg(Theme::css(ScopeTheme::text),
                                   Theme::css(QColor::fromRgbF(5 / 255.0f, 8 / 255.0f, 13 / 255.0f, 0.6f)),
                                   Theme::css(ScopeTheme::lineStrong)));
    // From two lines to four as the note grows, then it scrolls.
    const auto fitNote = [this] {
        const int lineHeight = QFontMetrics(m_note->font()).lineSpacing();
        int lines = 0;
        for (QTextBlock b = m_note->document()->begin(); b.isValid(); b = b.next())
            lines += b.layout() ? std::max(1, b.layout()->lineCount()) : 1;
        const int shown = std::clamp(lines, 2, 4);
        m_note->setFixedHeight(shown * lineHeight + 2 * 10 + 4);
    };
    connect(m_note, &QPlainTextEdit::textChanged, this, fitNote);
    fitNote();
    form->addWidget(m_note);
    m_send = MissionButtons::primary(QStringLiteral("Send"), m_form, true);
    m_send->setObjectName(QStringLiteral("send"));
    connect(m_send, &QPushButton::clicked, this, &MissionDebrief::sendFeedback);
    form->addWidget(m_send, 0, Qt::AlignLeft);
    m_problemLine = Theme::label(QString(), Theme::font(13), ScopeTheme::danger, m_form);
    m_problemLine->setObjectName(QStringLiteral("problem"));
    form->addWidget(m_problemLine);
    column->addWidget(m_form);

    // The ways on stay in sight under the scrolling part, however long the story above them.
    m_footer = new QWidget(this);
    m_footer->setObjectName(QStringLiteral("debriefButtons"));
    auto *buttons = new QHBoxLayout(m_footer);
    buttons->setContentsMargins(28, footerGap, 28, 28);
    m_freePlay = MissionButtons::ghost(QStringLiteral("Free play"), m_footer);
    m_freePlay->setObjectName(QStringLiteral("freePlay"));
    connect(m_freePlay, &QPushButton::clicked, this, &MissionDebrief::freePlay);
    m_retry = MissionButtons::primary(QString(), m_footer);
    m_retry->setObjectName(QStringLiteral("retry"));
    connect(m_retry, &QPushButton::clicked, this, &MissionDebrief::retry);
    buttons->addWidget(m_freePlay);
    buttons->addStretch(1);
    buttons->addWidget(m_retry);
    column->setContentsMargins(28, 28, 28, 0);
    setViewportMargins(0, 0, 0, footerHeight());

    setWidget(m_content);
    // The card's own fill shows through (setWidget turned the content's on).
    m_content->setAutoFillBackground(false);

    connect(&m_missions, &MissionController::ratedChanged, this, &MissionDebrief::refreshFeedback);
    connect(&m_missions, &MissionController::catalogChanged, this, &MissionDebrief::refresh);
    // The record of the attempt just finished is written after its status arrived.
    connect(&m_missions.profile(), &Profile::changed, this, &MissionDebrief::refreshBest);
    refresh();
}

QString MissionDebrief::reasonLine(const Mission &mission, const MissionStatus &status)
{
    QString line = status.reason;
    const qint64 stars = status.stars;
    if (status.state == MissionStatus::State::passed && stars >= 0 && stars <= 2 && stars < mission.nextStar.size()
        && !mission.nextStar.at(stars).isEmpty())
        line += QStringLiteral(" Next star: ") + mission.nextStar.at(stars);
    return line;
}

QString MissionDebrief::bestLine(qint64 attempts, qint64 passes, qint64 bestStars, std::optional<double> bestTimeSec)
{
    if (passes < 1)
        return {};
    QString line = QStringLiteral("Best: %1 star").arg(bestStars) + (bestStars == 1 ? QString() : QStringLiteral("s"));
    if (bestTimeSec)
        line += QStringLiteral(" · ") + minutesSecondsText(*bestTimeSec);
    line += QStringLiteral(" · %1 tr").arg(attempts) + (attempts == 1 ? QStringLiteral("y") : QStringLiteral("ies"));
    return line;
}

void MissionDebrief::showStatus(const Mission &mission, const MissionStatus &status)
{
    m_mission = mission;
    m_status = status;
    refresh();
}

void MissionDebrief::refresh()
{
    const bool passed = m_status.state == MissionStatus::State::passed;
    m_kicker->setKickerText(QStringLiteral("Mission %1 · ").arg(m_mission.number) + m_mission.title);
    m_verdict->setText(passed ? QStringLiteral("Mission passed") : QStringLiteral("Mission failed"));
    Theme::setTextColor(m_verdict, passed ? ScopeTheme::text : ScopeTheme::danger);
    m_stars->setVisible(passed);
    m_stars->setCount(m_status.stars);
    m_reason->setText(reasonLine(m_mission, m_status));
    m_reason->setVisible(!m_reason->text().isEmpty());

    QStringList facts{minutesSecondsText(m_status.elapsedSec) + QStringLiteral(" worked")};
    for (const MissionStatus::GoalProgress &goal : m_status.goals)
        facts << QStringLiteral("%1/%2 ").arg(goal.done).arg(goal.count) + goal.kind;
    facts << QStringLiteral("%1 hint").arg(m_status.hintsUsed) + (m_status.hintsUsed == 1 ? QString() : QStringLiteral("s"));
    QLayout *factLayout = m_factsBox->layout();
    Theme::clearLayout(factLayout);
    for (const QString &fact : facts) {
        auto *f = new MFact(fact, m_factsBox);
        f->setObjectName(QStringLiteral("fact"));
        factLayout->addWidget(f);
    }

    Theme::clearLayout(m_log);
    const MissionCatalog empty;
    const MissionCatalog &catalog = m_missions.catalog() ? *m_missions.catalog() : empty;
    for (const MissionStatus::LogEntry &entry : m_status.log) {
        auto *holder = new QWidget(m_logBox);
        auto *box = new QVBoxLayout(holder);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(2);
        QLabel *kind = Theme::label(catalog.labelFor(entry.kind), Theme::font(13, QFont::DemiBold), ScopeTheme::warning,
                                    holder);
        kind->setObjectName(QStringLiteral("logKind"));
        box->addWidget(kind);
        QLabel *text = Theme::label(entry.text, Theme::font(14), ScopeTheme::textDim, holder);
        text->setObjectName(QStringLiteral("logText"));
        box->addWidget(text);
        m_log->addWidget(holder);
    }
    m_logBox->setVisible(!m_status.log.isEmpty());

    m_retry->setText(passed ? QStringLiteral("Fly it again") : QStringLiteral("Try again"));
    refreshBest();
    refreshFeedback();
}

void MissionDebrief::refreshBest()
{
    const Profile::MissionRecord record = m_missions.profile().missionRecord(m_mission.id);
    m_best->setText(bestLine(record.attempts, record.passes, record.bestStars, record.bestTimeSec));
    m_best->setVisible(!m_best->text().isEmpty());
    updateGeometry();
}

void MissionDebrief::setRating(int rating)
{
    m_rating = std::clamp(rating, 0, 5);
    refreshFeedback();
}

QString MissionDebrief::note() const
{
    return m_note->toPlainText();
}

void MissionDebrief::refreshFeedback()
{
    const bool rated = m_missions.rated();
    m_thanks->setVisible(rated);
    m_form->setVisible(!rated);
    for (int i = 0; i < m_rateButtons.size(); ++i) {
        const bool lit = m_rating >= i + 1;
        m_rateButtons.at(i)->setIcon(Icons::icon(lit ? QStringLiteral("star.fill") : QStringLiteral("star"),
                                                 lit ? ScopeTheme::warning : ScopeTheme::textMuted, 22));
    }
    const bool chosen = m_rating >= 1;
    m_note->setVisible(chosen);
    m_note->setPlaceholderText(m_rating >= 4 ? highRatingPrompt : lowRatingPrompt);
    m_send->setVisible(chosen);
    m_problemLine->setVisible(chosen && m_problem.has_value());
    m_problemLine->setText(m_problem.value_or(QString()));
    updateGeometry();
}

void MissionDebrief::sendFeedback()
{
    if (m_rating < 1 || m_missions.rated())
        return;
    const bool saved = m_reports.save && m_reports.save(MissionReports::Kind::debrief, m_rating, note(), {});
    if (saved) {
        // Only a report on disk counts as filed; a failed one may be sent again.
        m_problem.reset();
        m_missions.setRated(true);
    } else {
        m_problem = m_reports.problem ? m_reports.problem() : std::nullopt;
        if (!m_problem)
            m_problem = QStringLiteral("The report couldn't be saved.");
    }
    refreshFeedback();
}

void MissionDebrief::freePlay()
{
    sendFeedback();
    m_missions.quit();
}

void MissionDebrief::retry()
{
    sendFeedback();
    if (const std::optional<QString> id = m_missions.activeId())
        m_missions.start(*id);
}

int MissionDebrief::footerHeight() const
{
    return m_footer->sizeHint().height();
}

int MissionDebrief::heightForWidth(int width) const
{
    return std::min(maxHeight, m_content->layout()->totalHeightForWidth(width) + footerHeight());
}

void MissionDebrief::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    const int h = footerHeight();
    m_footer->setGeometry(0, height() - h, width(), h);
}

QSize MissionDebrief::sizeHint() const
{
    return QSize(620, heightForWidth(620));
}
