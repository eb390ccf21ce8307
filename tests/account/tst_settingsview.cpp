/*
 * Works a SettingsView through its own widgets, both as a window with tabs and as an embedded
 * page, and checks the settings, session, account and voice log behind it. Many tests also change
 * those from the other side and expect the widgets to follow. Each Fixture builds the view over
 * objects of its own, with hooks that record what the view asks of the program. The runtimes,
 * their file lists and the environment variables belong to the whole process, so the test of the
 * on-device models sets them before it builds a view and puts the runtimes back at its end.
 */
#include "common/ExpectedCheck.h"
#include "common/HttpFixtureServer.h"
#include "account/AccountSection.h"
#include "common/TestPaths.h"
#include "account/Acknowledgements.h"
#include "account/AcknowledgementsView.h"
#include "account/MicrophoneRows.h"
#include "account/SettingsView.h"
#include "voice/MicrophoneTester.h"
#include "voice/Microphones.h"
#include "voice/OnDeviceModelRows.h"
#include "voice/OnDeviceRuntimes.h"
#include "voice/RadioVoiceDispatcher.h"
#include "voice/RadioVoiceEngine.h"
#include "account/SignInSheet.h"
#include "theme/SheetDim.h"
#include "engine/Account.h"
#include "engine/AppSettings.h"
#include "engine/EngineSession.h"
#include "engine/Profile.h"
#include "engine/RadioVoice.h"
#include "engine/SessionTestKit.h"
#include "voice/VoiceLog.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QTabBar>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QApplication>
#include <QTest>

#include "theme/Theme.h"

namespace tst_settingsview {

namespace {

// Makes the account's setters public, so that a test can put it in any signed-in state directly. A
// refresh is only counted, which lets the tests tell when the view asked for one.
struct TestAccount : Account
{
    TestAccount() : Account(QUrl("ws://127.0.0.1:1"), Purpose::premium) {}
    using Account::setChecking;
    using Account::setToken;
    using Account::setUser;
    int refreshes = 0;
    void refresh() override { ++refreshes; }
};

// Makes the setter public, so that a test can hand the profile its list of shifts.
struct MemoryProfile : Profile
{
    using Profile::setRecentShifts;
};

// Each shift gets an id of its own and is otherwise left at its defaults, which the account rows
// count as still to send.
QList<Profile::Shift> unsent(int count)
{
    QList<Profile::Shift> list;
    for (int i = 0; i < count; ++i) {
        Profile::Shift s;
        s.id = QUuid::createUuid();
        list.append(s);
    }
    return list;
}

// Where the fake runtimes say their model files are; none: they fetch them themselves.
std::optional<ModelListing> g_whisperFiles, g_kokoroFiles;

// Runtimes that load and say nothing: enough for the program to offer what they run.
struct QuietWhisper final : WhisperRuntime
{
    // Reads the global at each call, so a test can set the list after the view has been built.
    std::optional<ModelListing> listing(const QString &) const override { return g_whisperFiles; }
    std::expected<QString, QString> download(const QString &, const QString &folder, const std::function<void(double)> &) override
    {
        // Reports success with the folder it was given and writes nothing there.
        return folder;
    }
    std::expected<void, QString> create(const Config &) override { return {}; }
    bool hasTokenizer() const override { return false; }
    QList<int> encode(const QString &) const override { return {}; }
    int firstSpecialId() const override { return 0; }
    std::expected<QStringList, QString> transcribe(const QString &, const Options &) override { return QStringList(); }
};
struct QuietKokoro final : KokoroRuntime
{
    std::optional<ModelListing> listing() const override { return g_kokoroFiles; }
    std::expected<void, QString> create(const QString &) override { return {}; }
    std::expected<void, QString> prepare(const QStringList &) override { return {}; }
    std::expected<QByteArray, QString> synthesize(const QString &, const QString &, float) override
    {
        // Synthesis always fails, so no test can get sound out of this runtime.
        return std::unexpected(QStringLiteral("quiet"));
    }
};

// A session, an account and a career of the test's own under a settings view.
struct Fixture
{
    // The view is the last member and so is destroyed first, while the session, account, profile
    // and voice log it was given are still there.
    SessionEnv env;
    std::unique_ptr<EngineSession> session = env.makeSession();
    TestAccount account;
    MemoryProfile profile;
    QTemporaryDir logDir;
    VoiceLog voiceLog{env.store, logDir.filePath("VoiceLog")};
    Microphones mics{env.store, {[] { return QList<Microphones::Device>(); }, [] { return std::optional<QString>(); }}};
    QStringList folders;
    // What the openFolder hook returns; false plays a computer that could not show the folder.
    bool folderOpens = true;
    QList<QUrl> opened;
    int acknowledgements = 0;
    std::unique_ptr<SettingsView> view;

