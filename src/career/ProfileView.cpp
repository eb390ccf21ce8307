/*
 * Shows the career as one scrolling column and keeps it in step with the profile, the session's
 * ratings and the mission catalogue. The constructor builds the lasting parts once: the name
 * field, an empty host for the panels and the reset button. It then connects the change signals to
 * refresh(), which empties the host and builds its panels anew from current data, so a pointer to
 * a widget inside a panel must not be kept across a refresh. Edits run the other way, as typing,
 * dismissing a notice and confirming the reset write to the profile or the settings store, not to
 * the panels.
 */
#include "career/ProfileView.h"

#include "career/StoredProfile.h"
#include "engine/EngineSession.h"
#include "engine/MissionController.h"
#include "engine/SettingsStore.h"
#include "lobby/LobbyStyle.h"
#include "missions/MKicker.h"
#include "missions/MissionStars.h"
#include "protocol/MissionCatalog.h"
#include "protocol/Rating.h"
#include "theme/PanelBackground.h"
#include "theme/ScopeTheme.h"
#include "theme/Theme.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QScrollBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

const QColor cellFill = QColor::fromRgbF(1, 1, 1, 0.05f);

// Turns word wrap off whatever Theme::label chose, so a label in a row asks for the width of its
// whole text instead of breaking into lines.
QLabel *text(const QString &s, const QFont &font, const QColor &color)
{
    QLabel *label = Theme::label(s, font, color);
    label->setWordWrap(false);
    return label;
}

// Hands back two things: the panel itself and, through the reference, the column inside it that
// the caller fills. The panel has no parent yet, so the caller must put it in a layout, which then
// takes ownership; the column belongs to the panel.
PanelBackground *panel(QVBoxLayout *&column, int spacing)
{
    auto *p = new PanelBackground;
    column = new QVBoxLayout(p);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(spacing);
    return p;
}

// One tile of the counter grid, a value above its caption on a faint rounded fill. It takes
// finished text, so number formatting stays with the caller, and it never updates: a new count
// means a new cell at the next refresh.
class CounterCell : public QWidget
{
public:
    CounterCell(const QString &value, const QString &label, const QColor &color)
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(10, 10, 10, 10);
        column->setSpacing(2);
        column->addWidget(text(value, Theme::mono(20, QFont::DemiBold), color));
        QLabel *caption = Theme::label(label, Theme::font(12), ScopeTheme::textDim);
        // Leaves room for two lines of caption and 2 pixels more: with a line spacing of 15 the
        // limit is 32. A caption that wraps to a third line would be cut off, so keep the labels
        // short.
        caption->setMaximumHeight(QFontMetrics(caption->font()).lineSpacing() * 2 + 2);
        column->addWidget(caption);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        LobbyStyle::roundedRect(p, QRectF(rect()), 10, cellFill);
    }
};

} // namespace

