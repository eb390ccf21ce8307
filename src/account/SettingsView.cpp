/*
 * Builds the settings view out of titled cards and keeps the controls in step with the objects
 * that own the values. The section builders create controls, connect them to setters on the
 * session's settings, radio voice and voice log, and connect the owners' change signals to a sync
 * method, which also runs once to fill the controls in. The sync methods block the signals of the
 * controls they set, so a refresh is not taken for a player's change and written back. The
 * constructor fills the gaps in Parts first, because the builders read them.
 */
#include "account/SettingsView.h"

#include "account/AccountSection.h"
#include "account/AcknowledgementsView.h"
#include "engine/Account.h"
#include "engine/AppSettings.h"
#include "engine/EngineSession.h"
#include "engine/Profile.h"
#include "account/MicrophoneRows.h"
#include "engine/RadioVoice.h"
#include "voice/Microphones.h"
#include "voice/OnDeviceModelRows.h"
#include "protocol/TrafficLevels.h"
#include "theme/Eyebrow.h"
#include "theme/Icons.h"
#include "theme/Theme.h"
#include "voice/VoiceLog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

// A tab's glyph: dim on the tabs at rest, in the accent on the chosen one.
QIcon tabIcon(const QString &name)
{
    // QTabWidget paints the chosen tab with the icon's On state and the others with Off, so one
    // icon carries both colours and nothing has to be swapped when the tab changes.
    QIcon icon;
    // A pixmap for each pixel ratio, so the glyph stays sharp on a display scaled to 2.
    for (qreal ratio : {1.0, 2.0}) {
        icon.addPixmap(Icons::pixmap(name, Theme::textDim, 16, ratio), QIcon::Normal, QIcon::Off);
        icon.addPixmap(Icons::pixmap(name, Theme::accent, 16, ratio), QIcon::Normal, QIcon::On);
    }
    return icon;
}

// A titled group: the header, a card holding the rows, and an optional footer.
struct Group
{
    // The whole group, header and footer included. This is the widget a page lays out.
    QWidget *box;
    // The layout inside the card; a section adds its rows here, not to the box.
    QVBoxLayout *rows;
};

// The box comes back without a parent, so the caller must place it in a page's layout, which then
// gives it one. An empty footer adds no label and no extra spacing.
Group group(const QString &header, const QString &footer = {})
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(new Eyebrow(header, Theme::textMuted, box));
    QWidget *card = nullptr;
    // Theme::groupCard() gives back the layout for the rows and passes the card itself out through
    // the pointer; both are needed, one for the caller and one for the column here.
    auto *rows = Theme::groupCard(box, &card);
    column->addWidget(card);
    if (!footer.isEmpty())
        column->addWidget(Theme::label(footer, Theme::font(12), Theme::textMuted, box));
    return {box, rows};
}


// Made without a parent; adding it to a group's rows gives it one.
QCheckBox *toggle(const QString &label)
{
    auto *box = new QCheckBox(label);
    box->setFont(Theme::font(14));
    return box;
}

// Qt takes a grouped button's siblings out of the Tab chain whenever one of them takes the
// focus or is checked (its rule for radio groups), which left the keyboard one reachable
// segment and arrows that stop at the second; every segment stays a Tab stop.
void keepSegmentsReachable(QButtonGroup *group)
{
    // QAbstractButton::group() is null for a button in no group, and focusInEvent() passes it on
    // unchecked. A segment that rebuildTraffic() has taken out of its group is such a button.
    if (!group)
        return;
    for (QAbstractButton *b : group->buttons())
        b->setFocusPolicy(Qt::StrongFocus);
}

// One segment of a picker.
class Segment final : public QPushButton
{
public:
    using QPushButton::QPushButton;

protected:
    void focusInEvent(QFocusEvent *event) override
    {
        // The base class goes first, since it is the one that changes the siblings' focus policy;
        // putting the policies back before it ran would be undone at once.
        QPushButton::focusInEvent(event);
        keepSegmentsReachable(group());
    }
};