    // `programRows`: the on-device model rows as the program wires them, over the runtimes
    // installed in this process.
    explicit Fixture(bool embedded = false, bool programRows = false)
    {
        SettingsView::Parts parts;
        parts.account = &account;
        parts.profile = &profile;
        // Links are recorded instead of opened, so a test run starts no browser.
        parts.openURL = [this](const QUrl &url) { opened.append(url); };
        parts.showAcknowledgements = [this] { ++acknowledgements; };
        parts.voiceLog = &voiceLog;
        parts.openFolder = [this](const QString &folder) {
            folders.append(folder);
            return folderOpens;
        };
        // Radio rows over nothing of this machine's.
        parts.microphoneRows = [this] {
            // The device list is empty and the capture factory gives null, so these rows are there
            // to be shown and not to run a microphone test.
            return new MicrophoneRows(mics, [] { return std::make_unique<MicrophoneTester>([] { return nullptr; }); },
                                      [] { return std::optional<QString>(); });
        };
        // Left unset, modelRows has the view make its own rows over the installed runtimes.
        // Otherwise the rows are empty, whatever this process has installed.
        if (!programRows)
            parts.modelRows = [] { return new OnDeviceModelRows({}); };
        view = std::make_unique<SettingsView>(*session, embedded, parts);
    }
    // Returns a list and not one text, so that no choice at all, or two at once, shows up in a
    // comparison.
    QStringList checked(QButtonGroup *group) const
    {
        QStringList out;
        for (QAbstractButton *b : group->buttons())
            if (b->isChecked())
                out.append(b->text());
        return out;
    }
};

// Without QF_PICTURES no picture is saved, but the pending events are still handled, so a call
// also lets the view settle.
void grab(QWidget *widget, const QString &name)
{
    const QString dir = qEnvironmentVariable("QF_PICTURES");
    QCoreApplication::processEvents(); // pending layouts, as on screen
    if (!dir.isEmpty())
        widget->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace

class TestSettingsView : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once, before the first test.
    void initTestCase()
    {
        // The look the app gives itself at launch, for the pictures.
        Theme::registerFonts((qfBinDir() + QStringLiteral("/fonts")));
        Theme::applyDarkLook(*qApp);
    }
    void windowTabsAndSize();
    void openingWritesNothing();
    void radioToggles();
    void voiceLogRows();
    void radioTabTellsTheRuntimes();
    void pace_data();
    void pace();
    void trafficLevels_data();
    void trafficLevels();
    void accountRows_data();
    void accountRows();
    void accountActions();
    void expiryOpensOneSheet();
    void embeddedPage();
    void acknowledgements();
    void keyboard_data();
    void keyboard();
};

void TestSettingsView::windowTabsAndSize()
{
    // Set before the view is built: the second Fixture below, made with an empty version, has no
    // version label at all.
    QCoreApplication::setApplicationVersion("1.2.3");
    Fixture f;
    QTabWidget *tabs = f.view->tabs();
    QStringList labels;
    for (int i = 0; i < tabs->count(); ++i)
        labels.append(tabs->tabText(i));
    QCOMPARE(labels, (QStringList{"Account", "Traffic", "Radio", "Keys", "Training", "About"}));
    QCOMPARE(tabs->currentIndex(), 0);
    QCOMPARE(f.view->size(), QSize(560, 460));
    QCOMPARE(f.view->versionValue()->text(), QString("1.2.3"));
    f.view->show();
    // Each tab is made current before its picture, as the picture holds only the page on top.
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        grab(f.view.get(), "settings-out-" + labels[i]);
    }
    f.account.setToken(QString("T"));
    f.account.setUser(Account::User{"pilot", "Pilot", "pilot@example.com", ""});
    f.profile.setRecentShifts(unsent(12));
    tabs->setCurrentIndex(0);
    grab(f.view.get(), "settings-in-Account");
    // Tab 5 is About, the last of the labels above. Its button must be on the current page to be
    // clicked.
    tabs->setCurrentIndex(5);
    QTest::mouseClick(f.view->acknowledgementsButton(), Qt::LeftButton);
    QCOMPARE(f.acknowledgements, 1);

