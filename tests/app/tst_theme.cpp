/*
 * Checks the look of the app, from the font face picked for a weight to the colours of pixels in
 * grabbed windows, along with the shared state that asks for the feedback sheet. The fonts and the
 * dark look are put on the application once, before the other tests, and the face and pixel checks
 * rely on that. AppSheets::shared() is one object for the whole run, so tests that count its
 * changes or set it begin from no sheet. Colours are compared with a small tolerance, at points
 * chosen to lie clear of text and child widgets.
 */
#include "app/AppSheets.h"
#include "common/TestPaths.h"
#include "theme/Eyebrow.h"
#include "app/FeedbackButton.h"
#include "app/FeedbackDesk.h"
#include "app/FeedbackSheet.h"
#include "app/MainWindow.h"
#include "theme/PanelBackground.h"
#include "theme/ScopeTheme.h"
#include "theme/Theme.h"

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QPainter>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

class TestTheme : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the others, which then follow in the order declared here, not
    // in the order of the bodies below.
    void initTestCase();
    void fontFaces_data();
    void fontFaces();
    void registeredFacesAreUsed_data();
    void registeredFacesAreUsed();
    void eyebrowIsUpperCase();
    void appSheetsNotifiesOnlyOnChange();
    void feedbackButtonAsksForTheSheet();
    void themedWindowRenders();
    void registeringAnEmptyFolderDoesNothing();
    void destructiveAnswerTabbedToStaysReadable();
};

void TestTheme::initTestCase()
{
    // Five is the number of different faces named in fontFaces_data(): three of Barlow and two of
    // JetBrains Mono. With one missing, Qt would quietly substitute another font and the later
    // face checks would fail.
    QCOMPARE(Theme::registerFonts(qfBinDir() + "/fonts"), 5);
    Theme::applyDarkLook(*qApp);
}

void TestTheme::fontFaces_data()
{
    QTest::addColumn<int>("weight");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("mono");
    QTest::newRow("regular") << int(QFont::Normal) << "Barlow-Regular" << "JetBrainsMono-Regular";
    // Light has no face of its own: text falls back to Regular, while mono uses Regular for Normal
    // alone and Medium for the other weights listed.
    QTest::newRow("light") << int(QFont::Light) << "Barlow-Regular" << "JetBrainsMono-Medium";
    QTest::newRow("medium") << int(QFont::Medium) << "Barlow-Medium" << "JetBrainsMono-Medium";
    QTest::newRow("semibold") << int(QFont::DemiBold) << "Barlow-SemiBold" << "JetBrainsMono-Medium";
    QTest::newRow("bold") << int(QFont::Bold) << "Barlow-SemiBold" << "JetBrainsMono-Medium";
    QTest::newRow("heavy") << int(QFont::ExtraBold) << "Barlow-SemiBold" << "JetBrainsMono-Medium";
    QTest::newRow("black") << int(QFont::Black) << "Barlow-SemiBold" << "JetBrainsMono-Medium";
    // 650 lies between DemiBold (600) and Bold (700), which both give SemiBold, yet text gets
    // Regular. The face is chosen by the named weight and not by range.
    QTest::newRow("unnamed 650") << 650 << "Barlow-Regular" << "JetBrainsMono-Medium";
}

void TestTheme::fontFaces()
{
    QFETCH(int, weight);
    QFETCH(QString, text);
    QFETCH(QString, mono);
    QCOMPARE(Theme::fontFace(QFont::Weight(weight)), text);
    QCOMPARE(Theme::monoFace(QFont::Weight(weight)), mono);
}