// Both references are kept for the life of the widget, so the session and the profile must outlive
// it. The embedded flag decides the margins, the size limits and whether there is a title row with
// a way to close.
ProfileView::ProfileView(EngineSession &session, StoredProfile &profile, bool embedded, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_profile(profile)
    , m_embedded(embedded)
{
    setObjectName(QStringLiteral("profileView"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    Theme::fill(this, ScopeTheme::background);
    // On its own the view is a window and needs a sensible smallest size; embedded, that is left
    // to the surrounding layout.
    if (!embedded)
        setMinimumSize(640, 560);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // An always present bar keeps the viewport's width the same, so the column doesn't shift
    // sideways when a refresh makes it longer or shorter.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->verticalScrollBar()->setStyleSheet(LobbyStyle::scrollBarSheet());
    outer->addWidget(scroll);
    auto *content = new QWidget;
    Theme::fill(content, ScopeTheme::background);
    scroll->setWidget(content);
    auto *column = new QVBoxLayout(content);
    const int pad = embedded ? 32 : 28;
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(22);
    // The limit includes the margins, so the panels themselves get at most 900 pixels: with a pad
    // of 32 the content stops at 900 + 64 = 964.
    if (embedded)
        content->setMaximumWidth(900 + 2 * pad);

    if (!embedded) {
        auto *header = new QHBoxLayout;
        header->addWidget(text(QStringLiteral("Your career"), Theme::font(28, QFont::DemiBold), ScopeTheme::text));
        header->addStretch(1);
        auto *close = new QPushButton(QStringLiteral("Close"));
        close->setObjectName(QStringLiteral("closeCareer"));
        close->setFlat(true);
        close->setStyleSheet(QStringLiteral("color: %1; border: none;").arg(Theme::css(ScopeTheme::textDim)));
        // Closes the top-level window this view sits in, which may be a parent and not the view
        // itself.
        connect(close, &QPushButton::clicked, this, [this] { window()->close(); });
        // Escape goes through the button's click, so both ways out share one path. The shortcut is
        // made only for the standalone view; embedded, it would take Escape away from the
        // surrounding window.
        auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        connect(escape, &QShortcut::activated, close, &QPushButton::click);
        header->addWidget(close);
        column->addLayout(header);
    }

    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(10);
    nameRow->addWidget(text(QStringLiteral("Name"), Theme::font(14), ScopeTheme::textDim));
    m_name = new QLineEdit;
    m_name->setObjectName(QStringLiteral("controllerName"));
    m_name->setPlaceholderText(QStringLiteral("Controller"));
    m_name->setFont(Theme::font(16, QFont::Medium));
    m_name->setFixedHeight(36);
    m_name->setMaximumWidth(280);
    m_name->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: 8px; "
                                         "padding: 0 10px; color: %3; }")
                              .arg(Theme::css(ScopeTheme::panel), Theme::css(ScopeTheme::line), Theme::css(ScopeTheme::text)));
    // textEdited reports typing but not setText(), so the write-back in syncName() can't call this
    // again. The profile may store something other than what was typed, and the sync then shows
    // the stored form.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString &typed) {
        m_profile.rename(typed);
        syncName();
    });
    nameRow->addWidget(m_name, 1);
    nameRow->addStretch(0);
    column->addLayout(nameRow);

    // The panels get a host of their own so that refresh() can clear it whole. The name field
    // stays outside, which lets it keep its focus and cursor when a keystroke leads to a rebuild.
    auto *panels = new QWidget;
    m_panels = new QVBoxLayout(panels);
    m_panels->setContentsMargins(0, 0, 0, 0);
    m_panels->setSpacing(22);
    column->addWidget(panels);

    auto *reset = new QPushButton(QStringLiteral("Start the career over"));
    reset->setObjectName(QStringLiteral("startOver"));
    reset->setFlat(true);
    reset->setFont(Theme::font(13));
    reset->setStyleSheet(QStringLiteral("color: %1; border: none; text-align: left;")
                             .arg(Theme::css(LobbyStyle::withAlpha(ScopeTheme::danger, 0.8))));
    connect(reset, &QPushButton::clicked, this, &ProfileView::askReset);
    column->addWidget(reset, 0, Qt::AlignLeft);
    column->addStretch(1);

    // Each of these four signals rebuilds all the panels, since a panel mixes sources: the rating
    // needs the points and the rating table, the shifts need mission titles from the catalogue.
    // The host is still empty here, so the direct call at the end does the first fill.
    connect(&m_profile, &Profile::changed, this, &ProfileView::refresh);
    connect(&m_profile, &StoredProfile::problemChanged, this, &ProfileView::refresh);
    connect(&m_session, &EngineSession::ratingsChanged, this, &ProfileView::refresh);
    connect(&m_session.missions(), &MissionController::catalogChanged, this, &ProfileView::refresh);
    refresh();
}

void ProfileView::syncName()
{
    const QString stored = m_profile.data().displayName;
    // Written back only when it differs, so typing keeps its place.
    if (m_name->text() == stored)
        return;
    // Read before setText(), which moves the cursor to the end.
    const int cursor = m_name->cursorPosition();
    m_name->setText(stored);
    // The stored name can be shorter than the typed one: with the cursor at 12 and 10 characters
    // stored, it lands at 10.
    m_name->setCursorPosition(std::min<int>(cursor, int(stored.size())));
}

