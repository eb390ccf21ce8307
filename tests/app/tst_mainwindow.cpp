// The main window as a new player meets it, driven by real key and mouse events: where the
// keys go after a menu closes, the texts of every menu and button, and the lobby's start time
// after a restart from the scope.
#include "app/AppSheets.h"
#include "common/TestPaths.h"
#include "app/MainWindow.h"
#include "app/RootView.h"
#include "engine/SeatFixture.h"
#include "lobby/LobbyFixture.h"
#include "lobby/LobbyToolbar.h"
#include "lobby/PlayPane.h"
#include "theme/Theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// A main window showing the root view over a session on the in-process endpoint.
struct Live
{
    SessionEnv env;
    std::unique_ptr<EngineSession> session = env.makeSession();
    std::unique_ptr<MainWindow> window;
    RootView *root = nullptr;

    explicit Live(bool seated)
    {
        session->setEndpoint(EngineEndpoint::onDevice);
        if (seated) {
            seat::take(*session, QStringLiteral("ME"));
        } else {
            session->setCatalog(lobbyfixture::catalog());
            session->setPositions(lobbyfixture::positions());
        }
        window = std::make_unique<MainWindow>();
        root = new RootView(*session);
        window->setContent(root);
        window->show();
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window.get()))
            qWarning("main window not active");
    }
    ~Live() { AppSheets::shared().setShown(std::nullopt); }

    QWindow *handle() const { return window->windowHandle(); }
    // The offscreen platform leaves the window inactive once a popup has closed, where a
    // desktop gives the activation back (and the scope's keys work only in an active window).
    void reactivate()
    {
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window.get()))
            qWarning("main window not active again");
    }
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(handle(), k, m); }
    QMenu *menu(const QString &objectName) const
    {
        return window->menuBar()->findChild<QMenu *>(objectName, Qt::FindDirectChildrenOnly);
    }
    // Opens the bar's menu with a click on its title, as the pointer would.
    bool openByClick(QMenu *m)
    {
        QMenuBar *bar = window->menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(m->menuAction()).center());
        return QTest::qWaitFor([m] { return m->isVisible(); });
    }
    template<typename T> T *find() const { return window->findChild<T *>(); }
};

// Every menu item below the bar, submenus included.
QList<QAction *> menuItems(QMenuBar *bar)
{
    QList<QAction *> out;
    std::function<void(QMenu *)> walk = [&](QMenu *menu) {
        for (QAction *a : menu->actions()) {
            if (a->isSeparator())
                continue;
            out.append(a);
            if (a->menu())
                walk(a->menu());
        }
    };
    for (QAction *title : bar->actions())
        if (title->menu())
            walk(title->menu());
    return out;
}