    QCoreApplication::setApplicationVersion(QString());
    Fixture noVersion;
    QVERIFY(!noVersion.view->versionValue());
}

// Looks for the keys and not their values: a view that wrote a default back while filling its
// widgets would fail here, though the setting would read the same.
void TestSettingsView::openingWritesNothing()
{
    Fixture f;
    f.view->show();
    for (const char *key : {"trafficLevel", "vhfEffect", "voicePace", "radioVolume", "controllerVoices", "coachExpanded", "radioVoice", "voiceLog"})
        QVERIFY2(!f.env.store.contains(key), key);
    // The embedded page is built along another path, so it is checked as well.
    Fixture g(true);
    g.view->show();
    QVERIFY(!g.env.store.contains("radioVolume"));
}

void TestSettingsView::radioToggles()
{
    Fixture f;
    // Both settings change after the view was built, so the checks that follow also show that the
    // widgets keep up with them.
    f.env.appSettings.setControllerVoices(false);
    f.session->radioVoice().setEnabled(false);
    QVERIFY(!f.view->controllerVoices()->isEnabled());
    QVERIFY(!f.view->controllerVoices()->isChecked());
    QVERIFY(!f.view->radioVoices()->isChecked());
    f.view->radioVoices()->click();
    QVERIFY(f.session->radioVoice().enabled());
    QVERIFY(f.view->controllerVoices()->isEnabled());
    QVERIFY(!f.view->controllerVoices()->isChecked()); // kept its value while greyed
    f.view->controllerVoices()->click();
    QVERIFY(f.env.appSettings.controllerVoices());
    // Turning the radio voices off greys the controller voices box but leaves its tick and the
    // stored setting alone, so the choice is back when the voices are turned on again.
    f.view->radioVoices()->click();
    QVERIFY(!f.view->controllerVoices()->isEnabled());
    QVERIFY(f.view->controllerVoices()->isChecked());
    QVERIFY(f.env.appSettings.controllerVoices());

    // The effect is on by default, so one click turns it off. The same holds for coachExpanded
    // below.
    f.view->vhfEffect()->click();
    QVERIFY(!f.env.appSettings.vhfEffect());
    // The slider counts in thousandths: 300 is stored as 0.3, and a stored 0.75 moves it to 750.
    f.view->volume()->setValue(300);
    QCOMPARE(f.env.appSettings.radioVolume(), 0.3);
    f.env.appSettings.setRadioVolume(0.75);
    QCOMPARE(f.view->volume()->value(), 750);
    f.view->coachExpanded()->click();
    QVERIFY(!f.env.appSettings.coachExpanded());
}

void TestSettingsView::voiceLogRows()
{
    QCOMPARE(SettingsView::callsText(0), QString("0 calls"));
    QCOMPARE(SettingsView::callsText(1), QString("1 call"));
    QCOMPARE(SettingsView::callsText(12), QString("12 calls"));
    Fixture f;
    f.view->show();
    // Tab 2 is Radio. Its page must be the current one for the clicks to land and for isVisible to
    // be true.
    f.view->tabs()->setCurrentIndex(2);
    QCOMPARE(f.view->voiceLogBox()->text(), QString("Keep my last 50 voice calls on this computer"));
    QVERIFY(f.view->voiceLogBox()->isChecked());
    QCOMPARE(f.view->voiceLogCount()->text(), QString("0 calls"));
    QVERIFY(!f.view->clearVoiceLog()->isEnabled());
    QTest::mouseClick(f.view->showVoiceLog(), Qt::LeftButton);
    // The folder is compared as a list, so a second call for one click would fail too.
    QCOMPARE(f.folders, QStringList{f.voiceLog.folder()});
    QVERIFY(f.view->voiceLogProblem()->isHidden());
    // Nothing could show it: the row says why, and where the calls are.
    f.folderOpens = false;
    QTest::mouseClick(f.view->showVoiceLog(), Qt::LeftButton);
    QVERIFY(!f.view->voiceLogProblem()->isHidden());
    QVERIFY(f.view->voiceLogProblem()->text().startsWith(QStringLiteral("Couldn't show the folder")));
    QVERIFY(f.view->voiceLogProblem()->text().contains(QDir::toNativeSeparators(f.voiceLog.folder())));
    // The next attempt that works takes the message away again.
    f.folderOpens = true;
    QTest::mouseClick(f.view->showVoiceLog(), Qt::LeftButton);
    QVERIFY(f.view->voiceLogProblem()->isHidden());
    f.view->voiceLogBox()->click();
    QVERIFY(!f.voiceLog.enabled());
    QVERIFY(f.view->voiceLogCount()->isHidden() || !f.view->voiceLogCount()->isVisible());
    QVERIFY(!f.view->showVoiceLog()->isVisible());
    // This time the change comes from the log and not from the box: the tick and the folder button
    // must both come back.
    f.voiceLog.setEnabled(true);
    QVERIFY(f.view->voiceLogBox()->isChecked());
    QVERIFY(f.view->showVoiceLog()->isVisible());
}

void TestSettingsView::pace_data()
{
    QTest::addColumn<double>("stored");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("0.85") << 0.85 << QStringList{"Slower"};
    QTest::newRow("1.0") << 1.0 << QStringList{"Normal"};
    QTest::newRow("1.15") << 1.15 << QStringList{"Brisk"};
    // A pace between the offered ones is not rounded to the nearest: no segment is chosen.
    QTest::newRow("0.9 shows none") << 0.9 << QStringList{};
}

void TestSettingsView::pace()
{
    QFETCH(double, stored);
    QFETCH(QStringList, shown);
    Fixture f;
    f.env.appSettings.setVoicePace(stored);
    QCOMPARE(f.checked(f.view->paceGroup()), shown);
    // The ids follow the order of the segments from 0, so 2 is Brisk.
    f.view->paceGroup()->button(2)->click();
    QCOMPARE(f.env.appSettings.voicePace(), 1.15);
    QCOMPARE(f.checked(f.view->paceGroup()), QStringList{"Brisk"});
    // A button that could be unticked by a second click would leave the group with no choice.
    f.view->paceGroup()->button(2)->click(); // the chosen one again stays chosen
    QCOMPARE(f.checked(f.view->paceGroup()), QStringList{"Brisk"});
}

void TestSettingsView::trafficLevels_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<bool>("detail");
    QTest::newRow("real") << "real" << QStringList{"Real"} << true;
    // A level that is not in the list checks no segment and hides the line that describes it.
    QTest::newRow("unknown id: none, no detail") << "huge" << QStringList{} << false;
}