// Rebuilds instead of patching, so the panel builders can read current data and need no update
// path of their own. It takes away the widgets now in the host, so a handler of a button inside a
// panel must queue this call and not make it directly.
void ProfileView::refresh()
{
    syncName();
    Theme::clearLayout(m_panels);
    if (QWidget *notice = setAsideNotice())
        m_panels->addWidget(notice);
    m_panels->addWidget(ratingPanel());
    m_panels->addWidget(missionsPanel());
    m_panels->addWidget(shiftsPanel());
    // Present only while the profile reports a problem; the label goes with the next rebuild after
    // it clears.
    if (const std::optional<QString> problem = m_profile.problem()) {
        QLabel *label = Theme::label(*problem, Theme::font(13), ScopeTheme::warning);
        label->setObjectName(QStringLiteral("profileProblem"));
        m_panels->addWidget(label);
    }
    QLabel *note = Theme::label(QStringLiteral("Kept on this computer. Accounts, leaderboards and a career on every "
                                               "device come with online play."),
                                Theme::font(13), ScopeTheme::textMuted);
    m_panels->addWidget(note);
}

// Returns null when no profile was set aside or when the notice for that very file was dismissed.
// The store keeps the file's name, not a yes or no, so a later copy under another name brings the
// notice back. The check here and the value saved by the button must both use the bare file name,
// or a dismissal would never match.
QWidget *ProfileView::setAsideNotice()
{
    const QString aside = m_profile.setAside();
    SettingsStore &store = m_session.store();
    if (aside.isEmpty() || store.stringValue(QLatin1String(setAsideDismissedKey)) == QFileInfo(aside).fileName())
        return nullptr;
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("setAsideNotice"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    QLabel *label = Theme::label(m_profile.setAsideNotice(), Theme::font(13), ScopeTheme::warning);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse); // the path can be copied
    row->addWidget(label, 1);
    auto *dismiss = new QPushButton(QStringLiteral("Dismiss"));
    dismiss->setObjectName(QStringLiteral("dismissSetAside"));
    // The name is captured when the notice is built, so the click dismisses the file the player
    // was shown.
    connect(dismiss, &QPushButton::clicked, this, [this, name = QFileInfo(aside).fileName()] {
        m_session.store().setValue(QLatin1String(setAsideDismissedKey), name);
        // After this click has returned: the button is one of the panels rebuilt.
        QMetaObject::invokeMethod(this, &ProfileView::refresh, Qt::QueuedConnection);
    });
    row->addWidget(dismiss, 0, Qt::AlignTop);
    return box;
}

