/*
 * Drives the feedback form through its child widgets, looked up by object name, and checks both
 * what the form shows and what the desk behind it has saved. The form tests give each desk a
 * temporary folder of its own and wait for it to load before any sheet is built on it. Sheets
 * refer to their desk and follow its changes, so the desk has to outlive them. The sheet's two
 * ways out, opening a link and showing a folder, are replaced by lambdas before the buttons that
 * use them are clicked. The last test works a level higher, with two main windows that share one
 * app-wide sheet state.
 */
#include "app/AppSheets.h"
#include "common/TestPaths.h"
#include "app/FeedbackDesk.h"
#include "app/FeedbackSheet.h"
#include "app/MainWindow.h"
#include "theme/Theme.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

namespace tst_feedbacksheet {

using Kind = FeedbackDesk::Kind;

namespace {

// Runs the event loop until the desk reports that it has loaded, for five seconds at the longest.
// The spy is attached before the loop runs, since a signal sent earlier would not be counted.
std::unique_ptr<FeedbackDesk> loadedDesk(const QString &folder)
{
    auto desk = std::make_unique<FeedbackDesk>(folder);
    QSignalSpy loaded(desk.get(), &FeedbackDesk::loaded);
    loaded.wait(5000);
    return desk;
}

// The search goes through all levels of children and needs both type and object name to match. It
// gives null otherwise, so renaming a widget in the sheet means changing the name here too.
template <typename T> T *child(QWidget *sheet, const char *name)
{
    return sheet->findChild<T *>(QString::fromLatin1(name));
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data only fills
// the table for its namesake, which then runs once for each row.
class TestFeedbackSheet : public QObject
{
    Q_OBJECT

private slots:
    // The saved-state picture in the app's own faces and look.
    void initTestCase()
    {
        Theme::registerFonts((qfBinDir() + QStringLiteral("/fonts")));
        Theme::applyDarkLook(*qApp);
    }
    void saveDisabledForWhitespace_data();
    void saveDisabledForWhitespace();
    void kindChangesPlaceholderKeepsText();
    void noteNamesSelectedAircraft();
    void savingShowsThanksAndHandsOff();
    void nothingOpensItShowsWhereItIs_data();
    void nothingOpensItShowsWhereItIs();
    void keptTextCounts_data();
    void keptTextCounts();
    void failedSaveKeepsFormAndShowsProblem();
    void keysSaveAndClose();
    void helpMenuOpensOneSheetPerWindow();
};

void TestFeedbackSheet::saveDisabledForWhitespace_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enabled");
    // Qt Test stores a plain literal as a QString when it is streamed into a row, so these values
    // fit the QString column.
    QTest::newRow("empty") << "" << false;
    QTest::newRow("spaces") << "    " << false;
    QTest::newRow("line breaks and tabs") << "\n\t \r\n" << false;
    // U+00A0 is white space outside ASCII: a test for blanks that knew only spaces, tabs and line
    // breaks would enable Save here.
    QTest::newRow("no-break space") << QString(QChar(0x00A0)) << false;
    QTest::newRow("text inside spaces") << "  x  " << true;
}

void TestFeedbackSheet::saveDisabledForWhitespace()
{
    QFETCH(QString, text);
    QFETCH(bool, enabled);
    QTemporaryDir dir;
    auto desk = loadedDesk(dir.path());
    FeedbackSheet sheet(*desk, {});
    child<QPlainTextEdit>(&sheet, "message")->setPlainText(text);
    QCOMPARE(child<QPushButton>(&sheet, "save")->isEnabled(), enabled);
    // Calling save() directly goes round the button, so the refusal has to be in save() itself and
    // not just in the button's disabled state.
    sheet.save(); // a disabled Save writes nothing
    QCOMPARE(desk->saved().size(), enabled ? 1 : 0);
}

void TestFeedbackSheet::kindChangesPlaceholderKeepsText()
{
    QTemporaryDir dir;
    auto desk = loadedDesk(dir.path());
    FeedbackSheet sheet(*desk, {});
    auto *message = child<QPlainTextEdit>(&sheet, "message");
    QCOMPARE(sheet.kind(), Kind::Bug);
    QCOMPARE(message->placeholderText(), "What happened, and what did you expect?");
    message->setPlainText("Half typed");
    child<QPushButton>(&sheet, "kind-idea")->click();
    QCOMPARE(sheet.kind(), Kind::Idea);
    QCOMPARE(message->placeholderText(), "What would make it better?");
    child<QPushButton>(&sheet, "kind-love")->click();
    QCOMPARE(message->placeholderText(), "What do you like?");
    // The kind buttons exclude one another: picking another kind has to uncheck the one the sheet
    // started with.
    QVERIFY(!child<QPushButton>(&sheet, "kind-bug")->isChecked());
    QCOMPARE(message->toPlainText(), "Half typed");
}

void TestFeedbackSheet::noteNamesSelectedAircraft()
{
    // With no "selected" entry in the context, the list closes up without a gap or a spare comma.
    QCOMPARE(FeedbackSheet::noteText({}), "Sent with it: your position, the sim time, the last radio calls and the app "
                                          "version. Saved on this computer for now.");
    // The callsign goes between the sim time and the radio calls, with a comma of its own.
    QCOMPARE(FeedbackSheet::noteText({{"selected", "AAL1960"}}),
             "Sent with it: your position, the sim time, AAL1960, the last radio calls and the app version. Saved on "
             "this computer for now.");
}

void TestFeedbackSheet::savingShowsThanksAndHandsOff()
{
    QTemporaryDir dir;
    auto desk = loadedDesk(dir.path());
    const FeedbackDesk::Context context{{"engine", "this computer"}, {"simTime", "14:05"}};
    FeedbackSheet sheet(*desk, context);
    QList<QUrl> opened;
    QStringList shown;
    // Returning true tells the sheet that the link was opened, so it has no reason to show the
    // path.
    sheet.openUrl = [&](const QUrl &url) { opened << url; return true; };
    // The second argument is the callback for failure. Leaving it uncalled counts as success,
    // which the check on "savedAt" below relies on.
    sheet.showInFolder = [&](const QString &path, const std::function<void()> &) { shown << path; };

    child<QPushButton>(&sheet, "kind-idea")->click();
    // The blanks at both ends are there to be trimmed: the saved message starts at "A" and ends at
    // "scope".
    child<QPlainTextEdit>(&sheet, "message")->setPlainText("  A wind barb on the scope \n");
    child<QPushButton>(&sheet, "save")->click();

    QVERIFY(sheet.savedReport());
    const FeedbackDesk::Report report = *sheet.savedReport();
    QCOMPARE(report.kind, Kind::Idea);
    QCOMPARE(report.message, "A wind barb on the scope");
    QCOMPARE(report.context, context); // the snapshot taken when the sheet was shown
    // value(0) gives a default report when the list is empty, so a missing save fails the
    // comparison instead of stopping the whole run.
    QCOMPARE(desk->saved().value(0), report);
    QCOMPARE(child<QLabel>(&sheet, "kept")->text(),
             "It's kept with your report on this computer. To send it now, email it.");
    // This sheet is never shown, so isVisible() would be false for every child. isHidden() tells
    // whether the button itself was hidden.
    QVERIFY(!child<QPushButton>(&sheet, "emailIt")->isHidden());
    QVERIFY(sheet.grab().save(qfBinDir() + "/app_feedback_saved.png"));

    child<QPushButton>(&sheet, "emailIt")->click();
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened.at(0).scheme(), "mailto");
    // The body is percent-encoded inside the link. Full decoding brings back its spaces and line
    // breaks for comparison with the plain text.
    QCOMPARE(QUrlQuery(opened.at(0)).queryItemValue("body", QUrl::FullyDecoded), FeedbackDesk::mailBody(report));
    child<QPushButton>(&sheet, "showReports")->click();
    QCOMPARE(shown, QStringList{dir.path() + "/" + report.id + ".json"});
    QVERIFY(QFileInfo::exists(shown.at(0)));
    // Both went somewhere: no path is shown.
    QVERIFY(child<QLabel>(&sheet, "savedAt")->isHidden());

