/*
 * Builds the feedback dialog as a stack of two pages, an entry form and a thank-you page, and
 * moves from the first to the second once the desk has returned a report. The form's text, the
 * chosen kind and the context fixed at construction go to FeedbackDesk::save() together. The
 * returned report in m_saved is the state the rest hangs on: while it is empty the form can save,
 * and once it is set saving is blocked and the mail and folder buttons work from it. Signals from
 * the desk keep the problem line and the report count current.
 */
#include "app/FeedbackSheet.h"

#include "app/DesktopActions.h"
#include "missions/MissionButtons.h"
#include "theme/ScopeTheme.h"
#include "theme/Theme.h"

#include <QAbstractTextDocumentLayout>
#include <QButtonGroup>
#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

using Kind = FeedbackDesk::Kind;

// The segments appear in this order, and the first and last entries get the rounded outer corners.
const QList<Kind> kFormKinds{Kind::Bug, Kind::Idea, Kind::Love};

// Draws at twice the logical size so the icon stays sharp on high-density screens: size 20 gives a
// 40 by 40 pixel image. The ratio is set before the painter opens, so all coordinates below are in
// logical units.
QPixmap checkmarkCircle(int size, const QColor &color)
{
    const qreal ratio = 2.0;
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(0, 0, size, size));
    QPainterPath tick;
    // Fractions of the size keep the tick's shape at any scale. At size 20 it runs from (5.6,
    // 10.4) down to (8.8, 13.6) and up to (14.6, 7.2).
    tick.moveTo(size * 0.28, size * 0.52);
    tick.lineTo(size * 0.44, size * 0.68);
    tick.lineTo(size * 0.73, size * 0.36);
    // The tick is stroked in the dialog's background colour, so it looks cut out of the disc.
    p.setPen(QPen(ScopeTheme::background, size * 0.11, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(tick);
    return pixmap;
}

} // namespace

FeedbackSheet::FeedbackSheet(FeedbackDesk &desk, FeedbackDesk::Context context, QWidget *parent)
    : QDialog(parent)
    , openUrl(DesktopActions::openUrl)
    , showInFolder(DesktopActions::showInFolder)
    , m_desk(desk)
    , m_context(std::move(context))
{
    setWindowTitle(QStringLiteral("Feedback"));
    setWindowModality(Qt::WindowModal);
    setMinimumWidth(520);
    setMaximumWidth(620);
    Theme::dressDialog(this);
    // Starts from the palette as it is after dressDialog(), so roles not set here keep their
    // values.
    QPalette p = palette();
    p.setColor(QPalette::Window, ScopeTheme::background);
    p.setColor(QPalette::WindowText, ScopeTheme::text);
    p.setColor(QPalette::Text, ScopeTheme::text);
    p.setColor(QPalette::PlaceholderText, ScopeTheme::textMuted);
    setPalette(p);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 28, 28, 28);
    layout->setSpacing(16);

    auto *header = new QHBoxLayout;
    header->addWidget(Theme::label(QStringLiteral("Feedback"), Theme::font(24, QFont::DemiBold), ScopeTheme::text, this));
    header->addStretch();
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("close"));
    close->setFlat(true);
    // Push buttons in a QDialog are auto-default unless told otherwise. Turning that off keeps
    // Return from closing the sheet when this button has the focus.
    close->setAutoDefault(false);
    close->setCursor(Qt::PointingHandCursor);
    close->setFont(Theme::font(13));
    close->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 4px; }")
                             .arg(Theme::css(ScopeTheme::textDim)));
    connect(close, &QPushButton::clicked, this, &QDialog::reject); // Escape does the same
    header->addWidget(close);
    layout->addLayout(header);

    m_body = new QStackedWidget(this);
    // The order fixes the page indices: the form is 0 and the saved page is 1, which
    // showSavedState() selects by number.
    m_body->addWidget(buildForm());
    m_body->addWidget(buildSavedState());
    layout->addWidget(m_body);
    layout->addStretch();

    connect(&m_desk, &FeedbackDesk::problemChanged, this, &FeedbackSheet::updateProblem);
    // Keeps the count right if the desk's reports change while the thanks are showing. A signal
    // sent while m_desk.save() is still running finds m_saved empty, which is why showSavedState()
    // sets the text itself.
    connect(&m_desk, &FeedbackDesk::savedChanged, this, [this] {
        if (m_saved)
            m_kept->setText(keptText(m_desk.saved().size()));
    });
    // The signal reports only later changes, so a problem the desk already has must be read once
    // here.
    updateProblem();
    updateSaveEnabled();
    m_message->setFocus();
}