// Points stand at the top, then the rating and the way to the next, then the counters. The panel
// is complete without the middle part.
QWidget *ProfileView::ratingPanel()
{
    const CareerRecord &data = m_profile.data();
    const QLocale locale;
    QVBoxLayout *column = nullptr;
    PanelBackground *p = panel(column, 12);
    p->setObjectName(QStringLiteral("ratingPanel"));
    auto *top = new QHBoxLayout;
    top->addWidget(new MKicker(QStringLiteral("ATC controller career")));
    top->addStretch(1);
    QLabel *points = text(locale.toString(data.atcPoints) + QStringLiteral(" pts"), Theme::mono(16, QFont::DemiBold),
                          ScopeTheme::accent);
    points->setObjectName(QStringLiteral("careerPoints"));
    top->addWidget(points);
    column->addLayout(top);

    // Without a current rating, for instance when the table has none to offer, the rating row and
    // the bar are left out and the counters follow the points directly.
    const RatingProgress progress = Rating::progress(m_session.ratings(), data.atcPoints);
    if (progress.current) {
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        QLabel *code = text(progress.current->code, Theme::mono(15, QFont::Bold), badgeColor(progress.current->badgeColor));
        code->setObjectName(QStringLiteral("ratingCode"));
        row->addWidget(code);
        row->addWidget(text(progress.current->title, Theme::font(17, QFont::DemiBold), ScopeTheme::text));
        row->addStretch(1);
        // No next rating means the top is reached. The two values go into one arg() call, which
        // fills both places in a single pass, so a percent sign in a rating's code can't be taken
        // for a placeholder.
        QLabel *next = progress.next
                           ? text(QStringLiteral("Next: %1 at %2 pts").arg(progress.next->code, locale.toString(progress.next->minPoints)),
                                  Theme::font(13), ScopeTheme::textDim)
                           : text(QStringLiteral("Top rating"), Theme::font(13), ScopeTheme::good);
        next->setObjectName(QStringLiteral("nextRating"));
        row->addWidget(next);
        column->addLayout(row);
        auto *bar = new QProgressBar;
        bar->setObjectName(QStringLiteral("ratingProgress"));
        // The bar counts in whole numbers, so the fraction is shown in thousandths: 0.4567 becomes
        // 457 after rounding. Range and factor must change together.
        bar->setRange(0, 1000);
        bar->setValue(int(std::lround(progress.fraction * 1000)));
        bar->setTextVisible(false);
        bar->setFixedHeight(6);
        bar->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 3px; }"
                                          "QProgressBar::chunk { background: %2; border-radius: 3px; }")
                               .arg(Theme::css(QColor::fromRgbF(1, 1, 1, 0.1f)), Theme::css(ScopeTheme::accent)));
        column->addWidget(bar);
    }

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    const Profile::Counts &c = data.counts;
    // The last cell shows two counts as one: 3 separation losses and 2 MSAW alerts give 5. A sum
    // too large for 64 bits shows the largest count instead of wrapping round to a negative one.
    qint64 losses = 0;
    if (__builtin_add_overflow(c.separationLosses, c.msawAlerts, &losses))
        losses = std::numeric_limits<qint64>::max();
    // The order here is the order on screen, four to a row. Minutes drop the started one, so 3599
    // seconds show as 59. The clamp comes before the cast because converting a floating-point
    // value outside the 64-bit range is undefined; 9.2e18 lies just inside it.
    const struct
    {
        QString label;
        qint64 value;
        QColor color;
    } cells[] = {
        {QStringLiteral("Shifts"), data.shiftsWorked, ScopeTheme::text},
        {QStringLiteral("Minutes on position"), qint64(std::clamp(data.secondsWorked / 60, -9.2e18, 9.2e18)), ScopeTheme::text},
        {QStringLiteral("On-time handoffs"), c.handoffsOnTime, ScopeTheme::good},
        {QStringLiteral("Landings worked"), c.landingsWorked, ScopeTheme::good},
        {QStringLiteral("Departures"), c.takeoffsWorked, ScopeTheme::text},
        {QStringLiteral("Late handoffs"), c.lateHandoffs, ScopeTheme::warning},
        {QStringLiteral("Go-arounds"), c.goArounds, ScopeTheme::warning},
        {QStringLiteral("Losses + MSAW"), losses, ScopeTheme::danger},
    };
    int i = 0;
    for (const auto &cell : cells) {
        auto *w = new CounterCell(locale.toString(cell.value), cell.label, cell.color);
        // The visible label is part of the object name, as in "counter-Shifts", so rewording a
        // label also changes the name the cell is found by.
        w->setObjectName(QStringLiteral("counter-") + cell.label);
        // Index 5, the late handoffs, goes to row 1 and column 1, counted from zero.
        grid->addWidget(w, i / 4, i % 4);
        ++i;
    }
    for (int col = 0; col < 4; ++col)
        grid->setColumnStretch(col, 1);
    column->addLayout(grid);
    return p;
}