    // No way back to the form: a second save is refused.
    sheet.save();
    QCOMPARE(desk->saved().size(), 1);

    // Without a mail address there is no "Email it".
    desk->setSupportAddress("");
    FeedbackSheet second(*desk, {});
    child<QPlainTextEdit>(&second, "message")->setPlainText("Second");
    second.save();
    QVERIFY(child<QPushButton>(&second, "emailIt")->isHidden());
}

void TestFeedbackSheet::nothingOpensItShowsWhereItIs_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("later"); // the file manager refused after a while, not at once
    QTest::addColumn<QString>("why");
    QTest::newRow("Email it, no mail program") << "emailIt" << false << FeedbackSheet::noMailProgram();
    QTest::newRow("Show the reports, no file manager") << "showReports" << false << FeedbackSheet::noFileManager();
    QTest::newRow("Show the reports, the file manager refused") << "showReports" << true << FeedbackSheet::noFileManager();
}

void TestFeedbackSheet::nothingOpensItShowsWhereItIs()
{
    // Where nothing on this computer opens the mail link or the folder, the sheet says where
    // the report is, as text the player can select and copy.
    QFETCH(QString, button);
    QFETCH(bool, later);
    QFETCH(QString, why);
    QTemporaryDir dir;
    auto desk = loadedDesk(dir.path());
    FeedbackSheet sheet(*desk, {});
    // Holds the failure callback in the row where the refusal comes late, so the test can choose
    // the moment it arrives.
    std::function<void()> refuse;
    sheet.openUrl = [](const QUrl &) { return false; };
    sheet.showInFolder = [&](const QString &, std::function<void()> failed) {
        if (later)
            refuse = std::move(failed);
        else
            failed();
    };
    child<QPlainTextEdit>(&sheet, "message")->setPlainText("The strip bay is empty");
    child<QPushButton>(&sheet, "save")->click();
    QVERIFY(sheet.savedReport());
    auto *savedAt = child<QLabel>(&sheet, "savedAt");
    QVERIFY(savedAt->isHidden());
    child<QPushButton>(&sheet, qPrintable(button))->click();
    if (later) {
        // Until the refusal comes, the sheet must take the request as having worked.
        QVERIFY(savedAt->isHidden());
        refuse();
    }
    // The label shows the path as the platform writes it, with backslashes on Windows, so the
    // expected text is converted too.
    const QString path = QDir::toNativeSeparators(dir.path() + "/" + sheet.savedReport()->id + ".json");
    QVERIFY(QFileInfo::exists(path));
    QVERIFY(!savedAt->isHidden());
    QCOMPARE(savedAt->text(), why + " The report is saved at:\n" + path);
    // Plain text keeps characters such as "<" or "&" in a folder name from being read as markup.
    QCOMPARE(savedAt->textFormat(), Qt::PlainText);
    QVERIFY(savedAt->textInteractionFlags() & Qt::TextSelectableByMouse);
    // Every row writes the same picture, so the one left afterwards is from the last row.
    QVERIFY(sheet.grab().save(qfBinDir() + "/app_feedback_saved_at.png"));
}