// Builds page 0. The textChanged handler uses m_save, which is created further down, so the
// message must not be given text before the button exists.
QWidget *FeedbackSheet::buildForm()
{
    auto *form = new QWidget(this);
    auto *layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);

    // Kind: a segmented row of three.
    auto *segments = new QHBoxLayout;
    segments->setSpacing(0);
    // The group keeps one segment checked at a time and belongs to the form, so it is destroyed
    // with it.
    m_kinds = new QButtonGroup(form);
    m_kinds->setExclusive(true);
    for (qsizetype i = 0; i < kFormKinds.size(); ++i) {
        const Kind kind = kFormKinds.at(i);
        auto *segment = new QPushButton(FeedbackDesk::title(kind), form);
        segment->setObjectName(QStringLiteral("kind-") + FeedbackDesk::kindText(kind));
        segment->setCheckable(true);
        segment->setAutoDefault(false);
        // Reachable by Tab, but a click does not take the focus, so the player can switch kind and
        // go on typing in the message.
        segment->setFocusPolicy(Qt::TabFocus);
        segment->setFont(Theme::font(13, QFont::Medium));
        segment->setFixedHeight(28);
        // Only the outer ends of the row are rounded: the first segment gets 6px on its left, the
        // last 6px on its right, and the other corners stay square.
        const QString left = i == 0 ? QStringLiteral("6px") : QStringLiteral("0");
        const QString right = i == kFormKinds.size() - 1 ? QStringLiteral("6px") : QStringLiteral("0");
        segment->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %2;"
                           " border-top-left-radius: %4; border-bottom-left-radius: %4;"
                           " border-top-right-radius: %5; border-bottom-right-radius: %5; padding: 0 14px; }"
                           "QPushButton:checked { color: %3; background: %2; }")
                .arg(Theme::css(ScopeTheme::textDim), Theme::css(ScopeTheme::lineStrong), Theme::css(ScopeTheme::text),
                     left, right));
        // The button's id is the kind's integer value. The click handler casts it back, and
        // setKind() finds the segment by it.
        m_kinds->addButton(segment, int(kind));
        segments->addWidget(segment);
    }
    segments->addStretch();
    m_kinds->button(int(m_kind))->setChecked(true);
    // idClicked comes from clicks and not from setChecked(), so setKind() can check a segment
    // without calling itself again.
    connect(m_kinds, &QButtonGroup::idClicked, this, [this](int id) { setKind(Kind(id)); });
    layout->addLayout(segments);

    m_message = new QPlainTextEdit(form);
    m_message->setObjectName(QStringLiteral("message"));
    m_message->setFont(Theme::font(16));
    // Otherwise Tab would insert a tab character and the keyboard could not leave the text this
    // way.
    m_message->setTabChangesFocus(true);
    m_message->setPlaceholderText(placeholderFor(m_kind));
    m_message->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_message->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_message->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px solid %3;"
                                            " border-radius: 10px; padding: 12px; }")
                                 .arg(Theme::css(ScopeTheme::panel), Theme::css(ScopeTheme::text),
                                      Theme::css(ScopeTheme::lineStrong)));
    // Routes the text's key presses through eventFilter(), where Ctrl-Return saves.
    m_message->installEventFilter(this);
    connect(m_message, &QPlainTextEdit::textChanged, this, [this] {
        updateSaveEnabled();
        fitMessageHeight();
    });
    layout->addWidget(m_message);
    // No textChanged has been sent yet, so the empty box needs its four-line height set here.
    fitMessageHeight();

    auto *note = Theme::label(noteText(m_context), Theme::font(13), ScopeTheme::textMuted, form);
    note->setObjectName(QStringLiteral("note"));
    layout->addWidget(note);

    m_problem = Theme::label(QString(), Theme::font(13), ScopeTheme::danger, form);
    m_problem->setObjectName(QStringLiteral("problem"));
    layout->addWidget(m_problem);

    auto *row = new QHBoxLayout;
    row->addStretch();
    m_save = MissionButtons::primary(QStringLiteral("Save"), form);
    m_save->setObjectName(QStringLiteral("save"));
    m_save->setDefault(true);
    connect(m_save, &QPushButton::clicked, this, &FeedbackSheet::save);
    row->addWidget(m_save);
    layout->addLayout(row);
    return form;
}

