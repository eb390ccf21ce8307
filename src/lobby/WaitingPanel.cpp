/*
 * Keeps an icon, a bar and a text line in step with the engine session. The constructor and both
 * session signals lead to refresh(), which reads the phase afresh and sets all three widgets from
 * it, so no earlier phase has to be remembered. The wording comes from text(), which depends on
 * the phase alone and needs no panel.
 */
#include "lobby/WaitingPanel.h"

#include "theme/ScopeTheme.h"
#include "theme/Theme.h"
#include "lobby/LobbyStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

QString WaitingPanel::text(const EngineSession::Phase &phase)
{
    using Kind = EngineSession::Phase::Kind;
    // A warming phase whose total is still 0 fails this test and falls through to "Opening the
    // positions…", so "0 of 0 minutes" never shows.
    if (phase.is(Kind::warming) && phase.total > 0)
        return QStringLiteral("Filling the sky with traffic — %1 of %2 minutes. Positions open when it's full.")
            .arg(phase.done)
            .arg(phase.total);
    if (phase.is(Kind::failed))
        return phase.message;
    return phase.is(Kind::startingEngine) ? QStringLiteral("Starting the engine…") : QStringLiteral("Opening the positions…");
}

WaitingPanel::WaitingPanel(EngineSession &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
{
    auto *column = new QVBoxLayout(this);
    column->setSpacing(16);
    column->addStretch(1);
    m_icon = Theme::label(QStringLiteral("⚠"), Theme::systemFont(26), ScopeTheme::danger, this);
    m_icon->setAlignment(Qt::AlignCenter);
    column->addWidget(m_icon, 0, Qt::AlignHCenter);
    m_bar = new QProgressBar(this);
    m_bar->setTextVisible(false);
    m_bar->setFixedSize(320, 4);
    m_bar->setStyleSheet(LobbyStyle::progressSheet());
    column->addWidget(m_bar, 0, Qt::AlignHCenter);
    m_text = Theme::label({}, Theme::systemFont(15), Theme::textDim, this);
    m_text->setObjectName(QStringLiteral("waitingText"));
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setMaximumWidth(520);
    // Centred by stretches, not by the layout's alignment: an aligned word-wrapped label gets
    // only its guessed width and a height for that, and longer texts were cut off.
    auto *textRow = new QHBoxLayout;
    textRow->setContentsMargins(0, 0, 0, 0);
    textRow->addStretch(1);
    textRow->addWidget(m_text, 100);
    textRow->addStretch(1);
    column->addLayout(textRow);
    column->addStretch(1);
    connect(&m_session, &EngineSession::phaseChanged, this, &WaitingPanel::refresh);
    connect(&m_session, &EngineSession::lastFailureChanged, this, &WaitingPanel::refresh);
    // The signals only report later changes, so the phase the session is already in has to be
    // drawn here.
    refresh();
}

void WaitingPanel::refresh()
{
    using Kind = EngineSession::Phase::Kind;
    const EngineSession::Phase phase = m_session.phase();
    const bool failed = phase.is(Kind::failed);
    // The same test as in text(), so the bar and the wording switch to real progress together.
    const bool determinate = phase.is(Kind::warming) && phase.total > 0;
    m_icon->setVisible(failed);
    m_bar->setVisible(!failed);
    if (determinate) {
        // QProgressBar counts in int and ignores a value outside its range. The total is therefore
        // capped and the value held within it: 12 of 10 minutes fills the bar at 10.
        const qint64 total = std::min<qint64>(phase.total, std::numeric_limits<int>::max());
        m_bar->setRange(0, int(total));
        m_bar->setValue(int(std::clamp<qint64>(phase.done, 0, total)));
    } else {
        // A range of 0 to 0 turns a QProgressBar into a busy indicator without a percentage.
        m_bar->setRange(0, 0);
    }
    // After a failed try the player hears why at once, not only once the tries run out.
    const std::optional<QString> note = m_session.retryNote();
    m_text->setText(note ? text(phase) + QLatin1Char('\n') + *note : text(phase));
}
