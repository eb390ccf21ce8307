#include "missions/MissionOverlay.h"

#include "engine/AppSettings.h"
#include "engine/EngineSession.h"
#include "missions/CoachCard.h"
#include "missions/MissionBriefing.h"
#include "missions/MissionDebrief.h"
#include "missions/MissionSettingUp.h"
#include "radar/KeyMonitor.h"
#include "theme/ScopeTheme.h"
#include "theme/Theme.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The card behind the dimmed states' content: solid dark blue-grey, radius 18, a faint outline.
class CardFrame : public QWidget
{
public:
    CardFrame(QWidget *content, QWidget *parent) : QWidget(parent), m_content(content)
    {
        setObjectName(QStringLiteral("missionCard"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
    }
    QWidget *content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
        p.fillPath(shape, ScopeTheme::panelSolid);
        p.strokePath(shape, QPen(ScopeTheme::lineStrong, 1));
    }

private:
    QWidget *m_content;
};

int heightFor(QWidget *widget, int width)
{
    return widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
}

} // namespace

const QStringList &MissionOverlay::leaveReasons()
{
    static const QStringList reasons{
        QStringLiteral("It got too busy"),
        QStringLiteral("I didn't know what to do next"),
        QStringLiteral("Something broke"),
        QStringLiteral("The controls were confusing"),
        QStringLiteral("Just out of time"),
        QStringLiteral("Not what I expected"),
    };
    return reasons;
}

MissionOverlay::MissionOverlay(EngineSession &session, MissionReports reports, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_missions(session.missions())
    , m_reports(std::move(reports))
{
    setObjectName(QStringLiteral("missionOverlay"));
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::StrongFocus);
    hide();
    if (parent)
        parent->installEventFilter(this);
    // While the card is dimmed nothing beneath may take the focus (a new screen swapped in).
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (m_dimmed && isVisible() && now && now != this && now->window() == window() && !isAncestorOf(now))
            setFocus(Qt::OtherFocusReason);
    });
    for (auto changed : {&MissionController::activeIdChanged, &MissionController::statusChanged,
                         &MissionController::startingChanged, &MissionController::catalogChanged})
        connect(&m_missions, changed, this, &MissionOverlay::sync);
    sync();
}

void MissionOverlay::sync()
{
    const std::optional<Mission> mission = m_missions.activeMission();
    const State state = mission ? m_missions.state() : State::idle;
    if (state != State::running)
        closeLeaveDialog();
    if (state == State::idle) {
        if (m_card) {
            m_card->hide();
            m_card->deleteLater();
        }
        m_card = nullptr;
        m_content = nullptr;
        m_shown = State::idle;
        m_dimmed = false;
        KeyMonitor::markOwnKeys(this, false);
        if (hasFocus() || isAncestorOf(QApplication::focusWidget()))
            clearFocus();
        hide();
        return;
    }
    if (state != m_shown || !m_card || property("missionId").toString() != mission->id) {
        makeCard(state, *mission);
    } else if (const std::optional<MissionStatus> &status = m_missions.status()) {
        if (auto *coach = qobject_cast<CoachCard *>(m_content.data()))
            coach->showStatus(*mission, *status);
        else if (auto *debrief = qobject_cast<MissionDebrief *>(m_content.data()))
            debrief->showStatus(*mission, *status);
    }
    show();
    raise();
    place();
}

void MissionOverlay::makeCard(State state, const Mission &mission)
{
    if (m_card) {
        m_card->hide();
        m_card->deleteLater();
    }
    setProperty("missionId", mission.id);
    m_shown = state;
    m_dimmed = state != State::running;
    const std::optional<MissionStatus> &status = m_missions.status();

    QWidget *content = nullptr;
    switch (state) {
    case State::settingUp:
        content = new MissionSettingUp(mission, [this] { m_missions.quit(); });
        break;
    case State::briefing:
        content = new MissionBriefing(mission, [this] { m_missions.sendAction(QStringLiteral("begin")); },
                                      [this] { m_missions.quit(); });
        break;
    case State::running: {
        auto *coach = new CoachCard(m_missions, m_session.appSettings().coachExpanded(), [this] { confirmLeave(); });
        coach->showStatus(mission, *status);
        content = coach;
        break;
    }
    case State::passed:
    case State::failed: {
        auto *debrief = new MissionDebrief(m_missions, m_reports);
        debrief->showStatus(mission, *status);
        content = debrief;
        break;
    }
    case State::idle:
        return;
    }
    m_content = content;
    if (m_dimmed) {
        m_card = new CardFrame(content, this);
    } else {
        content->setParent(this);
        m_card = content;
    }
    m_card->installEventFilter(this);
    content->installEventFilter(this);

    // Keys: the dimmed card's; the radar's beside the coach card, which a click on it leaves
    // where they are (a click takes the focus to the nearest parent that accepts one).
    setFocusPolicy(m_dimmed ? Qt::StrongFocus : Qt::NoFocus);
    KeyMonitor::markOwnKeys(this, m_dimmed);
    if (m_dimmed) {
        setFocus(Qt::OtherFocusReason);
    } else if (hasFocus() || isAncestorOf(QApplication::focusWidget())) {
        clearFocus();
    }
    update();

    auto *fade = new QGraphicsOpacityEffect(m_card);
    fade->setOpacity(0);
    m_card->setGraphicsEffect(fade);
    auto *animation = new QPropertyAnimation(fade, "opacity", m_card);
    animation->setDuration(200);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    QWidget *card = m_card;
    connect(animation, &QPropertyAnimation::finished, card, [card] { card->setGraphicsEffect(nullptr); });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    m_card->show();
}