// A row of checkable segments; the group stays non-exclusive so that no selection can show.
QWidget *segments(QButtonGroup *group, const QStringList &labels)
{
    // The group belongs to the caller, the strip and its buttons to the layout they end up in.
    // Segments get their place in the list as id, which is how the callers find the level or pace
    // behind a click.
    auto *strip = new QWidget;
    auto *layout = new QHBoxLayout(strip);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // With exclusivity off, a click toggles the clicked segment alone. The callers therefore run
    // their sync method after each click, to uncheck the old segment and to check again one that
    // was clicked while chosen.
    group->setExclusive(false);
    for (qsizetype i = 0; i < labels.size(); ++i) {
        auto *button = new Segment(Theme::plainTitle(labels[i]), strip);
        button->setCheckable(true);
        // Push buttons in a QDialog are auto-default, and Return could press one; a segment should
        // react only when it is pressed itself.
        button->setAutoDefault(false);
        button->setFont(Theme::font(13, QFont::Medium));
        button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; padding: 4px 12px; }"
                                             "QPushButton:checked { color: %4; background: %5; }")
                                  .arg(Theme::css(Theme::text), Theme::css(Theme::cardRaised), Theme::css(Theme::line),
                                       Theme::css(Theme::onAccent), Theme::css(Theme::accent)));
        group->addButton(button, int(i));
        layout->addWidget(button);
    }
    return strip;
}

} // namespace

// Uses an empty Parts, so the other constructor puts in each default it sets.
SettingsView::SettingsView(EngineSession &session, bool embedded, QWidget *parent)
    : SettingsView(session, embedded, Parts(), parent)
{
}

