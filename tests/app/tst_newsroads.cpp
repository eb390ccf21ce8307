// News, the update feed and the daily limit end to end against the engine's hosted mode on a
// loopback port.
#include "app/MainWindow.h"
#include "app/QuillfieldApp.h"
#include "account/AuthAPI.h"
#include "account/MemoryTokenStore.h"
#include "account/WebAccount.h"
#include "career/UpdateDialog.h"
#include "career/NewsCenter.h"
#include "career/NewsCard.h"
#include "career/NewsPopup.h"
#include "career/NewsSection.h"
#include "career/WebPremiumAI.h"
#include "engine/SessionRoadKit.h"
#include "engine/WebBase.h"
#include "lobby/LobbyModel.h"
#include "lobby/LobbyView.h"
#include "common/FakeCoreRuntime.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

class TestNewsRoads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!runtimeBuilt())
            QSKIP("the engine is not built beside the binaries");
    }
    void newsUpdatesAndDailyLimit();
};

void TestNewsRoads::newsUpdatesAndDailyLimit()
{
    QTemporaryDir dir;
    const QString newsFile = dir.filePath("news.json");
    QFile file(newsFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"items":[{"id":"launch-1","title":"New approach sector","style":"popup","startsAtMs":5},
                          {"id":"deal-1","title":"A deal","style":"banner","startsAtMs":9}]})");
    file.close();
    HostedEngine engine;
    engine.extraEnv.insert("SIM_NEWS_FILE", newsFile);
    engine.extraEnv.insert("SIM_APP_LATEST", "9.1.0");
    engine.extraEnv.insert("SIM_TEST_ACCOUNT", "tester:s3cret");
    engine.extraEnv.insert("SIM_WARMUP_MIN", "0");
    QVERIFY(engine.start());
    const QUrl base = WebBase::httpBase(engine.url());
    SettingsStore store(dir.filePath("settings.json"));
    MemoryTokenStore tokens;
    WebAccount premium(engine.url(), Account::Purpose::premium, tokens);

    // At launch the App's start task starts the feed; the popup lies over the main window, the
    // banner is only listed in the news pane.
    SettingsStore::instance().setValue(QStringLiteral("engineURL"), engine.url().toString());
    QTemporaryDir home;
    qputenv("QF_SUPPORT_DIR", home.path().toUtf8());
    {
        QuillfieldApp::Setup setup;
        setup.registerFonts = false;
        setup.makeHost = [](QString &) -> std::unique_ptr<CoreRuntime> { return std::make_unique<FakeCoreRuntime>(); };
        setup.makeSession = [](CoreRuntime &core, QObject *parent) { return new EngineSession(core, {}, parent); };
        setup.startEndpoint = [](EngineSession &, std::function<void()> done) { done(); };
        setup.sessionStarted = [](EngineSession &) { NewsCenter::shared().start(); };
        QuillfieldApp app(std::move(setup));
        MainWindow *window = app.newMainWindow();
        window->resize(1100, 700);
        window->show();
        NewsCenter &news = NewsCenter::shared();
        QVERIFY(waitFor([&] { return news.showing().has_value(); }, 10000));
        QCOMPARE(news.showing()->id, QString("launch-1"));
        auto *popup = window->findChild<NewsPopup *>();
        QVERIFY(popup);
        QVERIFY(popup->isVisible());
        QCOMPARE(popup->geometry(), window->centralWidget()->geometry());
        QCOMPARE(news.items().size(), 2);
        QTest::keyClick(popup, Qt::Key_Escape);
        QVERIFY(!popup->isVisible());
        QTest::qWait(1100); // the next popup's second: the banner never pops up
        QVERIFY(!popup->isVisible());
        // The lobby's news pane lists both, newest first, across the pane's width.
        auto *lobby = window->findChild<LobbyView *>();
        QVERIFY(lobby);
        lobby->model().setSection(LobbySection::news);
        auto *pane = window->findChild<NewsSection *>();
        QVERIFY(pane);
        QTRY_VERIFY(pane->isVisible());
        QVERIFY(waitFor([&] { return pane->cards().size() == 2; }, 10000));
        QCOMPARE(pane->cards()[0]->titleLabel()->text(), QString("A deal"));
        QVERIFY(pane->width() >= 760); // the pane takes the detail column's width
        QCOMPARE(pane->columns(), 2);
        if (const QString pictures = qEnvironmentVariable("QF_PICTURES"); !pictures.isEmpty()) {
            QCoreApplication::processEvents();
            QVERIFY(window->grab().save(QDir(pictures).filePath("news-lobby-pane.png")));
        }

        // "Check for Updates…" in the app's menu asks the stand-in's feed and says what it found.
        QAction *check = window->menuBar()->findChild<QAction *>("checkForUpdates");
        QVERIFY(check);
        const auto outcome = [&](const QString &running) -> QString {
            QCoreApplication::setApplicationVersion(running);
            check->trigger();
            UpdateDialog *dialog = nullptr;
            waitFor([&] {
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (auto *d = qobject_cast<UpdateDialog *>(w); d && d->isVisible())
                        dialog = d;
                return dialog != nullptr;
            }, 10000);
            if (!dialog)
                return QStringLiteral("no dialog");
            const QString said = dialog->titleLabel()->text() + (dialog->downloadButton() ? " [download]" : "");
            dialog->close(); // deletes itself
            QCoreApplication::processEvents();
            return said;
        };
        QCOMPARE(outcome("9.0.2"), QString("Quillfield 9.1.0 is available. [download]"));
        QTRY_VERIFY(check->isEnabled());
        QCOMPARE(outcome("9.1.0"), QString("You have the newest version of Quillfield."));
        delete window;
    }
    {
        // The next launch reads the same seen list: the closed popup stays closed.
        NewsCenter::Parts parts;
        parts.account = &premium;
        NewsCenter nextLaunch(parts);
        nextLaunch.fetch();
        QVERIFY(waitFor([&] { return nextLaunch.items().size() == 2; }, 10000));
        QTest::qWait(50);
        QCOMPARE(nextLaunch.showing(), std::nullopt);
    }

    // Signed in to the premium account, the daily limit reaches the stand-in with the token.
    bool signedIn = false;
    premium.api().login("tester", "s3cret", [&](const std::expected<AuthAPI::Session, AuthAPI::Failure> &s) {
        if (s)
            premium.signedIn(*s);
        signedIn = true;
    });
    QVERIFY(waitFor([&] { return signedIn; }, 10000));
    QVERIFY(premium.token());
    WebPremiumAI credits(premium, store, PremiumAPI(base));
    credits.setStatus(PremiumAPI::Status{10000, 0, 3000, 20000, true});
    credits.setDailyCap(5000);
    QVERIFY(waitFor([&] { return credits.status()->dailyCapCredits == 5000; }, 10000));
}

QTEST_MAIN(TestNewsRoads)
#include "tst_newsroads.moc"