void MissionOverlay::place()
{
    QWidget *host = parentWidget();
    if (!host || !m_card || !m_content)
        return;
    const QRect area = host->rect();
    if (!m_dimmed) {
        const int width = CoachCard::cardWidth;
        const int height = heightFor(m_card, width);
        setGeometry(area.width() - coachTrailing - width, coachTop, width, height);
        m_card->setGeometry(0, 0, width, height);
        return;
    }
    setGeometry(area);
    const int room = std::max(0, area.width() - 2 * frameMargin);
    const int width = std::min({cardMaxWidth, room, std::max(m_content->sizeHint().width(), 1)});
    const int height = std::min(heightFor(m_card, width), std::max(0, area.height() - 2 * frameMargin));
    m_card->setGeometry((area.width() - width) / 2, (area.height() - height) / 2, width, height);
}

bool MissionOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == parentWidget() && event->type() == QEvent::Resize)
        || ((watched == m_card || watched == m_content) && event->type() == QEvent::LayoutRequest)) {
        if (m_shown != State::idle)
            place();
    }
    return QWidget::eventFilter(watched, event);
}

void MissionOverlay::paintEvent(QPaintEvent *)
{
    if (!m_dimmed)
        return;
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.55f));
}

QPushButton *MissionOverlay::defaultButton() const
{
    if (auto *briefing = qobject_cast<MissionBriefing *>(m_content.data()))
        return briefing->defaultButton();
    if (auto *debrief = qobject_cast<MissionDebrief *>(m_content.data()))
        return debrief->defaultButton();
    return nullptr;
}

void MissionOverlay::keyPressEvent(QKeyEvent *event)
{
    if (!m_dimmed) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Whatever the card's controls leave is the card's too: nothing passes to the screen beneath.
    event->accept();
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        if (QPushButton *button = defaultButton(); button && button->isVisible() && button->isEnabled())
            button->click();
    } else if (event->key() == Qt::Key_Escape && !event->isAutoRepeat()) {
        dismiss();
    }
}

void MissionOverlay::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    // A click on the dimmed backdrop, beside the card.
    if (m_dimmed && event->button() == Qt::LeftButton && m_card && !m_card->geometry().contains(event->position().toPoint()))
        dismiss();
}

void MissionOverlay::dismiss()
{
    // The debrief is done with: on to free play (a chosen rating filed first). Setting up is
    // cancelled. The briefing stays until the player picks one of its two ways on.
    if (auto *debrief = qobject_cast<MissionDebrief *>(m_content.data()))
        debrief->freePlay();
    else if (m_shown == State::settingUp)
        m_missions.quit();
}

bool MissionOverlay::focusNextPrevChild(bool next)
{
    if (!m_dimmed || !m_card)
        return QWidget::focusNextPrevChild(next);
    // Tab goes round the card's own controls, never out to the screen beneath.
    QList<QWidget *> chain;
    for (QWidget *w : m_card->findChildren<QWidget *>()) {
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
            chain << w;
    }
    if (chain.isEmpty()) {
        setFocus(Qt::TabFocusReason);
        return true;
    }
    const qsizetype at = chain.indexOf(QApplication::focusWidget());
    const qsizetype n = chain.size();
    const qsizetype to = at < 0 ? (next ? 0 : n - 1) : (at + (next ? 1 : n - 1)) % n;
    chain.at(to)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void MissionOverlay::confirmLeave()
{
    const std::optional<Mission> mission = m_missions.activeMission();
    if (m_leave || !mission || m_shown != State::running)
        return;
    auto *box = new QMessageBox(window());
    box->setObjectName(QStringLiteral("leaveDialog"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QStringLiteral("Leave mission"));
    box->setIcon(QMessageBox::NoIcon);
    // The title is the engine's: shown as written, never as markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(QStringLiteral("Leave ") + mission->title + QStringLiteral("? Why?"));
    box->setInformativeText(QStringLiteral("It ends here, unscored, and you go back to free play."));
    for (const QString &reason : leaveReasons()) {
        QPushButton *button = box->addButton(Theme::plainTitle(reason), QMessageBox::ActionRole);
        button->setProperty("reason", reason);
    }
    QPushButton *justLeave = box->addButton(QStringLiteral("Just leave"), QMessageBox::DestructiveRole);
    justLeave->setObjectName(QStringLiteral("justLeave"));
    QPushButton *keep = box->addButton(QStringLiteral("Keep flying"), QMessageBox::RejectRole);
    keep->setObjectName(QStringLiteral("keepFlying"));
    // Return and Escape keep flying; leaving always takes a deliberate choice.
    box->setDefaultButton(keep);
    box->setEscapeButton(keep);
    // Eight answers, some long: one under the other rather than squeezed into a row.
    if (auto *buttons = box->findChild<QDialogButtonBox *>())
        buttons->setOrientation(Qt::Vertical);
    Theme::dressDialog(box);
    connect(box, &QMessageBox::buttonClicked, this, [this, box, justLeave](QAbstractButton *button) {
        if (m_leave != box)
            return;
        m_leave = nullptr;
        const QVariant reason = button->property("reason");
        if (button == justLeave)
            m_missions.quit();
        else if (reason.isValid())
            leaveWithReason(reason.toString());
    });
    m_leave = box;
    box->open();
}

void MissionOverlay::closeLeaveDialog()
{
    // The mission stopped running under the dialog: its answer no longer means anything.
    if (QMessageBox *box = m_leave) {
        m_leave = nullptr;
        disconnect(box, nullptr, this, nullptr);
        box->reject();
    }
}

void MissionOverlay::leaveWithReason(const QString &reason)
{
    if (m_reports.save)
        m_reports.save(MissionReports::Kind::leaving, std::nullopt, QString(), {reason});
    m_missions.quit();
}