// Builds page 1 before any report exists, so m_kept stays blank until showSavedState() fills it,
// and the button handlers check m_saved before they use it.
QWidget *FeedbackSheet::buildSavedState()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    auto *icon = new QLabel(page);
    icon->setPixmap(checkmarkCircle(20, ScopeTheme::good));
    titleRow->addWidget(icon);
    auto *title = Theme::label(QStringLiteral("Saved. Thank you!"), Theme::font(18, QFont::DemiBold), ScopeTheme::good, page);
    title->setObjectName(QStringLiteral("savedTitle"));
    title->setWordWrap(false);
    titleRow->addWidget(title);
    titleRow->addStretch();
    layout->addLayout(titleRow);

    m_kept = Theme::label(QString(), Theme::font(15), ScopeTheme::textDim, page);
    m_kept->setObjectName(QStringLiteral("kept"));
    layout->addWidget(m_kept);

    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    m_email = MissionButtons::primary(QStringLiteral("Email it"), page);
    m_email->setObjectName(QStringLiteral("emailIt"));
    connect(m_email, &QPushButton::clicked, this, [this] {
        if (!m_saved)
            return;
        // The path is shown only when openUrl was called and returned false. Without a mail link
        // or without a handler, the click does nothing.
        if (const std::optional<QUrl> url = m_desk.mailURL(*m_saved); url && openUrl && !openUrl(*url))
            showSavedAt(noMailProgram());
    });
    row->addWidget(m_email);
    auto *show = MissionButtons::ghost(QStringLiteral("Show the reports"), page);
    show->setObjectName(QStringLiteral("showReports"));
    connect(show, &QPushButton::clicked, this, [this] {
        if (m_saved && showInFolder) {
            // The failure callback may run after the sheet has gone, since MainWindow deletes it
            // on close. The guarded pointer is then null and the callback does nothing.
            const QPointer<FeedbackSheet> self(this);
            showInFolder(m_desk.fileFor(*m_saved), [self] {
                if (self)
                    self->showSavedAt(noFileManager());
            });
        }
    });
    row->addWidget(show);
    row->addStretch();
    auto *done = MissionButtons::ghost(QStringLiteral("Done"), page);
    done->setObjectName(QStringLiteral("done"));
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    row->addWidget(done);
    layout->addLayout(row);
    m_savedAt = Theme::label(QString(), Theme::font(14), ScopeTheme::textDim, page);
    m_savedAt->setObjectName(QStringLiteral("savedAt"));
    m_savedAt->setWordWrap(true);
    m_savedAt->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_savedAt->hide();
    layout->addWidget(m_savedAt);
    layout->addStretch(); // the stack is as tall as the form: keep this at the top
    return page;
}

QString FeedbackSheet::noMailProgram()
{
    return QStringLiteral("No mail program opens it on this computer.");
}

QString FeedbackSheet::noFileManager()
{
    return QStringLiteral("No file manager shows it on this computer.");
}

// Joins a full sentence and the path, as in "No mail program opens it on this computer. The report
// is saved at:" with the path on the next line. The second part brings its own leading space, so
// `why` must not end in one. A later failure replaces the text.
void FeedbackSheet::showSavedAt(const QString &why)
{
    if (!m_saved)
        return;
    m_savedAt->setText(why + QStringLiteral(" The report is saved at:\n")
                       + QDir::toNativeSeparators(m_desk.fileFor(*m_saved)));
    m_savedAt->show();
}

// Love takes the default branch, as would any kind not named here.
QString FeedbackSheet::placeholderFor(Kind kind)
{
    switch (kind) {
    case Kind::Bug: return QStringLiteral("What happened, and what did you expect?");
    case Kind::Idea: return QStringLiteral("What would make it better?");
    default: return QStringLiteral("What do you like?");
    }
}

