/*
 * Builds a card of labels, a progress bar, buttons and an account row once, then keeps it current
 * by reading the session again at each change. The constructor makes the child widgets, ties the
 * session's signals to refresh() and calls it once itself. refresh() takes the phase and endpoint,
 * turns them into words and a colour through static functions that hold no state, and decides
 * which children show. The card keeps no copy of the engine's state, so the session stays the one
 * source. Clicks go the other way: to the session for a new start, or to the replaceable openFile
 * hook for the log.
 */
#include "lobby/EngineCard.h"

#include "theme/ScopeTheme.h"
#include "theme/Theme.h"
#include "engine/AppPaths.h"
#include "engine/SettingsStore.h"
#include "protocol/ShownText.h"
#include "lobby/AccountRow.h"
#include "lobby/LobbyStyle.h"

#include <QDesktopServices>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace {

// The local engine's log, from the session's engine manager once it has one.
template<typename Session>
QString engineLog(const Session &session)
{
    // The check needs a template: the branch not chosen is dropped for the given Session type,
    // while in a plain function a call to a missing localServer() would not compile. Without that
    // call the path is engine.log in the support directory.
    if constexpr (requires { session.localServer().logPath(); })
        return session.localServer().logPath();
    else
        return AppPaths::supportDir() + QStringLiteral("/engine.log");
}

class Dot : public QWidget
{
public:
    using QWidget::QWidget;
    // Starts as an invalid colour, which differs from a real status colour, so the first refresh()
    // stores one. Setting it paints nothing by itself; the caller must follow with update().
    QColor color;
    QSize sizeHint() const override { return {8, 8}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        // Centres the 8 pixel circle in whatever size the widget has: at 8 by 16 it moves 0 across
        // and 4 down.
        painter.drawEllipse(QRectF(0, 0, 8, 8).translated((width() - 8) / 2.0, (height() - 8) / 2.0));
    }
};

} // namespace

QString EngineCard::title(EngineEndpoint endpoint, const std::optional<QUrl> &engineAt)
{
    // Online is decided first, so an address passed along with it has no effect on the title.
    if (endpoint == EngineEndpoint::online)
        return QStringLiteral("Online");
    if (!engineAt)
        return QStringLiteral("Engine on this computer");
    // Host and port alone: never the key or a password the address may carry.
    const int port = engineAt->port();
    // QUrl gives an IPv6 host without brackets, so they are put back to keep its colons apart from
    // the port's: host ::1 with port 8080 becomes [::1]:8080.
    const QString host = engineAt->host().contains(QLatin1Char(':')) ? QLatin1Char('[') + engineAt->host() + QLatin1Char(']')
                                                                     : engineAt->host();
    // port() is -1 when the address names none, and then the host stands alone.
    return QStringLiteral("Engine at ") + ShownText::cut(port > 0 ? host + QLatin1Char(':') + QString::number(port) : host);
}

QString EngineCard::statusText(const EngineSession::Phase &phase, EngineEndpoint endpoint, qsizetype aircraft,
                               const QString &clock)
{
    using Kind = EngineSession::Phase::Kind;
    // Without a default case the compiler can warn when a new kind is not handled here; the empty
    // string after the switch covers a value outside the enum.
    switch (phase.kind) {
    case Kind::warming:
        return QStringLiteral("Filling the sky · %1 of %2 min").arg(phase.done).arg(phase.total);
    case Kind::failed:
        // The phase's own message is shown unchanged, so an empty one leaves the line blank.
        return phase.message;
    case Kind::idle:
        return QStringLiteral("Starting");
    case Kind::startingEngine:
        return QStringLiteral("Starting the engine");
    case Kind::connecting:
        return endpoint == EngineEndpoint::online ? QStringLiteral("Connecting to the live world")
                                                  : QStringLiteral("Filling the sky");
    case Kind::live:
        return QStringLiteral("Live · %1 aircraft · %2 PT").arg(aircraft).arg(clock);
    }
    return {};
}

QColor EngineCard::statusColor(const EngineSession::Phase &phase)
{
    using Kind = EngineSession::Phase::Kind;
    // Only failure and live have colours of their own; idle, starting, connecting and warming
    // share the accent.
    if (phase.is(Kind::failed))
        return ScopeTheme::danger;
    if (phase.is(Kind::live))
        return Theme::good;
    return Theme::accent;
}

QString EngineCard::logPath(const EngineSession &session)
{
    return engineLog(session);
}

