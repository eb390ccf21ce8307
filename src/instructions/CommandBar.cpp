#include "instructions/CommandBar.h"

#include "theme/CardPicture.h"
#include "theme/ScopeTheme.h"
#include "theme/Theme.h"
#include "engine/EngineSession.h"
#include "radar/ScopeInput.h"

#include <QEvent>
#include <QHideEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

CommandBar::CommandBar(EngineSession *session, ScopeInput *input, Selection selection, QWidget *parent)
    : QWidget(parent),
      m_session(session),
      m_input(input),
      m_selection(std::move(selection)),
      m_line(CommandLine::of(session, input))
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->setAlignment(Qt::AlignLeft | Qt::AlignBottom);

    m_errorLabel = Theme::label(QString(), Theme::font(14), ScopeTheme::danger, this);
    m_errorLabel->setObjectName(QStringLiteral("commandError"));
    m_errorLabel->setContentsMargins(12, 6, 12, 6);
    m_errorLabel->hide();
    column->addWidget(m_errorLabel);

    auto *row = new QWidget(this);
    row->setMaximumWidth(780);
    m_row = new QHBoxLayout(row);
    m_row->setContentsMargins(10, 10, 10, 10);
    m_row->setSpacing(10);
    column->addWidget(row);

    m_field = new QLineEdit(row);
    m_field->setObjectName(QStringLiteral("commandField"));
    m_field->setFont(Theme::mono(15));
    m_field->setFixedHeight(44);
    m_field->setMinimumWidth(320);
    // Its rounded box is copied from a picture before the field draws (see eventFilter): the
    // style sheet's fill and border, drawn afresh on every blink of the cursor, woke the raster
    // engine's worker threads.
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: %1; border: 1px solid transparent;"
                                          " border-radius: 10px; padding: 0 12px; selection-background-color: %2; }")
                               .arg(Theme::css(ScopeTheme::text), Theme::css(ScopeTheme::accentSoft)));
    QPalette palette = m_field->palette();
    palette.setColor(QPalette::PlaceholderText, ScopeTheme::textMuted);
    m_field->setPalette(palette);
    m_field->setText(input->typed());
    m_field->installEventFilter(this);
    m_row->addWidget(m_field, 1);

    // The player's edits go to the shared line and clear the error line; writes by others
    // (Escape, a mission's example, a line that was sent) only show.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString &text) {
        setError(std::nullopt);
        if (m_input)
            m_input->setTyped(text);
    });
    connect(input, &ScopeInput::typedChanged, this, [this] {
        if (m_input && m_field->text() != m_input->typed())
            m_field->setText(m_input->typed());
        // Emptied (Escape, a line sent from the dock): the message of the line that was there goes too.
        if (m_input && m_input->typed().isEmpty())
            setError(std::nullopt);
    });
    connect(input, &ScopeInput::focusTickChanged, this, &CommandBar::refresh);
    connect(m_field, &QLineEdit::returnPressed, this, &CommandBar::submit);
    connect(m_line, &CommandLine::errorShown, this, [this](const std::optional<QString> &error) {
        setError(error);
        // A failed line stays selected: what is typed next replaces it rather than joining it.
        if (error)
            m_field->selectAll();
    });

    for (auto changed : {&EngineSession::aircraftChanged, &EngineSession::mySectorIdsChanged,
                         &EngineSession::reliefUntilSecChanged, &EngineSession::worldTimeSecChanged,
                         &EngineSession::vfrTrafficChanged, &EngineSession::airportWxChanged})
        connect(session, changed, this, &CommandBar::refresh);
    refresh();
}

CommandBar::~CommandBar() = default;

std::optional<AircraftState> CommandBar::selected() const
{
    return m_session ? CommandLine::selectedAircraft(*m_session, m_selection) : std::nullopt;
}

QString CommandBar::prompt() const
{
    return m_session ? CommandLine::prompt(*m_session, selected()) : QString();
}

void CommandBar::submit()
{
    m_line->submit(m_selection);
    refresh();
}

void CommandBar::setError(const std::optional<QString> &error)
{
    if (m_error == error)
        return;
    m_error = error;
    m_errorLabel->setText(error.value_or(QString()));
    m_errorLabel->setVisible(error.has_value());
    emit errorChanged();
}

int CommandBar::errorRoom() const
{
    if (!m_errorLabel->isHidden())
        return 0;
    return m_errorLabel->sizeHint().height() + layout()->spacing();
}

void CommandBar::setTalkButton(QWidget *button)
{
    if (m_talkButton == button)
        return;
    delete m_talkButton;
    m_talkButton = button;
    if (button)
        m_row->insertWidget(0, button, 0, Qt::AlignVCenter);
}

QString CommandBar::fittedPrompt(const QString &prompt, const QFontMetricsF &metrics, qreal room)
{
    static const QString separator = QStringLiteral(" · ");
    QStringList hints = prompt.split(separator);
    // Whole hints are dropped from the end; the first one always stays (the field cuts it).
    while (hints.size() > 1 && metrics.horizontalAdvance(hints.join(separator)) > room)
        hints.removeLast();
    return hints.join(separator);
}

void CommandBar::showPrompt()
{
    const QString full = prompt();
    m_field->setToolTip(full);
    // Hidden, the field has no width of its own yet: the whole prompt until it is laid out.
    if (!m_field->isVisible()) {
        m_field->setPlaceholderText(full);
        return;
    }
    // The text area: the field less its 12-point padding, its 1-point border and the line
    // edit's own 2-point margin on each side.
    const qreal room = m_field->width() - 2 * (12 + 1 + 2);
    m_field->setPlaceholderText(fittedPrompt(full, QFontMetricsF(m_field->font()), room));
}

bool CommandBar::eventFilter(QObject *watched, QEvent *event)
{
    // The field's own width decides how much of the prompt it shows.
    if (watched == m_field && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        showPrompt();
    if (watched == m_field && event->type() == QEvent::Paint) {
        QPainter painter(m_field);
        const QColor border = m_field->hasFocus() ? QColor::fromRgbF(94 / 255.0f, 230 / 255.0f, 1.0f, 0.5f)
                                                  : ScopeTheme::lineStrong;
        CardPicture::draw(painter, QRectF(m_field->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9.5,
                          QColor::fromRgbF(0, 0, 0, 0.35f), QPen(border, 1));
    }
    return QWidget::eventFilter(watched, event);
}

void CommandBar::refresh()
{
    showPrompt();
    const auto id = m_selection.selectedId ? m_selection.selectedId() : std::nullopt;
    const QString identity =
        id.value_or(QString()) + QLatin1Char('|') + QString::number(m_input ? m_input->focusTick() : 0);
    if (m_focusIdentity != identity) {
        m_focusIdentity = identity;
        if (isVisible())
            m_field->setFocus(Qt::OtherFocusReason);
    }
}

void CommandBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_field->setFocus(Qt::OtherFocusReason);
}

void CommandBar::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // The error line leaves with the bar; a bar shown again starts without one.
    if (!event->spontaneous())
        setError(std::nullopt);
}