// Lists the missions of the catalogue in its order and looks up the player's record for each.
// Until a catalogue is there the list is empty and the total reads "0 of 0 stars"; catalogChanged
// then brings the rows.
QWidget *ProfileView::missionsPanel()
{
    QVBoxLayout *column = nullptr;
    PanelBackground *p = panel(column, 10);
    p->setObjectName(QStringLiteral("missionsPanel"));
    const QList<Mission> missions = m_session.missions().catalog() ? m_session.missions().catalog()->missions : QList<Mission>();
    // Summed over the catalogue and not over the records, so stars earned in a mission the
    // catalogue no longer lists don't count, and the sum matches the rows below.
    qint64 earned = 0;
    for (const Mission &m : missions)
        earned += m_profile.missionRecord(m.id).bestStars;
    auto *top = new QHBoxLayout;
    top->addWidget(new MKicker(QStringLiteral("Training missions")));
    top->addStretch(1);
    // Three stars can be earned in each mission, so 8 missions read "of 24 stars".
    QLabel *total = text(QStringLiteral("%1 of %2 stars").arg(earned).arg(3 * missions.size()), Theme::mono(14), Theme::accent);
    total->setObjectName(QStringLiteral("starsTotal"));
    top->addWidget(total);
    column->addLayout(top);
    for (const Mission &m : missions) {
        const Profile::MissionRecord r = m_profile.missionRecord(m.id);
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        // Pads to two digits so the titles line up: 7 shows as "07", while 12 stays as it is. The
        // cast matches the argument to the format's type.
        row->addWidget(text(QString::asprintf("%02lld", qlonglong(m.number)), Theme::mono(13), ScopeTheme::accent));
        auto *lines = new QVBoxLayout;
        lines->setSpacing(1);
        lines->addWidget(text(m.title, Theme::font(15, QFont::DemiBold), ScopeTheme::text));
        // Stays as it is with no attempts. Five attempts with two passes read "2 of 5 passed", and
        // the best time follows only if the record has one.
        QString status = QStringLiteral("Not flown yet");
        if (r.attempts > 0) {
            status = QStringLiteral("%1 of %2 passed").arg(r.passes).arg(r.attempts);
            if (r.bestTimeSec)
                status += QStringLiteral(" · best ") + minutesSecondsText(*r.bestTimeSec);
        }
        QLabel *statusLabel = text(status, Theme::font(12), ScopeTheme::textMuted);
        statusLabel->setObjectName(QStringLiteral("missionStatus-") + m.id);
        lines->addWidget(statusLabel);
        row->addLayout(lines);
        row->addStretch(1);
        row->addWidget(new MissionStars(r.bestStars, 14));
        column->addLayout(row);
    }
    return p;
}

// Shows the newest part of the history as far as the stored order gives it: rows are taken from
// the front of the list and nothing is sorted here.
QWidget *ProfileView::shiftsPanel()
{
    QVBoxLayout *column = nullptr;
    PanelBackground *p = panel(column, 10);
    p->setObjectName(QStringLiteral("shiftsPanel"));
    column->addWidget(new MKicker(QStringLiteral("Recent shifts")));
    const QList<Profile::Shift> &recent = m_profile.data().recent;
    if (recent.isEmpty()) {
        column->addWidget(Theme::label(QStringLiteral("Your shifts show here once you've worked a position and given it back."),
                                       Theme::font(14), ScopeTheme::textMuted));
        return p;
    }
    const QLocale locale;
    const QList<Mission> missions = m_session.missions().catalog() ? m_session.missions().catalog()->missions : QList<Mission>();
    // With 30 shifts stored, rows 0 to 11 are built; with 5, all five.
    for (qsizetype i = 0; i < std::min<qsizetype>(12, recent.size()); ++i) {
        const Profile::Shift &s = recent.at(i);
        auto *rowWidget = new QWidget;
        rowWidget->setObjectName(QStringLiteral("shiftRow"));
        auto *row = new QHBoxLayout(rowWidget);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        auto *lines = new QVBoxLayout;
        lines->setSpacing(1);
        QLabel *label = text(s.positionLabel.isEmpty() ? QStringLiteral("Position") : s.positionLabel,
                             Theme::font(14, QFont::Medium), ScopeTheme::text);
        label->setObjectName(QStringLiteral("shiftLabel"));
        lines->addWidget(label);
        // Whole minutes, with the rest dropped: 754 seconds read "12 min". The clamp keeps the
        // cast within range, as for the counters.
        QString detail = endedText(s.ended, locale) + QStringLiteral(" · ")
                         + QString::number(qint64(std::clamp(s.durationSec / 60, -9.2e18, 9.2e18))) + QStringLiteral(" min");
        // A shift may have no mission, or one the current catalogue doesn't hold; either way the
        // row simply ends after the minutes.
        if (s.missionId) {
            if (const std::optional<Mission> m = missionWithId(*s.missionId, missions))
                detail += QStringLiteral(" · ") + m->title;
        }
        lines->addWidget(text(detail, Theme::font(12), ScopeTheme::textMuted));
        row->addLayout(lines);
        row->addStretch(1);
        // Zero takes the good colour, in line with the plus sign pointsText() gives it.
        QLabel *points = text(pointsText(s.points), Theme::mono(15, QFont::DemiBold), s.points >= 0 ? ScopeTheme::good : ScopeTheme::danger);
        points->setObjectName(QStringLiteral("shiftPoints"));
        row->addWidget(points);
        column->addWidget(rowWidget);
    }
    return p;
}