// The text draws an underlined letter: an '&' that is not doubled.
bool marksAMnemonic(const QString &text)
{
    return QString(text).remove(QStringLiteral("&&")).contains(QLatin1Char('&'));
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Theme::registerFonts((qfBinDir() + QStringLiteral("/fonts"))); }
    void init() { qputenv("QF_SUPPORT_DIR", m_home.path().toUtf8()); }

    // Escape out of a menu opened with the pointer, then typing: the keys reach what had the
    // focus before (the command line, the lobby), never the bar's mnemonics, and Return opens
    // no feedback sheet behind which the next line would be saved as a report.
    void keysAfterAMenuGoBack_data()
    {
        QTest::addColumn<bool>("seated");
        QTest::addColumn<QString>("menu");
        QTest::newRow("scope, Help") << true << QStringLiteral("helpMenu");
        QTest::newRow("scope, Session") << true << QStringLiteral("sessionMenu");
        QTest::newRow("lobby, Help") << false << QStringLiteral("helpMenu");
        QTest::newRow("lobby, Go") << false << QStringLiteral("goMenu");
    }
    void keysAfterAMenuGoBack()
    {
        QFETCH(bool, seated);
        QFETCH(QString, menu);
        Live live(seated);
        QWidget *before = QApplication::focusWidget();
        QVERIFY(before);
        QCOMPARE(before->objectName(), seated ? QStringLiteral("commandField") : QStringLiteral("playPane"));

        QMenu *m = live.menu(menu);
        QVERIFY(m);
        QVERIFY(live.openByClick(m));
        live.key(Qt::Key_Escape);
        QTRY_VERIFY(!m->isVisible());
        live.reactivate();
        QTRY_COMPARE(live.window->focusWidget(), before);

        if (seated) {
            // "h" would open Help with "Send Feedback…" highlighted.
            for (Qt::Key k : {Qt::Key_H, Qt::Key_Space, Qt::Key_0, Qt::Key_9, Qt::Key_0})
                live.key(k);
            QCOMPARE(live.session->mySectorIds(), QStringList{QStringLiteral("ME")});
            QCOMPARE(qobject_cast<QLineEdit *>(before)->text(), QStringLiteral("h 090"));
        } else {
            live.key(Qt::Key_2);
            QCOMPARE(live.root->findChild<PlayPane *>()->chooser().selectedPosition()->id, QStringLiteral("P_SMOT"));
        }
        live.key(Qt::Key_Return);
        QVERIFY(!QApplication::activePopupWidget());
        QCOMPARE(AppSheets::shared().shown(), std::nullopt);

        // Alt still hands the letters to the bar.
        live.key(Qt::Key_H, Qt::AltModifier);
        QMenu *help = live.menu(QStringLiteral("helpMenu"));
        QTRY_VERIFY(help->isVisible());
        live.key(Qt::Key_Escape);
        QTRY_VERIFY(!help->isVisible());
        live.reactivate();
        QTRY_COMPARE(live.window->focusWidget(), before);
        live.key(Qt::Key_X);
        if (seated)
            QVERIFY(qobject_cast<QLineEdit *>(before)->text().endsWith(QLatin1Char('x')));
    }

    // Every item of every menu, and every button of the lobby and the scope, shows its title as
    // written: no stray underscore from an '&' ("Profile & scores"). The bar's own titles carry
    // a mnemonic letter for Alt.
    void textsShowNoStrayUnderscore_data()
    {
        QTest::addColumn<bool>("seated");
        QTest::newRow("lobby") << false;
        QTest::newRow("scope") << true;
    }
    void textsShowNoStrayUnderscore()
    {
        QFETCH(bool, seated);
        Live live(seated);
        QMenuBar *bar = live.window->menuBar();
        for (QAction *title : bar->actions()) {
            const QString text = title->text();
            const qsizetype amp = QString(text).remove(QStringLiteral("&&")).indexOf(QLatin1Char('&'));
            QVERIFY2(amp < 0 || QString(text).remove(QStringLiteral("&&")).at(amp + 1).isLetter(), qPrintable(text));
        }
        const QList<QAction *> items = menuItems(bar);
        QVERIFY(items.size() > 10);
        bool sawProfile = false;
        for (QAction *a : items) {
            QVERIFY2(!marksAMnemonic(a->text()), qPrintable(a->text() + " in " + (a->associatedObjects().isEmpty() ? QString() : a->associatedObjects().first()->objectName())));
            sawProfile = sawProfile || a->text() == QStringLiteral("Profile && scores");
        }
        QVERIFY(sawProfile);
        for (QToolButton *b : live.window->findChildren<QToolButton *>()) {
            // The bar's own overflow button lists its titles, mnemonics and all.
            if (b->menu() && b->parentWidget() != bar)
                for (QAction *a : b->menu()->actions())
                    QVERIFY2(!marksAMnemonic(a->text()), qPrintable(a->text()));
        }
        for (QAbstractButton *b : live.window->findChildren<QAbstractButton *>())
            QVERIFY2(!marksAMnemonic(b->text()), qPrintable(b->text()));
        QTest::qWait(500); // the root view fades a new screen in
        QVERIFY(live.window->grab().save((qfBinDir() + QStringLiteral("/app-main-%1.png")).arg(seated ? "scope" : "lobby")));
    }

    // Session ▸ Restart at ▸ 17:30 on the scope: once the player is back in the lobby its
    // toolbar reads the day that runs.
    void restartFromTheScopeShowsInTheLobby()
    {
        Live live(true);
        QAction *evening = nullptr;
        for (QAction *a : menuItems(live.window->menuBar()))
            if (a->text() == QStringLiteral("17:30 · Evening push"))
                evening = a;
        QVERIFY(evening);
        // Chosen from the open menu, whose items are brought up to date as it opens.
        QVERIFY(live.openByClick(live.menu(QStringLiteral("sessionMenu"))));
        QVERIFY(evening->isEnabled());
        evening->trigger();
        live.key(Qt::Key_Escape);
        live.session->setMySectorIds({});
        LobbyToolbar *toolbar = live.root->findChild<LobbyToolbar *>();
        QVERIFY(toolbar);
        QCOMPARE(toolbar->startButton()->text(), QStringLiteral("Start 17:30"));
    }

    // The give-back confirmation and the feedback sheet wear the dark look and the text font
    // of their own, whatever palette the desktop hands the application (here Qt's light one).
    void dialogsWearTheTheme_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::newRow("give-back confirmation") << QStringLiteral("giveBackConfirmation");
        QTest::newRow("feedback sheet") << QStringLiteral("feedback");
    }
    void dialogsWearTheTheme()
    {
        QFETCH(QString, dialog);
        Live live(true);
        QWidget *box = nullptr;
        if (dialog == QLatin1String("feedback")) {
            AppSheets::shared().setShown(AppSheets::Sheet::Feedback);
            box = live.window->feedbackSheet();
        } else {
            live.key(Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
            QTRY_VERIFY(box = live.window->findChild<QMessageBox *>(dialog));
        }
        QVERIFY(box);
        QTRY_VERIFY(box->isVisible());
        QVERIFY(QApplication::palette().color(QPalette::Window).lightness() > 128);
        QVERIFY(box->palette().color(QPalette::Window).lightness() < 40);
        QVERIFY(box->palette().color(QPalette::WindowText).lightness() > 200);
        QCOMPARE(box->font().family(), Theme::font(13).family());
        QVERIFY(box->grab().save((qfBinDir() + QStringLiteral("/app-dialog-")) + dialog + QStringLiteral(".png")));
        if (auto *sheet = qobject_cast<QDialog *>(box))
            sheet->reject();
    }

    // A size given from outside below the minimum (a bare X server has no window manager to
    // refuse it) is taken back to the minimum on the side it fell short, the seated scope's
    // clock and buttons with it; a side above the minimum stays as given.
    void keepsItsMinimumWithoutAWindowManager_data()
    {
        QTest::addColumn<QSize>("given");
        QTest::addColumn<QSize>("kept");
        QTest::newRow("both sides short") << QSize(800, 600) << QSize(1024, 700);
        QTest::newRow("too narrow") << QSize(900, 820) << QSize(1024, 820);
        QTest::newRow("too low") << QSize(1300, 500) << QSize(1300, 700);
        QTest::newRow("at the minimum") << QSize(1024, 700) << QSize(1024, 700);
    }
    void keepsItsMinimumWithoutAWindowManager()
    {
        QFETCH(QSize, given);
        QFETCH(QSize, kept);
        Live live(true);
        // The platform window resized as an outside request would: past the widget's own clamp.
        live.handle()->resize(given);
        QTRY_COMPARE(live.window->size(), kept);
        QTRY_COMPARE(live.handle()->size(), kept);
        QVERIFY(live.root->width() >= MainWindow::minimumContentSize.width());
    }

private:
    QTemporaryDir m_home;
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