EngineCard::EngineCard(EngineSession &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
{
    // Set before any click can arrive. fromLocalFile() escapes the path properly, so a space or #
    // in it does not break the URL.
    openFile = [](const QString &path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);
    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    const QFont titleFont = Theme::systemFont(13, QFont::DemiBold);
    auto *dot = new Dot(this);
    // As tall as one title line and held at the top, so a title that wraps in a narrow
    // sidebar keeps the dot beside its first line.
    dot->setFixedSize(8, QFontMetrics(titleFont).height());
    m_dot = dot;
    m_title = Theme::label({}, titleFont, Theme::text, this);
    m_title->setObjectName(QStringLiteral("engineTitle"));
    head->addWidget(m_dot, 0, Qt::AlignTop);
    head->addWidget(m_title, 1, Qt::AlignTop);
    column->addLayout(head);

    m_status = Theme::label({}, Theme::systemMono(12), Theme::textDim, this);
    m_status->setObjectName(QStringLiteral("engineStatus"));
    column->addWidget(m_status);

    m_note = Theme::label({}, Theme::systemMono(12), ScopeTheme::warning, this);
    m_note->setObjectName(QStringLiteral("engineNote"));
    column->addWidget(m_note);

    m_progress = new QProgressBar(this);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(4);
    m_progress->setStyleSheet(LobbyStyle::progressSheet());
    column->addWidget(m_progress);

    m_log = new QPushButton(QStringLiteral("Show the engine's log"), this);
    m_log->setObjectName(QStringLiteral("engineLogButton"));
    m_log->setFlat(true);
    m_log->setCursor(Qt::PointingHandCursor);
    m_log->setFont(Theme::systemFont(12, QFont::Medium));
    m_log->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 0; text-align: left; }")
                             .arg(Theme::css(Theme::accent)));
    connect(m_log, &QPushButton::clicked, this, &EngineCard::revealLog);
    column->addWidget(m_log, 0, Qt::AlignLeft);

    m_again = new QPushButton(this);
    m_again->setObjectName(QStringLiteral("engineAgainButton"));
    m_again->setFlat(true);
    m_again->setCursor(Qt::PointingHandCursor);
    m_again->setFont(Theme::systemFont(12, QFont::Medium));
    // Copies the log button's sheet, so m_log has to be built before this.
    m_again->setStyleSheet(m_log->styleSheet());
    connect(m_again, &QPushButton::clicked, this, [this] { m_session.startAgain(); });
    column->addWidget(m_again, 0, Qt::AlignLeft);

    m_account = new AccountRow(m_session.account(), this);
    column->addWidget(m_account);

    // All of these signals lead to the same full refresh, so the order in which they arrive does
    // not matter.
    connect(&m_session, &EngineSession::phaseChanged, this, &EngineCard::refresh);
    connect(&m_session, &EngineSession::endpointChanged, this, &EngineCard::refresh);
    connect(&m_session, &EngineSession::aircraftChanged, this, &EngineCard::refresh);
    connect(&m_session, &EngineSession::worldTimeSecChanged, this, &EngineCard::refresh);
    connect(&m_session, &EngineSession::helloChanged, this, &EngineCard::refresh);
    connect(&m_session, &EngineSession::engineDownChanged, this, &EngineCard::refresh);
    connect(&m_session, &EngineSession::lastFailureChanged, this, &EngineCard::refresh);
    connect(&m_session, &EngineSession::macRetriesChanged, this, &EngineCard::refresh);
    // Signals report only later changes, so this call fills in the first texts and visibilities.
    // It must stay last, because refresh() uses the child widgets without null checks.
    refresh();
}

void EngineCard::revealLog()
{
    // The path is looked up at the click, not stored earlier. An empty hook makes the click do
    // nothing.
    if (openFile)
        openFile(logPath(m_session));
}

void EngineCard::refresh()
{
    const EngineSession::Phase phase = m_session.phase();
    const EngineEndpoint endpoint = m_session.endpoint();
    // Each snapshot comes here: only what changed is painted again.
    auto *dot = static_cast<Dot *>(m_dot);
    // The cast holds because the constructor puts nothing but a Dot in m_dot.
    if (const QColor color = statusColor(phase); color != dot->color) {
        dot->color = color;
        dot->update();
    }
    m_title->setText(title(endpoint, EngineEndpoint::overrideURL(m_session.store().stringValue(QStringLiteral("engineURL")))));
    m_status->setText(statusText(phase, endpoint, m_session.aircraft().size(), m_session.simClockText()));
    // A total of 0 hides the bar, since QProgressBar shows a range of 0 to 0 as a busy indicator.
    const bool warming = phase.is(EngineSession::Phase::Kind::warming) && phase.total > 0;
    m_progress->setVisible(warming);
    if (warming) {
        // The bar counts in minutes; both ends kept within int.
        const qint64 total = std::min<qint64>(phase.total, std::numeric_limits<int>::max());
        // Range before value: QProgressBar ignores a value outside its current range, so when the
        // total grows from 5 to 10, a value of 8 set first would be lost. A done of 12 with a
        // total of 10 is held at 10.
        m_progress->setRange(0, int(total));
        m_progress->setValue(int(std::clamp<qint64>(phase.done, 0, total)));
    }
    const std::optional<QString> note = m_session.retryNote();
    m_note->setText(note.value_or(QString()));
    // Visibility follows whether a note exists, not its text, and a hidden label takes no room in
    // the column.
    m_note->setVisible(note.has_value());
    // A log exists only where this computer runs the engine process.
    m_log->setVisible(m_session.runsLocalEngine() && phase.is(EngineSession::Phase::Kind::failed));
    // An engine on this device never gets the button here, even when the session reports it down.
    const bool down = m_session.engineDown().has_value() && endpoint != EngineEndpoint::onDevice;
    m_again->setText(m_session.startAgainText());
    m_again->setVisible(down);
    m_account->setVisible(endpoint == EngineEndpoint::online);
}

void EngineCard::paintEvent(QPaintEvent *)
{
    // A parent paints before its children, so the rounded background lies beneath the labels and
    // buttons.
    QPainter painter(this);
    LobbyStyle::roundedRect(painter, QRectF(rect()), 10, Theme::card, Theme::line);
}