void TestTheme::registeredFacesAreUsed_data()
{
    QTest::addColumn<QFont>("font");
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("style");
    // The fonts are built while the rows are made, which works because initTestCase() has already
    // registered the faces.
    QTest::newRow("text regular") << Theme::font(13) << "Barlow" << "Regular";
    QTest::newRow("text medium") << Theme::font(13, QFont::Medium) << "Barlow" << "Medium";
    QTest::newRow("text bold") << Theme::font(13, QFont::Bold) << "Barlow" << "SemiBold";
    QTest::newRow("mono regular") << Theme::mono(11) << "JetBrains Mono" << "Regular";
    QTest::newRow("mono semibold") << Theme::mono(11, QFont::DemiBold) << "JetBrains Mono" << "Medium";
}

void TestTheme::registeredFacesAreUsed()
{
    QFETCH(QFont, font);
    QFETCH(QString, family);
    QFETCH(QString, style);
    // QFont holds only what was asked for; QFontInfo tells what Qt found for it. That is how a
    // silent substitution shows up.
    const QFontInfo info(font);
    QVERIFY2(info.family().startsWith(family), qPrintable(info.family()));
    QCOMPARE(info.styleName(), style);
    QCOMPARE(info.exactMatch(), true);
    // Design points are device-independent pixels.
    QCOMPARE(QFontInfo(Theme::font(24)).pixelSize(), 24);
}

void TestTheme::registeringAnEmptyFolderDoesNothing()
{
    QTemporaryDir dir;
    QCOMPARE(Theme::registerFonts(dir.path()), 0);
    // A folder that does not exist counts as an empty one: the answer is 0, not an error.
    QCOMPARE(Theme::registerFonts(dir.path() + "/missing"), 0);
    // A broken file is skipped; the others still register.
    QFile broken(dir.path() + "/Broken.ttf");
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("not a font");
    // Closed so that the bytes are on disk before registerFonts() reads the folder.
    broken.close();
    // A face the theme never asks for, so the copies going away with the folder harm nothing.
    const QString spare = "/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Thin.ttf";
    // QSKIP leaves the function, so the mixed-folder check below runs only on computers that have
    // this font installed.
    if (!QFile::exists(spare))
        QSKIP("no spare font file");
    QVERIFY(QFile::copy(spare, dir.path() + "/Spare-Thin.ttf"));
    QVERIFY(QFile::copy(spare, dir.path() + "/Upper.TTF"));
    // Of the three files now in the folder one counts. Broken.ttf is no font, and Upper.TTF, the
    // same font under an upper-case ending, adds nothing.
    QCOMPARE(Theme::registerFonts(dir.path()), 1);
}

void TestTheme::eyebrowIsUpperCase()
{
    Eyebrow eyebrow("Your colour", ScopeTheme::accent);
    // text() itself must be in capitals, so the change is made to the string and not by a
    // capitalisation setting of the font.
    QCOMPARE(eyebrow.text(), "YOUR COLOUR");
    QCOMPARE(eyebrow.textFormat(), Qt::PlainText);
    // 2.4 * 64 is 153.6, which is no whole number of steps; the neighbours 153/64 = 2.391 and
    // 154/64 = 2.406 are both within 0.02.
    QVERIFY(qAbs(eyebrow.font().letterSpacing() - 2.4) < 0.02); // stored in 1/64 px
}

void TestTheme::appSheetsNotifiesOnlyOnChange()
{
    AppSheets &sheets = AppSheets::shared();
    // Done before the spy is attached, so closing a sheet left by an earlier test is not counted.
    sheets.setShown(std::nullopt);
    QSignalSpy changed(&sheets, &AppSheets::shownChanged);
    sheets.setShown(std::nullopt);
    QCOMPARE(changed.count(), 0);
    sheets.setShown(AppSheets::Sheet::Feedback);
    sheets.setShown(AppSheets::Sheet::Feedback);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(AppSheets::text(AppSheets::Sheet::Feedback), "feedback");
    sheets.setShown(std::nullopt);
    // Five calls in all, two of them after the spy that change something: none to Feedback, and
    // Feedback back to none.
    QCOMPARE(changed.count(), 2);
}