void TestSettingsView::trafficLevels()
{
    QFETCH(QString, stored);
    QFETCH(QStringList, shown);
    QFETCH(bool, detail);
    Fixture f;
    f.view->show();
    f.env.appSettings.setTrafficLevel(stored);
    QCOMPARE(f.checked(f.view->trafficGroup()), shown);
    // Asks isHidden and not isVisible: the Account tab is in front here, so nothing on the Traffic
    // page is visible, whether it was hidden or not.
    QCOMPARE(!f.view->trafficDetail()->isHidden(), detail);
    if (detail)
        QCOMPARE(f.view->trafficDetail()->text(), QString("Every flight that flew that day."));

    // In the app the level goes to the engine; online it is only stored.
    f.session->setEndpoint(EngineEndpoint::onDevice);
    f.session->setHelloSent(true);
    // Taken as a starting point, so that messages sent before the click do not matter to the
    // counts below.
    const int before = f.env.core.count("sendLocal");
    f.view->trafficGroup()->button(0)->click();
    QCOMPARE(f.env.appSettings.trafficLevel(), QString("light"));
    QCOMPARE(f.checked(f.view->trafficGroup()), QStringList{"Light"});
    QCOMPARE(f.env.core.count("sendLocal"), before + 1);
    f.session->setEndpoint(EngineEndpoint::online);
    // The second click is made online: the setting changes to normal, while the count stays at the
    // one message from the first click.
    f.view->trafficGroup()->button(1)->click();
    QCOMPARE(f.env.appSettings.trafficLevel(), QString("normal"));
    QCOMPARE(f.env.core.count("sendLocal"), before + 1);

    // A new list from the core replaces the segments.
    TrafficLevels two;
    two.defaultLevel = "a";
    // The stored level is normal by now, which this list calls B. So B is checked and its detail
    // shown, not the list's default, a.
    two.levels = {{"a", "A", "first"}, {"normal", "B", "second"}};
    f.session->setTrafficLevels(two);
    QCOMPARE(f.view->trafficGroup()->buttons().size(), 2);
    QCOMPARE(f.checked(f.view->trafficGroup()), QStringList{"B"});
    QCOMPARE(f.view->trafficDetail()->text(), QString("second"));
}

void TestSettingsView::accountRows_data()
{
    QTest::addColumn<std::optional<Account::User>>("user");
    QTest::addColumn<bool>("checking");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("value");
    // The value is the first of these that is filled in: the e-mail, then the display name, then
    // the user name.
    QTest::newRow("e-mail") << std::optional<Account::User>({"u", "D", "e@example.com", ""}) << false << "Signed in as" << "e@example.com";
    QTest::newRow("display name") << std::optional<Account::User>({"u", "D", "", ""}) << false << "Signed in as" << "D";
    QTest::newRow("user name") << std::optional<Account::User>({"u", "", "", ""}) << false << "Signed in as" << "u";
    QTest::newRow("checking") << std::optional<Account::User>() << true << "Signed in" << "Checking…";
    // A token with no user and no check under way: the label stays at Signed in, and the value is
    // blank.
    QTest::newRow("check failed") << std::optional<Account::User>() << false << "Signed in" << "";
}

void TestSettingsView::accountRows()
{
    QFETCH(std::optional<Account::User>, user);
    QFETCH(bool, checking);
    QFETCH(QString, label);
    QFETCH(QString, value);
    Fixture f;
    AccountSection *section = f.view->accountSection();
    f.view->show();
    QVERIFY(section->signInButton()->isVisible());
    // Shown without a token: there is nothing to check, so no refresh was asked for.
    QCOMPARE(f.account.refreshes, 0);
    // The account is filled in while the view is hidden, so that the refresh counted below comes
    // from showing it again.
    f.view->hide();
    f.account.setToken(QString("T"));
    f.account.setUser(user);
    f.account.setChecking(checking);
    f.view->show();
    // Shown with a token and no user: the token is checked.
    QCOMPARE(f.account.refreshes, user ? 0 : 1);
    QVERIFY(!section->signInButton()->isVisible());
    QCOMPARE(section->whoLabel()->text(), label);
    QCOMPARE(section->whoValue()->text(), value);
    // Three counts for three wordings: none, the singular, and the plural.
    for (const auto &[count, line] : {std::pair{0, "Up to date"}, {1, "1 shift to send"}, {12, "12 shifts to send"}}) {
        f.profile.setRecentShifts(unsent(count));
        QCOMPARE(section->careerValue()->text(), QString(line));
    }
}