// Builds either the single scrolling page or the fixed-size tabs. Each section builder stores its
// controls in members and makes connections, so it must run just once for a view; the two branches
// below each call it once.
SettingsView::SettingsView(EngineSession &session, bool embedded, Parts parts, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_parts(std::move(parts))
{
    setObjectName(QStringLiteral("settingsView"));
    // The defaults have to be in place before any section is built: the account section takes
    // references made from these pointers, and the radio section connects to the voice log.
    if (!m_parts.account)
        m_parts.account = &Account::premiumShared();
    if (!m_parts.profile)
        m_parts.profile = &Profile::shared();
    if (!m_parts.voiceLog)
        m_parts.voiceLog = &VoiceLog::shared();
    // The result matters here: openUrl() gives false when nothing could open the folder, and the
    // radio section then shows the path instead.
    if (!m_parts.openFolder)
        m_parts.openFolder = [](const QString &folder) { return QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };
    if (!m_parts.openURL)
        m_parts.openURL = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    if (!m_parts.showAcknowledgements) {
        m_parts.showAcknowledgements = [this] {
            // window() is asked at the click, not at construction, since an embedded view may be
            // placed in its window later. The sheet blocks that window only, and frees itself on
            // closing.
            auto *sheet = new AcknowledgementsView(window());
            sheet->setAttribute(Qt::WA_DeleteOnClose);
            sheet->setWindowModality(Qt::WindowModal);
            sheet->open();
        };
    }
    Theme::fill(this, Theme::background);

    Group account = group(QStringLiteral("Account"),
                          QStringLiteral("One Quillfield account serves your AI credits and your career. ")
                              + AccountSection::scoreFollows());
    // It keeps working on the account and profile it is given, so both must outlive the view.
    m_account = new AccountSection(*m_parts.account, *m_parts.profile, m_parts.openURL);
    account.rows->addWidget(m_account);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Wraps sections in a scroll area, one under the other. A maxWidth of 0 means no limit, as in
    // the tabs; the embedded page passes its own.
    const auto scrolling = [](const QList<QWidget *> &sections, int maxWidth) {
        auto *scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        // No Tab stop of its own (it shows none); it scrolls to whichever control takes the focus.
        scroll->setFocusPolicy(Qt::NoFocus);
        auto *page = new QWidget;
        // The page inside the scroll area is a separate widget, so it gets the background as well
        // as the view.
        Theme::fill(page, Theme::background);
        auto *outer = new QHBoxLayout(page);
        auto *form = new QWidget(page);
        if (maxWidth > 0)
            form->setMaximumWidth(maxWidth);
        auto *column = new QVBoxLayout(form);
        column->setContentsMargins(20, 16, 20, 16);
        column->setSpacing(18);
        for (QWidget *section : sections)
            column->addWidget(section);
        // Takes up the spare height, so a short section stays at the top instead of being
        // stretched over the page.
        column->addStretch();
        outer->setContentsMargins(0, 0, 0, 0);
        // The form has the stretch and grows first, up to its limit; the spacer after it takes
        // what is left. On a page 1000 wide the form gets 760 and 240 stay empty at its right.
        outer->addWidget(form, 1);
        if (maxWidth > 0)
            outer->addStretch(0);
        // The scroll area becomes the owner of the page, and through it of the sections.
        scroll->setWidget(page);
        return scroll;
    };

    // Only the windowed form creates a tab widget; when embedded, tabs() returns null.
    if (embedded) {
        // The premium voices section would follow the Radio section; it has no place yet.
        auto *page = scrolling({account.box, trafficSection(), radioSection(), keysSection(), trainingSection(),
                                aboutSection()},
                               embeddedMaxWidth);
        layout->addWidget(page);
    } else {
        // The window keeps one size whichever tab is shown; a section taller than the tab scrolls.
        setFixedSize(windowSize);
        m_tabs = new QTabWidget(this);
        m_tabs->setIconSize(QSize(16, 16));
        m_tabs->addTab(scrolling({account.box}, 0), tabIcon(QStringLiteral("person.crop.circle")), QStringLiteral("Account"));
        m_tabs->addTab(scrolling({trafficSection()}, 0), tabIcon(QStringLiteral("airplane")), QStringLiteral("Traffic"));
        m_tabs->addTab(scrolling({radioSection()}, 0), tabIcon(QStringLiteral("antenna.radiowaves.left.and.right")),
                       QStringLiteral("Radio"));
        m_tabs->addTab(scrolling({keysSection()}, 0), tabIcon(QStringLiteral("keyboard")), QStringLiteral("Keys"));
        m_tabs->addTab(scrolling({trainingSection()}, 0), tabIcon(QStringLiteral("graduationcap")),
                       QStringLiteral("Training"));
        m_tabs->addTab(scrolling({aboutSection()}, 0), tabIcon(QStringLiteral("info.circle")), QStringLiteral("About"));
        m_tabs->setCurrentIndex(0);
        layout->addWidget(m_tabs);
    }
}

QWidget *SettingsView::trafficSection()
{
    Group g = group(QStringLiteral("Traffic level"),
                    QStringLiteral("Flights already in the air carry on; the schedule from now on follows the new level. "
                                   "A fresh start from the lobby fills the sky at it. Training missions fly their own "
                                   "traffic."));
    // The group is a child of the view, not of the row, because it outlives the segments:
    // rebuildTraffic() replaces them and fills the same group again.
    m_traffic = new QButtonGroup(this);
    m_trafficRow = new QWidget;
    // A layout made with a widget as its parent installs itself there, so no variable is needed;
    // later code reaches it through layout().
    new QHBoxLayout(m_trafficRow);
    m_trafficRow->layout()->setContentsMargins(0, 0, 0, 0);
    g.rows->addWidget(m_trafficRow);
    m_trafficDetail = Theme::label({}, Theme::font(13), Theme::textDim);
    g.rows->addWidget(m_trafficDetail);
    // idClicked comes from a press, not from setChecked(), so the sync at the end can't call this
    // again. The id is the level's place in the list and is checked against the list as it is now.
    connect(m_traffic, &QButtonGroup::idClicked, this, [this](int id) {
        const QList<TrafficLevels::Level> &levels = m_session.trafficLevels().levels;
        if (id >= 0 && id < levels.size())
            m_session.setTrafficLevel(levels[id].id);
        syncTraffic(); // a click on the chosen segment must not leave it unchecked
    });
    // A new list needs new segments, while a new choice from the same list only moves the check
    // mark.
    connect(&m_session, &EngineSession::trafficLevelsChanged, this, &SettingsView::rebuildTraffic);
    connect(&m_session.appSettings(), &AppSettings::trafficLevelChanged, this, &SettingsView::syncTraffic);
    rebuildTraffic();
    return g.box;
}

void SettingsView::rebuildTraffic()
{
    // New segments for a new list.
    for (QAbstractButton *b : m_traffic->buttons())
        m_traffic->removeButton(b);
    // The old buttons have left the group by now, so the new ones can be numbered from 0 again
    // without two buttons sharing an id.
    Theme::clearLayout(m_trafficRow->layout());
    QStringList labels;
    for (const TrafficLevels::Level &level : m_session.trafficLevels().levels)
        labels.append(level.label);
    m_trafficRow->layout()->addWidget(segments(m_traffic, labels));
    // The cast holds because trafficSection() gave the row a QHBoxLayout. The stretch keeps the
    // segments together at the left.
    static_cast<QHBoxLayout *>(m_trafficRow->layout())->addStretch();
    // New segments start unchecked, so the current level has to be marked again.
    syncTraffic();
}

// Matches the stored level id against the list. An id that the list doesn't have leaves every
// segment unchecked and hides the detail line.
void SettingsView::syncTraffic()
{
    const QString current = m_session.appSettings().trafficLevel();
    const QList<TrafficLevels::Level> &levels = m_session.trafficLevels().levels;
    // A change of check mark is signalled by the group as well as by the button, so both are
    // blocked, the group here and each button in the loop.
    const QSignalBlocker blocker(m_traffic);
    std::optional<QString> detail;
    for (QAbstractButton *b : m_traffic->buttons()) {
        const int id = m_traffic->id(b);
        const bool chosen = id >= 0 && id < levels.size() && levels[id].id == current;
        const QSignalBlocker one(b);
        b->setChecked(chosen);
    }
    // After the loop, since checking a button changes its siblings' focus policy.
    keepSegmentsReachable(m_traffic);
    for (const TrafficLevels::Level &level : levels)
        if (level.id == current) {
            detail = level.detail;
            break;
        }
    m_trafficDetail->setText(detail.value_or(QString()));
    // Hidden rather than just emptied, so that no blank row is left in the card. A level with an
    // empty detail still counts as found and stays visible.
    m_trafficDetail->setVisible(detail.has_value());
}

// Builds the voice switches, pace and volume, then the microphone and model rows, then the voice
// log. The two sync calls come after the controls they touch have been made, since neither checks
// for null.
QWidget *SettingsView::radioSection()
{
    Group g = group(QStringLiteral("Radio"));
    AppSettings &settings = m_session.appSettings();
    m_radioVoices = toggle(QStringLiteral("Radio voices"));
    m_controllerVoices = toggle(QStringLiteral("Controllers' voices while you're relieved"));
    m_vhf = toggle(QStringLiteral("VHF radio sound"));
    g.rows->addWidget(m_radioVoices);
    g.rows->addWidget(m_controllerVoices);
    g.rows->addWidget(m_vhf);
    m_pace = new QButtonGroup(this);
    g.rows->addWidget(Theme::labelledRow(QStringLiteral("Voice pace"), segments(m_pace, {QStringLiteral("Slower"), QStringLiteral("Normal"),
                                                                          QStringLiteral("Brisk")}),
                          260));
    m_volume = new QSlider(Qt::Horizontal);
    // The slider works in whole steps, so the volume from 0 to 1 is held in thousandths: 500
    // stands for 0.5.
    m_volume->setRange(0, 1000);
    g.rows->addWidget(Theme::labelledRow(QStringLiteral("Volume"), m_volume, 260));
    m_volume->setMinimumWidth(200);

    // This switch belongs to the radio voice object, unlike the others here, which write to the
    // settings; syncRadio() reads it back from the same place.
    connect(m_radioVoices, &QCheckBox::toggled, this, [this](bool on) { m_session.radioVoice().setEnabled(on); });
    connect(m_controllerVoices, &QCheckBox::toggled, &settings, &AppSettings::setControllerVoices);
    connect(m_vhf, &QCheckBox::toggled, &settings, &AppSettings::setVhfEffect);
    connect(m_pace, &QButtonGroup::idClicked, this, [this](int id) {
        // The three segments have ids 0 to 2, matching the three entries of paces: Brisk is id 2
        // and sets 1.15. A segment added to one must be added to the other.
        m_session.appSettings().setVoicePace(paces[id]);
        // Called directly, so clicking the segment already chosen checks it again even if the
        // unchanged value brings no signal.
        syncRadio();
    });
    connect(m_volume, &QSlider::valueChanged, this, [this](int value) { m_session.appSettings().setRadioVolume(value / 1000.0); });

    // The microphone Hold to Talk records from, and the on-device models.
    g.rows->addWidget(m_parts.microphoneRows ? m_parts.microphoneRows() : new MicrophoneRows(Microphones::shared()));
    // Each factory hands over a new widget, and the card takes it as a child.
    g.rows->addWidget(m_parts.modelRows ? m_parts.modelRows() : new OnDeviceModelRows(OnDeviceModelRows::all()));

    // The voice log: kept calls, their folder and clearing.
    m_voiceLog = toggle(QStringLiteral("Keep my last 50 voice calls on this computer"));
    g.rows->addWidget(m_voiceLog);
    // One container for the count, buttons and problem line, so that syncVoiceLog() can hide them
    // together while the log is off.
    m_voiceLogRows = new QWidget;
    auto *logRows = new QVBoxLayout(m_voiceLogRows);
    logRows->setContentsMargins(0, 0, 0, 0);
    m_voiceLogCount = Theme::label({}, Theme::font(14), Theme::textDim);
    m_voiceLogCount->setWordWrap(false);
    logRows->addWidget(Theme::labelledRow(QStringLiteral("Voice log"), m_voiceLogCount));
    auto *logButtons = new QHBoxLayout;
    m_showVoiceLog = new QPushButton(QStringLiteral("Show in Folder"));
    m_clearVoiceLog = new QPushButton(QStringLiteral("Clear"));
    m_showVoiceLog->setAutoDefault(false);
    m_clearVoiceLog->setAutoDefault(false);
    m_clearVoiceLog->setStyleSheet(QStringLiteral("QPushButton { color: rgb(255, 107, 107); } QPushButton:disabled { color: %1; }")
                                       .arg(Theme::css(Theme::textMuted)));
    logButtons->addWidget(m_showVoiceLog);
    logButtons->addWidget(m_clearVoiceLog);
    logButtons->addStretch();
    logRows->addLayout(logButtons);
    m_voiceLogProblem = Theme::label({}, Theme::font(12), Theme::accent);
    // Selectable, so the folder's path can be copied out of the message.
    m_voiceLogProblem->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_voiceLogProblem->hide();
    logRows->addWidget(m_voiceLogProblem);
    g.rows->addWidget(m_voiceLogRows);
    g.rows->addWidget(Theme::label(QStringLiteral("Each call's recording, what the speech engines heard and what the game made "
                                                  "of it. It stays on this device; nothing is sent."),
                                   Theme::font(12), Theme::textDim));
    VoiceLog *log = m_parts.voiceLog;
    connect(m_voiceLog, &QCheckBox::toggled, log, &VoiceLog::setEnabled);
    connect(m_showVoiceLog, &QPushButton::clicked, this, [this] {
        const QString folder = m_parts.voiceLog->folder();
        // Without a file manager nothing opens: say so, and where the calls are.
        const bool shown = m_parts.openFolder(folder);
        // A later click that succeeds empties and hides the message left by an earlier failure.
        m_voiceLogProblem->setText(shown ? QString()
                                         : QStringLiteral("Couldn't show the folder: no file manager is set up to open it. "
                                                          "The calls are in %1")
                                               .arg(QDir::toNativeSeparators(folder)));
        m_voiceLogProblem->setVisible(!shown);
    });
    connect(m_clearVoiceLog, &QPushButton::clicked, log, &VoiceLog::clear);
    connect(log, &VoiceLog::enabledChanged, this, &SettingsView::syncVoiceLog);
    connect(log, &VoiceLog::countChanged, this, &SettingsView::syncVoiceLog);
    syncVoiceLog();

    connect(&m_session.radioVoice(), &RadioVoice::enabledChanged, this, &SettingsView::syncRadio);
    // The list compiles only because the four signals have the same signature; one that carried a
    // different argument would need a connection of its own.
    for (auto signal : {&AppSettings::controllerVoicesChanged, &AppSettings::vhfEffectChanged, &AppSettings::voicePaceChanged,
                        &AppSettings::radioVolumeChanged})
        connect(&settings, signal, this, &SettingsView::syncRadio);
    syncRadio();
    return g.box;
}

// Refreshes every radio control whichever value changed, so one slot serves all five signals.
void SettingsView::syncRadio()
{
    const AppSettings &settings = m_session.appSettings();
    const bool voices = m_session.radioVoice().enabled();
    {
        // Without the blockers a refresh would write back. For the slider that would lose
        // precision: a stored 0.1234 shows as 123, and would be saved as 0.123.
        const QSignalBlocker a(m_radioVoices), b(m_controllerVoices), c(m_vhf), d(m_volume), e(m_pace);
        m_radioVoices->setChecked(voices);
        m_controllerVoices->setChecked(settings.controllerVoices());
        // Greyed while the voices are off; its value stays.
        m_controllerVoices->setEnabled(voices);
        m_vhf->setChecked(settings.vhfEffect());
        // Clamped first, so a stored 1.4 shows as 1000. Rounding rather than cutting off brings a
        // value saved by the slider back to the same step.
        m_volume->setValue(int(std::lround(std::clamp(settings.radioVolume(), 0.0, 1.0) * 1000)));
        for (int i = 0; i < 3; ++i) {
            const QSignalBlocker f(m_pace->button(i));
            // An exact comparison, which suits values taken from paces itself. A pace from
            // elsewhere, such as 0.9, leaves all three segments unchecked.
            m_pace->button(i)->setChecked(settings.voicePace() == paces[i]);
        }
        keepSegmentsReachable(m_pace);
    }
}

QString SettingsView::callsText(qsizetype count)
{
    return count == 1 ? QStringLiteral("1 call") : QString::number(count) + QStringLiteral(" calls");
}

// Runs for both signals of the log, and once when the section is built.
void SettingsView::syncVoiceLog()
{
    const VoiceLog &log = *m_parts.voiceLog;
    {
        const QSignalBlocker blocker(m_voiceLog);
        m_voiceLog->setChecked(log.enabled());
    }
    // The switch itself stays outside these rows, so the log can be turned on again.
    m_voiceLogRows->setVisible(log.enabled());
    m_voiceLogCount->setText(callsText(log.count()));
    // With no calls kept there is nothing to clear.
    m_clearVoiceLog->setEnabled(log.count() > 0);
}

QWidget *SettingsView::keysSection()
{
    // These rows are fixed text and read no key binding, so a key changed elsewhere has to be
    // changed here as well.
    Group g = group(QStringLiteral("Keys"), QStringLiteral("Hold the talk key, speak, let go: what you said is sent as one call."));
    const QList<std::pair<QString, QString>> keys{{QStringLiteral("Hold to talk"), QStringLiteral("Space (hold)")},
                                                  {QStringLiteral("Transmit a typed instruction"), QStringLiteral("Return")},
                                                  {QStringLiteral("Clear the command line"), QStringLiteral("Esc")},
                                                  {QStringLiteral("Send feedback"), QStringLiteral("Help menu")}};
    for (const auto &[label, value] : keys) {
        QLabel *v = Theme::label(value, Theme::font(14), Theme::textDim);
        v->setWordWrap(false);
        g.rows->addWidget(Theme::labelledRow(label, v));
    }
    return g.box;
}

QWidget *SettingsView::trainingSection()
{
    Group g = group(QStringLiteral("Training"));
    m_coach = toggle(QStringLiteral("Coach card open while you work"));
    g.rows->addWidget(m_coach);
    // Goes straight to the setting; the change signal on the next line covers changes made outside
    // this view.
    connect(m_coach, &QCheckBox::toggled, &m_session.appSettings(), &AppSettings::setCoachExpanded);
    connect(&m_session.appSettings(), &AppSettings::coachExpandedChanged, this, &SettingsView::syncTraining);
    syncTraining();
    return g.box;
}

void SettingsView::syncTraining()
{
    // Keeps the refresh from calling setCoachExpanded() with the value just read from it.
    const QSignalBlocker blocker(m_coach);
    m_coach->setChecked(m_session.appSettings().coachExpanded());
}

QWidget *SettingsView::aboutSection()
{
    Group g = group(QStringLiteral("About"));
    const QString version = QCoreApplication::applicationVersion();
    // Without an application version the row is left out and m_version stays null, so a caller of
    // versionValue() has to allow for that.
    if (!version.isEmpty()) {
        m_version = Theme::label(version, Theme::font(14), Theme::textDim);
        m_version->setWordWrap(false);
        g.rows->addWidget(Theme::labelledRow(QStringLiteral("Version"), m_version));
    }
    m_acknowledgementsButton = new QPushButton(QStringLiteral("Acknowledgements"));
    m_acknowledgementsButton->setAutoDefault(false);
    // Aligned left to keep the button's own width; otherwise it would fill the row.
    g.rows->addWidget(m_acknowledgementsButton, 0, Qt::AlignLeft);
    connect(m_acknowledgementsButton, &QPushButton::clicked, this, [this] { m_parts.showAcknowledgements(); });
    return g.box;
}