void TestTheme::feedbackButtonAsksForTheSheet()
{
    AppSheets::shared().setShown(std::nullopt);
    FeedbackButton button;
    QCOMPARE(button.text(), "Send feedback");
    QCOMPARE(button.sizeHint().height(), 34);
    // No main window exists here, so the click can only be seen in the shared state.
    button.click();
    QCOMPARE(AppSheets::shared().shown(), AppSheets::Sheet::Feedback);
    // The state outlives this test; left set, it would have the next one start with a sheet
    // already asked for.
    AppSheets::shared().setShown(std::nullopt);
}

namespace {
// Compares each channel by itself, the limit included: with a tolerance of 3, a red of 252 matches
// 255 and 251 does not. Alpha is not looked at.
bool near(const QColor &a, const QColor &b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

QString describe(const QColor &c)
{
    return QStringLiteral("(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue());
}
} // namespace

void TestTheme::themedWindowRenders()
{
    QTemporaryDir home;
    // Set before MainWindow is built, so it is in place for anything the window reads as it
    // starts.
    qputenv("QF_SUPPORT_DIR", home.path().toUtf8());

    // A main window dressed with the theme: the lobby-side black, a panel, a caption and the
    // feedback button.
    MainWindow window;
    auto *content = new QWidget;
    content->setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(40, 40, 40, 40);
    auto *panel = new PanelBackground;
    panel->setFixedSize(360, 160);
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(20, 16, 20, 16);
    panelLayout->addWidget(new Eyebrow("Approach", ScopeTheme::accent));
    auto *title = new QLabel("SoCal Approach");
    title->setFont(Theme::font(24, QFont::DemiBold));
    panelLayout->addWidget(title);
    auto *clock = new QLabel("AAL1960 14:05Z 124.35");
    clock->setFont(Theme::mono(14));
    panelLayout->addWidget(clock);
    layout->addWidget(panel);
    auto *button = new FeedbackButton;
    button->setFixedWidth(220);
    layout->addWidget(button);
    layout->addStretch();
    window.setContent(content);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Its first size fits the screen (the offscreen one is small), and never under the minimum.
    const QSize screen = window.screen()->availableGeometry().size();
    // The minimum wins over a small screen. If the minimum were 1000 wide and the screen 800, this
    // check and the one against the minimum would together allow exactly 1000.
    QVERIFY(window.width() <= std::max(screen.width(), MainWindow::minimumContentSize.width()));
    QVERIFY(window.height() <= std::max(screen.height(), MainWindow::minimumContentSize.height()));
    QVERIFY(window.width() >= MainWindow::minimumContentSize.width());
    QVERIFY(window.height() >= MainWindow::minimumContentSize.height());
    // The default size is required only when it fits in both directions.
    if (screen.width() >= MainWindow::defaultSize.width() && screen.height() >= MainWindow::defaultSize.height())
        QCOMPARE(window.size(), MainWindow::defaultSize);

    // Widget coordinates are used below as pixel positions in this image, which holds at a device
    // pixel ratio of 1.
    const QImage shot = window.grab().toImage();
    const QString path = qfBinDir() + "/app_theme_window.png";
    QVERIFY(shot.save(path));
    // The grab covers the whole window, so points inside the content have to be moved by where the
    // content sits in it.
    const QPoint origin = content->mapTo(&window, QPoint(0, 0));

    // Background: the theme's black.
    const QColor far = shot.pixelColor(origin + QPoint(content->width() - 10, content->height() - 10));
    QVERIFY2(near(far, Theme::background), qPrintable(describe(far)));
    // Inside the panel: its fill, opaque, so nothing under a panel reads through it.
    const QPoint panelAt = panel->mapTo(&window, QPoint(panel->width() - 12, panel->height() - 12));
    const QColor fill = shot.pixelColor(panelAt);
    QColor solid = ScopeTheme::panel;
    solid.setAlphaF(1);
    // A see-through fill would be grabbed as a blend with the black below it, and its channels
    // would differ from the panel's own colour.
    QVERIFY2(near(fill, solid), qPrintable(describe(fill)));
    // The button's card fill.
    const QColor card = shot.pixelColor(button->mapTo(&window, QPoint(button->width() - 6, button->height() / 2)));
    QVERIFY2(near(card, Theme::card), qPrintable(describe(card)));
    // The title's glyphs are drawn in the text colour somewhere within its box.
    const QRect titleBox(title->mapTo(&window, QPoint(0, 0)), title->size());
    // Glyph edges are blended with the panel, so most inked pixels match neither colour. One pixel
    // close to the text colour is enough, and both loops stop at it.
    bool inked = false;
    for (int y = titleBox.top(); y < titleBox.bottom() && !inked; ++y)
        for (int x = titleBox.left(); x < titleBox.right() && !inked; ++x)
            inked = near(shot.pixelColor(x, y), Theme::text, 6);
    QVERIFY(inked);
    QCOMPARE(QFontInfo(title->font()).styleName(), "SemiBold");

    // The feedback sheet over it: the scope side's background.
    AppSheets::shared().setShown(AppSheets::Sheet::Feedback);
    // The window reacts to the shared state by itself; the test only asks for the sheet and then
    // finds it open.
    FeedbackSheet *sheet = window.feedbackSheet();
    QVERIFY(sheet);
    QVERIFY(QTest::qWaitForWindowExposed(sheet));
    // These are object names. Each widget is asked for its own font, as one with a font or style
    // of its own could miss the application's.
    for (const char *name : {"message", "note", "close", "save"}) {
        const QFont font = sheet->findChild<QWidget *>(name)->font();
        QVERIFY2(QFontInfo(font).family().startsWith("Barlow"), name);
    }
    const QImage sheetShot = sheet->grab().toImage();
    QVERIFY(sheetShot.save(qfBinDir() + "/app_theme_feedback.png"));
    const QColor sheetCorner = sheetShot.pixelColor(4, sheetShot.height() - 4);
    QVERIFY2(near(sheetCorner, ScopeTheme::background), qPrintable(describe(sheetCorner)));
    sheet->reject();
    qunsetenv("QF_SUPPORT_DIR");
}

// main() needs only the class declared above, so the last test's body can follow it.
QTEST_MAIN(TestTheme)
// A question with a destructive answer and Cancel as its default: tabbed to, the destructive
// button becomes the one Return presses and is filled in its own red, its text in the ink, not
// red text on the accent.
void TestTheme::destructiveAnswerTabbedToStaysReadable()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Give back LAX Tower?"),
                                QStringLiteral("Give back LAX Tower?"), QMessageBox::Cancel, &window);
    QPushButton *destructive = box->addButton(QStringLiteral("Give it back"), QMessageBox::DestructiveRole);
    box->setDefaultButton(QMessageBox::Cancel);
    // Called once the buttons and the default are in place, so the dialog is dressed as it will be
    // shown.
    Theme::dressDialog(box);
    // open() returns at once, where exec() would hold the test here until the box is answered.
    box->open();
    QVERIFY(QTest::qWaitForWindowExposed(box));
    QCOMPARE(box->defaultButton(), box->button(QMessageBox::Cancel));
    destructive->setFocus(Qt::TabFocusReason);
    // Push buttons in a QDialog are auto-default: taking the focus makes this one the default in
    // place of Cancel.
    QTRY_VERIFY(destructive->isDefault());
    const QImage shot = destructive->grab().toImage();
    // Six pixels from the left edge at half height, clear of the centred text.
    const QColor fill = shot.pixelColor(6, shot.height() / 2);
    const QColor danger(255, 77, 109);
    // The wide tolerance leaves room for a shade of the red: green may run from 53 to 101 and blue
    // from 85 to 133.
    QVERIFY2(near(fill, danger, 24), qPrintable(describe(fill)));
    box->reject();
    // The box is a child of the window; deleting it here takes it off the window's list, so it is
    // not deleted twice.
    delete box;
}

#include "tst_theme.moc"