void TestSettingsView::accountActions()
{
    Fixture f;
    f.view->show();
    f.account.setToken(QString("T"));
    QTest::mouseClick(f.view->accountSection()->manageButton(), Qt::LeftButton);
    // value(0) gives an empty address if nothing was opened, so a click without effect fails the
    // comparison instead of reading past the list.
    QCOMPARE(f.opened.value(0), QUrl(AccountSection::siteAddress() + "/account/"));
    // The slash that ends the site's address is not doubled.
    QCOMPARE(AccountSection::accountPage("https://example.com/"), std::optional<QUrl>(QUrl("https://example.com/account/")));
    // A scheme that is not a web one gives no page, and neither does text that is no address.
    QCOMPARE(AccountSection::accountPage("file:///etc"), std::nullopt);
    QCOMPARE(AccountSection::accountPage("not a site"), std::nullopt);
    QTest::mouseClick(f.view->accountSection()->signOutButton(), Qt::LeftButton);
    QCOMPARE(f.account.token(), std::nullopt);
    QVERIFY(f.view->accountSection()->signInButton()->isVisible());
    // The sheet from the button; Close leaves both flags false.
    QTest::mouseClick(f.view->accountSection()->signInButton(), Qt::LeftButton);
    // The pointer turns null when the sheet is deleted. That may come only once events are
    // handled, so the check after Close waits for it.
    QPointer<SignInSheet> sheet = f.view->accountSection()->sheet();
    QVERIFY(sheet);
    grab(sheet, "signin-email-premium");
    QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
    QTRY_VERIFY(!sheet);
    QVERIFY(!f.account.sheetShown());
    QTest::mouseClick(f.view->accountSection()->signInButton(), Qt::LeftButton);
    QVERIFY(f.view->accountSection()->sheet()); // opens again
}

void TestSettingsView::expiryOpensOneSheet()
{
    // The Settings window and the lobby's page both up: one sheet.
    Fixture f;
    // The second view shares the account and profile of the first. Its other hooks stay unset, as
    // this test presses nothing on it but the sheet.
    SettingsView::Parts parts;
    parts.account = &f.account;
    parts.profile = &f.profile;
    SettingsView page(*f.session, true, parts);
    f.view->show();
    page.show();
    f.account.setToken(QString("T"));
    f.account.expire();
    // The wait leaves room for a sheet that opens from the event loop and not within expire
    // itself.
    QTRY_VERIFY(f.view->accountSection()->sheet());
    QTRY_VERIFY(page.accountSection()->sheet());
    // Both sections give the same pointer: each knows the sheet, whichever of them opened it.
    QCOMPARE(page.accountSection()->sheet(), f.view->accountSection()->sheet());
    QCOMPARE(f.view->accountSection()->sheet()->noticeBanner()->text(), Account::expiryText(Account::Purpose::premium));
    QPointer<SignInSheet> sheet = f.view->accountSection()->sheet();
    QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
    QTRY_VERIFY(!sheet);
    QVERIFY(!f.account.sheetShown());

    // An expiry while hidden opens the sheet once the section shows.
    Fixture g;
    // Here the token runs out before the view has ever been shown, so at first there must be no
    // sheet.
    g.account.setToken(QString("T"));
    g.account.expire();
    QVERIFY(!g.view->accountSection()->sheet());
    g.view->show();
    QTRY_VERIFY(g.view->accountSection()->sheet());
}

void TestSettingsView::embeddedPage()
{
    Fixture f(true);
    // The embedded page has no tab widget, so tests written for the window's tabs cannot use this
    // form.
    QVERIFY(!f.view->tabs());
    // Wider than the page may grow, so that the limit and not the window decides the width.
    f.view->resize(1200, 800);
    f.view->show();
    QCoreApplication::processEvents();
    QVERIFY(f.view->accountSection()->width() <= SettingsView::embeddedMaxWidth);
    QVERIFY(f.view->accountSection()->width() > SettingsView::embeddedMaxWidth - 120); // uses the room it has
    // Climbs from the account section to the nearest parent that carries the width limit. Widgets
    // without one have a huge maximum, so running out of parents means that nobody set it.
    const QWidget *form = f.view->accountSection()->parentWidget();
    while (form && form->maximumWidth() > SettingsView::embeddedMaxWidth)
        form = form->parentWidget();
    QVERIFY(form);
    grab(f.view.get(), "settings-embedded");

    // The sign-in sheet opened from the page dims the whole window behind it, while it is up.
    QVERIFY(!SheetDim::over(f.view->window()));
    // The same pixel near the corner is read before and after the sheet opens.
    const QColor before = f.view->grab().toImage().pixelColor(6, 6);
    QTest::mouseClick(f.view->accountSection()->signInButton(), Qt::LeftButton);
    QPointer<SignInSheet> sheet = f.view->accountSection()->sheet();
    QVERIFY(sheet);
    QTRY_VERIFY(SheetDim::over(f.view->window()));
    QCOMPARE(SheetDim::over(f.view->window())->geometry(), f.view->window()->rect());
    const QColor dimmed = f.view->grab().toImage().pixelColor(6, 6);
    // Black cannot get darker, so a background that was already black is let through.
    QVERIFY2(dimmed.lightnessF() < before.lightnessF() || before.lightnessF() == 0,
             qPrintable(QStringLiteral("%1 -> %2").arg(before.name(), dimmed.name())));
    // The dimming must follow the window to its new size, or a strip would stay bright.
    f.view->resize(1000, 700);
    QCOMPARE(SheetDim::over(f.view->window())->geometry(), f.view->window()->rect());
    grab(f.view.get(), "settings-embedded-signing-in");
    QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
    QTRY_VERIFY(!sheet);
    QVERIFY(!SheetDim::over(f.view->window()));
}