// The selected item is named only when the context has it. With "ABC123" the list reads "the sim
// time, ABC123, the last radio calls"; without it the sim time is followed directly by the radio
// calls.
QString FeedbackSheet::noteText(const FeedbackDesk::Context &context)
{
    QString text = QStringLiteral("Sent with it: your position, the sim time");
    if (context.contains(QStringLiteral("selected")))
        text += QStringLiteral(", ") + context.value(QStringLiteral("selected"));
    return text + QStringLiteral(", the last radio calls and the app version. Saved on this computer for now.");
}

// A count of 1 reads "your report" without a number; 3 reads "your 3 reports".
QString FeedbackSheet::keptText(qsizetype reportCount)
{
    const QString reports = reportCount == 1 ? QStringLiteral("your report")
                                             : QStringLiteral("your %1 reports").arg(reportCount);
    return QStringLiteral("It's kept with ") + reports + QStringLiteral(" on this computer. To send it now, email it.");
}

// Serves both clicks and callers in code. button() returns null for a kind that has no segment;
// the kind and the placeholder still change then.
void FeedbackSheet::setKind(Kind kind)
{
    m_kind = kind;
    if (QAbstractButton *segment = m_kinds->button(int(kind)))
        segment->setChecked(true);
    m_message->setPlaceholderText(placeholderFor(kind));
}

QString FeedbackSheet::message() const
{
    return m_message->toPlainText();
}

// Trimming only decides whether there is anything to save, so spaces and blank lines alone do not
// count; save() passes on the untrimmed text. Once m_saved is set this stays false, which limits a
// sheet to one report.
bool FeedbackSheet::canSave() const
{
    return !m_saved && !message().trimmed().isEmpty();
}

void FeedbackSheet::save()
{
    // Ctrl-Return and direct calls do not go through the button, so its disabled state alone would
    // not stop an empty or second report.
    if (!canSave())
        return;
    m_saved = m_desk.save(m_kind, std::nullopt, message(), {}, m_context);
    // With no report returned, the form stays open with its text, and the player can try again.
    if (m_saved)
        showSavedState();
}

// Needs m_saved to be set, because it is dereferenced for the mail link. The email button is
// hidden when the desk gives no link for this report.
void FeedbackSheet::showSavedState()
{
    m_kept->setText(keptText(m_desk.saved().size()));
    m_email->setVisible(m_desk.mailURL(*m_saved).has_value());
    m_body->setCurrentIndex(1);
    // Save is now on the hidden page, so it gives up its role as the dialog's default button.
    m_save->setDefault(false);
}

void FeedbackSheet::updateSaveEnabled()
{
    m_save->setEnabled(canSave());
}

// The label is hidden as well as emptied when there is no problem, so it takes no room in the
// layout.
void FeedbackSheet::updateProblem()
{
    const std::optional<QString> &problem = m_desk.problem();
    m_problem->setText(problem.value_or(QString()));
    m_problem->setVisible(problem.has_value());
}

// QPlainTextEdit's document layout gives its height in lines, not pixels, so it can be clamped as
// a line count and then multiplied by the line spacing.
void FeedbackSheet::fitMessageHeight()
{
    // Grows with the text from four to ten lines, then scrolls.
    const int lines = std::clamp(int(m_message->document()->documentLayout()->documentSize().height()), 4, 10);
    // The 12 and 1 repeat the padding and border in the message's style sheet and must change with
    // them. With a document margin of 4 this is 26 + 8 = 34, so at a line spacing of 20 the box is
    // 114 high for four lines and 234 for ten.
    const int frame = 2 * (12 + 1) + 2 * int(m_message->document()->documentMargin());
    m_message->setFixedHeight(lines * m_message->fontMetrics().lineSpacing() + frame);
}

bool FeedbackSheet::eventFilter(QObject *watched, QEvent *event)
{
    // Return in the text starts a new line, so a command typed into the sheet by mistake is
    // never saved as a report; Ctrl-Return saves.
    if (watched == m_message && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Key_Return is the main key and Key_Enter the one on the keypad.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && (key->modifiers() & Qt::ControlModifier)) {
            save();
            // The key is consumed even when save() finds nothing to save, so Ctrl-Return does not
            // reach the text.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