void TestFeedbackSheet::keptTextCounts_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");
    QTest::newRow("one") << 1 << "It's kept with your report on this computer. To send it now, email it.";
    QTest::newRow("three") << 3 << "It's kept with your 3 reports on this computer. To send it now, email it.";
}

void TestFeedbackSheet::keptTextCounts()
{
    QFETCH(int, count);
    QFETCH(QString, text);
    QTemporaryDir dir;
    auto desk = loadedDesk(dir.path());
    // Starts at 1 because the sheet adds the last report itself: for 3, the loop saves two and the
    // sheet the third; for 1, the loop doesn't run.
    for (int i = 1; i < count; ++i)
        QVERIFY(desk->save(Kind::Bug, std::nullopt, "earlier", {}, {}));
    FeedbackSheet sheet(*desk, {});
    child<QPlainTextEdit>(&sheet, "message")->setPlainText("latest");
    sheet.save();
    QCOMPARE(child<QLabel>(&sheet, "kept")->text(), text);
}

void TestFeedbackSheet::failedSaveKeepsFormAndShowsProblem()
{
    QTemporaryDir home;
    {
        // A plain file takes the place of the desk's folder, so the folder can't be made. Unlike a
        // permission bit, this also stops a run with administrator rights. The inner block closes
        // the file before the desk tries the path.
        QFile blocker(home.path() + "/feedback");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    auto desk = loadedDesk(home.path() + "/feedback");
    FeedbackSheet sheet(*desk, {});
    // The sheet has to be on screen here, as isVisible() is true only when the parents are visible
    // as well.
    sheet.show();
    auto *problem = child<QLabel>(&sheet, "problem");
    QVERIFY(problem->isHidden());
    child<QPushButton>(&sheet, "kind-love")->click();
    child<QPlainTextEdit>(&sheet, "message")->setPlainText("Keep me");
    sheet.save();
    QVERIFY(!sheet.savedReport());
    QVERIFY(problem->isVisible());
    // Only the opening words are compared; what follows the colon is left open.
    QVERIFY(problem->text().startsWith("The report couldn't be saved: "));
    QCOMPARE(sheet.kind(), Kind::Love);
    QCOMPARE(sheet.message(), "Keep me");
    QVERIFY(child<QPushButton>(&sheet, "save")->isEnabled());

    // The problem belongs to the store: a sheet opened later still shows it.
    FeedbackSheet later(*desk, {});
    later.show();
    QVERIFY(child<QLabel>(&later, "problem")->isVisible());

    // Once the folder can be made, "Save" again succeeds and the problem goes.
    QVERIFY(QFile::remove(home.path() + "/feedback"));
    sheet.save();
    QVERIFY(sheet.savedReport());
    // This second sheet saved nothing itself. Its message goes because the desk's problem was
    // cleared by the first sheet's save.
    QVERIFY(child<QLabel>(&later, "problem")->isHidden());
}

void TestFeedbackSheet::keysSaveAndClose()
{
    QTemporaryDir dir;
    auto desk = loadedDesk(dir.path());
    FeedbackSheet sheet(*desk, {});
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    auto *message = child<QPlainTextEdit>(&sheet, "message");
    message->setFocus();
    QTest::keyClick(message, Qt::Key_Return, Qt::ControlModifier); // nothing to save yet
    QVERIFY(!sheet.savedReport());
    // The refused shortcut must not leave a line break in the field either.
    QVERIFY(message->toPlainText().isEmpty());
    // Return and Shift-Return start a new line; neither saves.
    QTest::keyClicks(message, "First line");
    QTest::keyClick(message, Qt::Key_Return);
    QTest::keyClicks(message, "second");
    // Key_Enter is the keypad's key, so both Enter keys are covered. Qt may insert a line
    // separator for the Shift form, which reads back as "\n" in plain text.
    QTest::keyClick(message, Qt::Key_Enter, Qt::ShiftModifier);
    QTest::keyClicks(message, "third");
    QVERIFY(!sheet.savedReport());
    QCOMPARE(sheet.message(), "First line\nsecond\nthird");
    QTest::keyClick(message, Qt::Key_Return, Qt::ControlModifier);
    QVERIFY(sheet.savedReport());
    QCOMPARE(sheet.savedReport()->message, "First line\nsecond\nthird");

    // Attached only now, so the count covers just the closing by Escape.
    QSignalSpy finished(&sheet, &QDialog::finished);
    QTest::keyClick(&sheet, Qt::Key_Escape);
    QCOMPARE(finished.count(), 1);
    QVERIFY(!sheet.isVisible());
}

void TestFeedbackSheet::helpMenuOpensOneSheetPerWindow()
{
    QTemporaryDir home;
    // Points the windows' support folder at a temporary one, and so has to be set before the first
    // window is made.
    qputenv("QF_SUPPORT_DIR", home.path().toUtf8());
    MainWindow first;
    MainWindow second;
    first.feedbackContext = [] { return FeedbackDesk::Context{{"simTime", "09:41"}}; };
    first.show();
    second.show();
    QAction *command = first.menuBar()->findChild<QAction *>("sendFeedback");
    QVERIFY(command);
    QCOMPARE(command->text(), QString::fromUtf8("Send Feedback\u2026"));
    QVERIFY(command->shortcut().isEmpty());

    QSignalSpy changed(&AppSheets::shared(), &AppSheets::shownChanged);
    command->trigger();
    QCOMPARE(AppSheets::shared().shown(), AppSheets::Sheet::Feedback);
    // The shown sheet is one app-wide state, so a command in the first window brings up a form in
    // the second as well.
    QVERIFY(first.feedbackSheet() && second.feedbackSheet());
    QCOMPARE(first.feedbackSheet()->context().value("simTime"), "09:41");
    FeedbackSheet *open = first.feedbackSheet();
    child<QPlainTextEdit>(open, "message")->setPlainText("kept while open");

    // Asking again while open neither reopens nor resets.
    command->trigger();
    // Two triggers but one change: asking for the sheet that is already shown sends no signal.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(first.feedbackSheet(), open);
    QCOMPARE(open->message(), "kept while open");

    // Closing one closes the app-wide sheet; the next request opens a fresh form.
    open->reject();
    QCOMPARE(AppSheets::shared().shown(), std::nullopt);
    // The shared state clears at once, but the windows may let go of their sheets only when the
    // event loop runs, hence the retry. The pointer "open" must not be used from here on.
    QTRY_VERIFY(!first.feedbackSheet() && !second.feedbackSheet());
    command->trigger();
    QVERIFY(first.feedbackSheet());
    QVERIFY(first.feedbackSheet()->message().isEmpty());
    // Leaves the shared state empty, since it outlives both windows.
    first.feedbackSheet()->reject();
    qunsetenv("QF_SUPPORT_DIR");
}

} // namespace tst_feedbacksheet

QTEST_MAIN(tst_feedbacksheet::TestFeedbackSheet)
#include "tst_feedbacksheet.moc"