void TestSettingsView::acknowledgements()
{
    // Alpha has a version, a text with spare blank lines and a file; Beta has no version, no text
    // and an address that is not valid. Both must decode.
    const QByteArray json = R"({"intro":"Thanks.","sections":[{"title":"Libraries","items":[
        {"id":"a","name":"Alpha","version":"2","platforms":"Linux","use":"Things.","licence":"MIT","url":"https://a.example",
         "text":"A\n\n\nB\n\n","files":["nowhere.txt"]},
        {"id":"b","name":"Beta","platforms":"Linux","use":"More.","licence":"BSD","url":"::bad"}]}]})";
    const std::expected<Acknowledgements, QString> decoded = Acknowledgements::decode(json);
    QF_VERIFY_EXPECTED(decoded);
    const Acknowledgements::Item alpha = decoded->sections[0].items[0];
    const Acknowledgements::Item beta = decoded->sections[0].items[1];
    QCOMPARE(alpha.heading(), QString("Alpha 2"));
    QCOMPARE(beta.heading(), QString("Beta"));
    // A reader that finds no file, so the one Alpha names has to show up as missing.
    const auto none = [](const QString &) { return std::optional<QString>(); };
    // The blank lines within and after the text leave no empty paragraphs: A and B are all that
    // remains of it. A rule stands before each text.
    QCOMPARE(Acknowledgements::paragraphs(Acknowledgements::texts(alpha, none)),
             (QStringList{"────────", "A", "B", "────────", "(nowhere.txt is missing from this build.)"}));
    QVERIFY(Acknowledgements::paragraphs(Acknowledgements::texts(beta, none)).isEmpty());
    QVERIFY(!Acknowledgements::decode(R"({"intro":"x"})").has_value()); // no sections
    // One item with only an id makes the whole file fail to decode; it is not skipped.
    QVERIFY(!Acknowledgements::decode(R"({"intro":"x","sections":[{"title":"t","items":[{"id":"a"}]}]})").has_value());

    AcknowledgementsView view(*decoded);
    view.show();
    // Keyboard focus needs an active window, so the keys below wait for it.
    QVERIFY(QTest::qWaitForWindowActive(&view));
    QCOMPARE(view.list()->count(), 4); // intro, section header, two items
    // By keyboard: Return on a row opens it and leaves the sheet up; the way back returns to the list.
    view.list()->setFocus();
    // Row 0 is the intro and row 1 the section header, so row 2 is Alpha.
    view.list()->setCurrentRow(2);
    QTest::keyClick(view.list(), Qt::Key_Return);
    QVERIFY(view.showsDetail());
    QVERIFY(view.isVisible());
    grab(&view, "acknowledgements-detail");
    QTest::mouseClick(view.backButton(), Qt::LeftButton);
    QVERIFY(!view.showsDetail());
    // Focus goes back to the list, so the arrow keys work again at once.
    QCOMPARE(view.focusWidget(), view.list());
    AcknowledgementsView missing(std::nullopt);
    QCOMPARE(missing.missingLabel()->text(), QString("The acknowledgements are missing from this build."));
    grab(&missing, "acknowledgements-missing");

    // The shipped file decodes, and every text it names is there.
    qputenv("QF_RESOURCES_DIR", qfBinDir().toLocal8Bit());
    // Read only after the folder is set, as this is where the shipped file is looked for.
    const std::optional<Acknowledgements> &shipped = Acknowledgements::shipped();
    QVERIFY(shipped.has_value());
    for (const Acknowledgements::Section &section : shipped->sections)
        for (const Acknowledgements::Item &item : section.items)
            for (const QString &file : item.files)
                QVERIFY2(Acknowledgements::readResource(file).has_value(), qPrintable(file));
    AcknowledgementsView list;
    list.show();
    grab(&list, "acknowledgements-list");
}