// Opens the question and returns at once; the answer arrives later through buttonClicked. While a
// box is open, further calls do nothing, so there is never a second question on top of the first.
void ProfileView::askReset()
{
    if (m_question)
        return;
    auto *box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Start your career over?"),
                                QStringLiteral("Start your career over?"), QMessageBox::Cancel, this);
    box->setInformativeText(QStringLiteral("This can't be undone."));
    box->setTextFormat(Qt::PlainText);
    QPushButton *erase = box->addButton(QStringLiteral("Erase points, shifts and stars"), QMessageBox::DestructiveRole);
    erase->setObjectName(QStringLiteral("erase"));
    // Return therefore cancels, and erasing takes a deliberate choice of the other button.
    box->setDefaultButton(QMessageBox::Cancel);
    // Deleting the box on close also empties the guarded pointer m_question, which is what lets
    // askReset() open a new one.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    Theme::dressDialog(box);
    // Compares with the one button that erases, so Cancel leaves the career untouched.
    connect(box, &QMessageBox::buttonClicked, this, [this, erase](QAbstractButton *clicked) {
        if (clicked == erase)
            m_profile.reset();
    });
    m_question = box;
    box->open();
}

// Reads the digits as one number and takes its lowest 24 bits as red, green and blue. Short forms
// are not widened: "#F80" is 0x000F80 and gives (0, 15, 128). With eight digits the first two are
// ignored, so "80FF0000" gives (255, 0, 0).
QColor ProfileView::badgeColor(const QString &text)
{
    QString hex = text;
    while (hex.startsWith(QLatin1Char('#')))
        hex.remove(0, 1);
    while (hex.endsWith(QLatin1Char('#')))
        hex.chop(1);
    bool ok = false;
    const uint value = hex.toUInt(&ok, 16);
    // Catches a lone "#", letters that aren't hexadecimal and values beyond 32 bits such as
    // "1FFFFFFFF".
    if (hex.isEmpty() || !ok)
        return ScopeTheme::textDim;
    return QColor(int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF));
}

// Zero reads "+0". For a negative count the unsigned subtraction wraps round to the magnitude: −40
// turns into 2^64 − 40, and zero minus that is 40.
QString ProfileView::pointsText(qint64 points)
{
    if (points >= 0)
        return QStringLiteral("+") + QString::number(points);
    // The magnitude of the most negative count doesn't fit a signed number.
    return QStringLiteral("\u2212") + QString::number(quint64(0) - quint64(points));
}

// Takes the seconds out of the locale's own pattern and formats with what is left, so the order of
// day and month and the 12 or 24 hour clock stay the locale's. "h:mm:ss AP" becomes "h:mm AP", and
// "HH.mm.ss.zzz" becomes "HH.mm". The character before the seconds goes too unless it is a letter,
// digit, underscore or quote, which keeps quoted text in the pattern closed.
QString ProfileView::endedText(const QDateTime &ended, const QLocale &locale)
{
    // Some locales' short time still carries seconds (and fractions): drop them and the
    // separator before them.
    static const QRegularExpression seconds(QStringLiteral(R"([^\w']?s+(?:[.,]z+)?)"));
    QString format = locale.dateTimeFormat(QLocale::ShortFormat);
    format.remove(seconds);
    return locale.toString(ended.toLocalTime(), format);
}