void TestSettingsView::keyboard_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("pace"); // else the traffic level
    QTest::addColumn<QStringList>("segments");
    // The tab numbers are places in the row of tabs: 1 is Traffic and 2 is Radio.
    QTest::newRow("traffic level") << 1 << false << QStringList{"Light", "Moderate", "Real"};
    QTest::newRow("voice pace") << 2 << true << QStringList{"Slower", "Normal", "Brisk"};
}

// Every segment of a picker is reached with Tab and chosen with Space, whichever one is chosen
// now; Tab stops only where it shows the focus.
void TestSettingsView::keyboard()
{
    QFETCH(int, tab);
    QFETCH(bool, pace);
    QFETCH(QStringList, segments);
    Fixture f;
    f.view->show();
    // Without an active window focusWidget gives null and there would be nothing to send the keys
    // to.
    QVERIFY(QTest::qWaitForWindowActive(f.view.get()));
    f.view->tabs()->setCurrentIndex(tab);
    QButtonGroup *group = pace ? f.view->paceGroup() : f.view->trafficGroup();
    // Starts at the tab bar, presses Tab 14 times and gathers the group's segments in the order
    // they took the focus. A stop on nothing or on a scroll area returns a text naming it, so the
    // comparison with the segments fails and says where.
    const auto tabStops = [&] {
        f.view->tabs()->tabBar()->setFocus();
        QStringList reached;
        for (int i = 0; i < 14; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *w = QApplication::focusWidget();
            if (!w || qobject_cast<QAbstractScrollArea *>(w))
                return QStringList{QString("a stop that shows nothing: ") + (w ? w->metaObject()->className() : "none")};
            if (auto *b = qobject_cast<QAbstractButton *>(w); b && group->buttons().contains(b))
                reached.append(b->text());
        }
        // Fourteen presses may go round the window more than once. The first meeting with each
        // segment is kept, so the order stays.
        reached.removeDuplicates();
        return reached;
    };
    // The segments are looked for before each choice: first with the default chosen, then with the
    // third, then with the first.
    for (const QString &choose : {segments[2], segments[0], segments[1]}) {
        QCOMPARE(tabStops().join(", "), segments.join(", "));
        f.view->tabs()->tabBar()->setFocus();
        // This loop has no limit of its own. It ends because tabStops has just shown that every
        // segment can be reached.
        while (qobject_cast<QAbstractButton *>(QApplication::focusWidget()) == nullptr
               || qobject_cast<QAbstractButton *>(QApplication::focusWidget())->text() != choose)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(f.checked(group), QStringList{choose});
        // The segments stand in the order of paces and of the session's levels, so the place of
        // the text gives the value to expect: Brisk is number 2.
        if (pace)
            QCOMPARE(f.env.appSettings.voicePace(), SettingsView::paces[segments.indexOf(choose)]);
        else
            QCOMPARE(f.env.appSettings.trafficLevel(), f.session->trafficLevels().levels[segments.indexOf(choose)].id);
    }
}

void TestSettingsView::radioTabTellsTheRuntimes()
{
    // Gathers the texts of the buttons that offer a download, sorted so that the order of the
    // widgets does not matter.
    const auto downloads = [](QWidget *view) {
        QStringList out;
        for (QPushButton *b : view->findChildren<QPushButton *>())
            if (b->text().startsWith(QStringLiteral("Download")))
                out.append(b->text());
        out.sort();
        return out;
    };
    // Makes a dispatcher over the given core, as the radio would have, and looks for an engine by
    // name. The dispatcher lives only for this call.
    const auto kokoroSpeaks = [](CoreRuntime &core) {
        std::unique_ptr<RadioVoiceDispatcher> voice(RadioVoiceDispatcher::create(core));
        for (RadioVoiceEngine *e : voice->engines())
            if (e->name() == QStringLiteral("kokoro"))
                return true;
        return false;
    };
    // The models land in a folder of the test's own.
    QTemporaryDir home;
    // Set before either Fixture, so that what the program stores for its models goes into the
    // temporary folder.
    qputenv("QF_SUPPORT_DIR", home.path().toUtf8());
    // This computer: no runtime, so no download is offered and the rows say what speaks and
    // hears instead.
    {
        // The second argument leaves modelRows to the program, which is what this test is about.
        Fixture f(false, true);
        f.view->tabs()->setCurrentIndex(2);
        f.view->show();
        auto *rows = f.view->findChild<OnDeviceModelRows *>();
        QVERIFY(rows);
        QCOMPARE(rows->rows().size(), 0);
        QVERIFY(rows->texts().contains(OnDeviceRuntimes::noSpeechRuntime()));
        QVERIFY(rows->texts().contains(OnDeviceRuntimes::builtInRecognizerHears()));
        QVERIFY(rows->texts().contains(OnDeviceRuntimes::systemVoiceSpeaks()));
        // Speech works without a runtime: nothing reads as missing or as an install to make.
        for (const QString &text : rows->texts())
            QVERIFY2(!text.contains(QStringLiteral("is installed")) && !text.contains(QStringLiteral("aren\x27t installed")),
                     qPrintable(text));
        QVERIFY(rows->texts().contains(OnDeviceModelRows::voicesOffExplanation()));
        QCOMPARE(downloads(f.view.get()), QStringList());
        QVERIFY(!OnDeviceRuntimes::radioVoice());
        QVERIFY(!kokoroSpeaks(f.env.core));
        grab(f.view.get(), "settings-radio-no-runtime");
    }
    // A computer with the runtimes: the program's own wiring makes the on-device voice, hands
    // it to the radio, and offers both models.
    OnDeviceRuntimes::installed().kokoro = [] { return std::make_unique<QuietKokoro>(); };
    // Both factories are in place before the next view is built, which picks its rows from what is
    // installed at that time.
    OnDeviceRuntimes::installed().whisper = [] { return std::make_unique<QuietWhisper>(); };
    {
        Fixture f(false, true);
        f.view->tabs()->setCurrentIndex(2);
        f.view->show();
        auto *rows = f.view->findChild<OnDeviceModelRows *>();
        QVERIFY(rows);
        QVERIFY(OnDeviceRuntimes::radioVoice());
        // One row for each runtime: one for hearing and one for speaking.
        QCOMPARE(rows->rows().size(), 2);
        QVERIFY(!rows->texts().contains(OnDeviceRuntimes::noSpeechRuntime()));
        QVERIFY(!rows->texts().contains(OnDeviceModelRows::voicesOffExplanation()));
        QVERIFY(rows->texts().contains(OnDeviceModelRows::explanation()));
        QVERIFY(kokoroSpeaks(f.env.core));
        grab(f.view.get(), "settings-radio-fake-runtime");

        // Runtimes that list their files: each row's Download has the program's checked
        // downloader fetch them from where they are served into the Models folder.
        HttpFixtureServer http;
        // The two bodies differ in length and content, so files that were swapped or cut short
        // would not match.
        const QByteArray speech(120000, 's'), voices(90000, 'v');
        http.serve(QStringLiteral("/speech/model.bin"), speech);
        http.serve(QStringLiteral("/voices/voices.bin"), voices);
        // Size and checksum are taken from the body that is served, so the downloader's check has
        // to succeed.
        const auto listed = [](const QString &name, const QByteArray &body) {
            return ModelDownloader::File{name, body.size(), QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex()};
        };
        // Set before the clicks below. Up to here both lists were empty, which means a runtime
        // that fetches its files itself.
        g_whisperFiles = ModelListing{http.url(QStringLiteral("/speech/")), {listed(QStringLiteral("model.bin"), speech)}};
        g_kokoroFiles = ModelListing{http.url(QStringLiteral("/voices/")), {listed(QStringLiteral("voices.bin"), voices)}};
        // Both downloads are started before either is waited for, so they may run side by side.
        for (OnDeviceModelRow *row : rows->rows()) {
            QVERIFY2(row->buttonText().startsWith(QStringLiteral("Download")), qPrintable(row->buttonText()));
            QTest::mouseClick(row->findChild<QPushButton *>(), Qt::LeftButton);
        }
        // Only for the message of a failed wait: what each row's button and detail said at that
        // moment.
        const auto states = [&] {
            QStringList out;
            for (OnDeviceModelRow *r : rows->rows())
                out.append(r->buttonText() + QStringLiteral(": ") + r->detailText());
            return out.join(QStringLiteral("; "));
        };
        // Asks for the rows afresh at each try. A row is ready when its button offers Delete,
        // which means its model is there.
        const auto allReady = [&] {
            const QList<OnDeviceModelRow *> list = rows->rows();
            return std::all_of(list.begin(), list.end(), [](OnDeviceModelRow *r) { return r->buttonText() == QStringLiteral("Delete"); });
        };
        QTRY_VERIFY2_WITH_TIMEOUT(allReady(), qPrintable(states()), 20000);
        // A file that cannot be opened counts as not matching, so a missing download fails here
        // too.
        const auto holds = [](const QString &path, const QByteArray &body) {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) && file.readAll() == body;
        };
        const QString models = home.path() + QStringLiteral("/Models");
        // Each model has a folder of its own under Models, and the speech model keeps its name in
        // the path.
        QVERIFY(holds(models + QStringLiteral("/speech-downloads/openai_whisper-base.en/model.bin"), speech));
        QVERIFY(holds(models + QStringLiteral("/kokoro/voices.bin"), voices));
        // One request for each file: nothing was fetched twice.
        QCOMPARE(http.requests, 2);
        // The lists go back to empty while the view is still up, as the server they point to ends
        // with this block.
        g_whisperFiles.reset();
        g_kokoroFiles.reset();
    }
    // The runtimes belong to the whole process: tests that run after this one would otherwise find
    // the fakes installed.
    OnDeviceRuntimes::installed() = {};
    qunsetenv("QF_SUPPORT_DIR");
}

} // namespace tst_settingsview

QTEST_MAIN(tst_settingsview::TestSettingsView)
#include "tst_settingsview.moc"
