#include "LobbyFixture.h"
#include "common/Pictures.h"
#include "common/TestPaths.h"

#include "theme/Theme.h"
#include "engine/Account.h"
#include "lobby/EngineCard.h"
#include "lobby/LobbyCommands.h"
#include "lobby/LobbyView.h"
#include "lobby/BriefingView.h"
#include "lobby/PlayPane.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QtTest>

using namespace lobbyfixture;

namespace {

// A briefing of every section, longer than any window shows at once.
QString longBriefing()
{
    QJsonArray departures;
    for (int i = 0; i < 6; ++i)
        departures.append(QJsonObject{{"field", "KSAN"}, {"sid", QStringLiteral("SID%1").arg(i)}, {"climbTo", "5000"}, {"then", "radar"}});
    const QJsonObject o{
        {"kind", "approach"},
        {"summary", "San Diego Approach: arrivals and departures of KSAN."},
        {"pieces", QJsonArray{QJsonObject{{"label", "San Diego"}, {"job", "Feeds the final"}}}},
        {"runways", QJsonArray{QJsonObject{{"field", "KSAN"}, {"runways", QJsonArray{"27"}}}}},
        {"arrivals", QJsonArray{QJsonObject{{"flow", "West"}, {"stars", QJsonArray{"BAYVU4"}}, {"feeder", "SAN"},
                                            {"runways", QJsonArray{QJsonObject{{"runway", "27"}, {"final", "ILS 27"}}}}}}},
        {"departures", departures},
        {"notes", QJsonArray{QJsonObject{{"title", "Keys"}, {"text", "Press **A**"}, {"keys", QJsonArray{}}}}},
        {"where", "Over the **coast**"},
    };
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

QRect rectIn(const QWidget *w, const QWidget *in) { return QRect(w->mapTo(in, QPoint(0, 0)), w->size()); }

} // namespace

namespace {

QAction *action(QMenu *menu, const QString &title)
{
    for (QAction *a : menu->actions()) {
        if (a->text() == title)
            return a;
    }
    return nullptr;
}

} // namespace

class TestLobbyView : public QObject
{
    Q_OBJECT
public:
    // The engine warming up, a failed local engine, and the live network without a sign-in.
    bool savePictures(const QString &dir);

private slots:
    void model();
    void sections();
    void sectionsFromStrings_data();
    void sectionsFromStrings();
    void goMenu();
    void feedbackButtonSpansTheSidebar();
    void briefingFitsTheWindow_data();
    void briefingFitsTheWindow();
    void doubleClickStartsOneRelief();
};

void TestLobbyView::model()
{
    LobbyModel model;
    QCOMPARE(model.section(), LobbySection::play);
    QCOMPARE(model.kind(), SeatKind::approach);
    QCOMPARE(model.facility(), QStringLiteral("all"));
    QCOMPARE(model.startMinute(), 9999);
    QSignalSpy kind(&model, &LobbyModel::kindChanged);
    QSignalSpy facility(&model, &LobbyModel::facilityChanged);
    QSignalSpy selected(&model, &LobbyModel::selectedIdChanged);
    QSignalSpy query(&model, &LobbyModel::queryChanged);
    QSignalSpy section(&model, &LobbyModel::sectionChanged);

    model.setFacility(QStringLiteral("SCT"));
    model.setSelectedId(QStringLiteral("P"));
    model.setQuery(QStringLiteral("lax"));
    // The same kind changes nothing.
    model.setKind(SeatKind::approach);
    QCOMPARE(model.facility(), QStringLiteral("SCT"));
    QCOMPARE(kind.size(), 0);
    // Another kind clears what belonged to the old one, notifying each once.
    model.setKind(SeatKind::tower);
    QCOMPARE(model.facility(), QStringLiteral("all"));
    QCOMPARE(model.selectedId(), std::nullopt);
    QCOMPARE(model.query(), QString());
    QCOMPARE(kind.size(), 1);
    QCOMPARE(facility.size(), 2);
    QCOMPARE(selected.size(), 2);
    QCOMPARE(query.size(), 2);
    model.setSection(LobbySection::play);
    QCOMPARE(section.size(), 0);

    QSignalSpy hook(&model, &LobbyModel::startReliefChanged);
    model.setStartRelief({});
    model.setStartRelief({});
    QCOMPARE(hook.size(), 2);
}

void TestLobbyView::sections()
{
    Lobby lobby;
    LobbyView::Parts parts;
    parts.sections.insert(LobbySection::news, [](EngineSession &) -> QWidget * { return new QLabel("the news"); });
    // A page with no size of its own, as a scrolling page may ask for little.
    parts.sections.insert(LobbySection::settings, [](EngineSession &) -> QWidget * {
        auto *page = new QWidget;
        page->setObjectName(QStringLiteral("page"));
        return page;
    });
    LobbyView view(*lobby.session, lobby.model, {}, parts);
    view.resize(1280, 800);
    QCOMPARE(view.sidebarList()->count(), 6);
    QCOMPARE(view.detail(), static_cast<QWidget *>(view.playPane()));

    view.sidebarList()->setCurrentRow(3);
    QCOMPARE(lobby.model.section(), LobbySection::news);
    QCOMPARE(view.detail()->objectName(), QStringLiteral("section-news"));
    QVERIFY(view.detail()->findChild<QLabel *>(QStringLiteral("paneTitle"))->text() == QStringLiteral("News"));

    // The model drives the list too ("Build a schedule…" from the toolbar).
    lobby.model.setSection(LobbySection::schedules);
    QCOMPARE(view.sidebarList()->currentRow(), 2);
    QCOMPARE(view.detail()->objectName(), QStringLiteral("section-schedules"));
    // Clicking empty space: the section stays, and stays marked in the list.
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QListWidget *list = view.sidebarList();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(20, list->viewport()->height() - 5));
    settle();
    QCOMPARE(lobby.model.section(), LobbySection::schedules);
    QCOMPARE(list->currentRow(), 2);
    QCOMPARE(list->selectedItems(), QList<QListWidgetItem *>{list->item(2)});
    list->setCurrentRow(-1);
    settle();
    QCOMPARE(lobby.model.section(), LobbySection::schedules);
    QCOMPARE(list->currentRow(), 2);
    QCOMPARE(list->selectedItems(), QList<QListWidgetItem *>{list->item(2)});
    lobby.model.setSection(LobbySection::play);
    QCOMPARE(view.detail(), static_cast<QWidget *>(view.playPane()));

    // A section's page fills the pane under its title, whatever it asks for.
    lobby.model.setSection(LobbySection::settings);
    settle();
    const QWidget *page = view.detail()->findChild<QWidget *>(QStringLiteral("page"));
    QVERIFY(page);
    QCOMPARE(page->width(), view.detail()->width());
    QVERIFY(page->height() > view.detail()->height() - 80);
}

void TestLobbyView::sectionsFromStrings_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("section");
    QTest::newRow("schedules") << "schedules" << int(LobbySection::schedules);
    QTest::newRow("profile") << "profile" << int(LobbySection::profile);
    QTest::newRow("schedule") << "schedule" << -1;
    QTest::newRow("Play") << "Play" << -1;
}

void TestLobbyView::sectionsFromStrings()
{
    QFETCH(QString, text);
    QFETCH(int, section);
    const std::optional<LobbySection> parsed = lobbySectionFromRawValue(text);
    QCOMPARE(parsed ? int(*parsed) : -1, section);
}

void TestLobbyView::goMenu()
{
    LobbyModel model;
    LobbyModel *focused = nullptr;
    QMenuBar bar;
    QMenu *go = LobbyCommands::install(&bar, [&focused] { return focused; });
    QStringList titles;
    for (QAction *a : go->actions())
        titles.append(a->isSeparator() ? QStringLiteral("-") : a->text());
    // The '&' doubled, so the menu shows it as written rather than underlining the space.
    QCOMPARE(titles, (QStringList{"Play", "Missions", "Profile && scores", "-", "Ground", "Tower", "Approach", "Center",
                                  "-", "Start the Relief"}));
    QCOMPARE(action(go, "Missions")->shortcut(), QKeySequence(Qt::ALT | Qt::Key_2));

    // Nothing focused: everything disabled and inert.
    emit go->aboutToShow();
    QVERIFY(!action(go, "Play")->isEnabled());
    emit go->aboutToHide();
    action(go, "Tower")->trigger();

    focused = &model;
    model.setSection(LobbySection::profile);
    action(go, "Tower")->trigger();
    QCOMPARE(model.section(), LobbySection::play);
    QCOMPARE(model.kind(), SeatKind::tower);

    int relieved = 0;
    model.setStartRelief([&relieved] { ++relieved; });
    model.setSection(LobbySection::missions);
    emit go->aboutToShow();
    QVERIFY(!action(go, "Start the Relief")->isEnabled());
    action(go, "Start the Relief")->trigger();
    QCOMPARE(relieved, 0);
    action(go, "Play")->trigger();
    emit go->aboutToShow();
    QVERIFY(action(go, "Start the Relief")->isEnabled());
    action(go, "Start the Relief")->trigger();
    QCOMPARE(relieved, 1);
}

void TestLobbyView::feedbackButtonSpansTheSidebar()
{
    // "Send feedback" takes the sidebar's full width (less its padding), 34 points high.
    Lobby lobby;
    LobbyView::Parts parts;
    QPointer<QWidget> button;
    parts.feedbackButton = [&button] {
        auto *b = new QWidget;
        b->setFixedHeight(34);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button = b;
        return b;
    };
    LobbyView view(*lobby.session, lobby.model, {}, std::move(parts));
    view.resize(1280, 800);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    settle();
    QVERIFY(button);
    QWidget *sidebar = view.findChild<QWidget *>(QStringLiteral("lobbySidebar"));
    QWidget *card = view.findChild<EngineCard *>();
    QVERIFY(sidebar && card);
    QCOMPARE(button->height(), 34);
    QCOMPARE(button->width(), card->width());
    QVERIFY(button->width() > sidebar->width() - 40);
}

bool TestLobbyView::savePictures(const QString &dir)
{
    Theme::registerFonts((qfBinDir() + QStringLiteral("/fonts")));
    Theme::applyDarkLook(*qobject_cast<QApplication *>(QCoreApplication::instance()));
    const auto shoot = [&dir](QWidget &view, const QString &name) {
        settle();
        return Pictures::save(view, dir, name);
    };

    Lobby waiting(false);
    waiting.session->setEndpoint(EngineEndpoint::thisMac);
    waiting.session->setPhase(EngineSession::Phase::warming(4, 15));
    LobbyView warmingView(*waiting.session, waiting.model, {});
    warmingView.resize(1280, 800);
    warmingView.show();
    bool saved = shoot(warmingView, QStringLiteral("lobby-warming.png"));

    waiting.session->setPhase(EngineSession::Phase::failed(
        QStringLiteral("The engine didn't start: the engine stopped after 3 restarts (exit code 1).")));
    saved &= shoot(warmingView, QStringLiteral("lobby-failed.png"));

    Lobby online;
    online.session->setEndpoint(EngineEndpoint::online);
    online.session->setPhase(EngineSession::Phase::live());
    LobbyView onlineView(*online.session, online.model, {});
    onlineView.resize(1280, 800);
    onlineView.show();
    saved &= shoot(onlineView, QStringLiteral("lobby-online.png"));
    return saved;
}

void TestLobbyView::briefingFitsTheWindow_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("the window's least, 1024x700") << QSize(1024, 700);
    QTest::newRow("1280x800") << QSize(1280, 800);
    QTest::newRow("1440x900") << QSize(1440, 900);
}

void TestLobbyView::briefingFitsTheWindow()
{
    // The briefing beside the seats, whole in the window at every size from its least up: its
    // sections scroll over the full height above the start bar, and the bar (on a card without
    // the X-Plane block) ends under its note, with no empty band.
    QFETCH(QSize, size);
    Lobby lobby;
    lobby.env.core.answer(CoreCall::briefing, longBriefing());
    LobbyView view(*lobby.session, lobby.model, {});
    view.resize(size);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_VERIFY(view.playPane()->briefing());
    BriefingView *briefing = view.playPane()->briefing();
    QTRY_VERIFY(briefing->briefing());
    settle();
    QVERIFY(briefing->isVisible());
    const QRect whole = rectIn(briefing, &view);
    QVERIFY2(view.rect().contains(whole), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(whole.x()).arg(whole.y()).arg(whole.width()).arg(whole.height())));
    QVERIFY(view.rect().contains(rectIn(briefing->startButton(), &view)));

    auto *bar = briefing->findChild<QWidget *>(QStringLiteral("briefingBar"));
    QLabel *note = nullptr;
    for (QLabel *l : bar->findChildren<QLabel *>())
        if (l->text() == BriefingView::reliefNote(true))
            note = l;
    QVERIFY(note);
    QCOMPARE(rectIn(bar, briefing).bottom() - rectIn(note, briefing).bottom(), 14);
    QCOMPARE(rectIn(bar, briefing).bottom(), briefing->height() - 1);
    // The sections fill everything above the bar, and the first of them shows.
    auto *scroll = briefing->findChild<QScrollArea *>();
    QVERIFY(scroll);
    QVERIFY(rectIn(bar, briefing).top() - rectIn(scroll, briefing).bottom() <= 2);
    auto *summary = briefing->findChild<QLabel *>(QStringLiteral("briefingSummary"));
    QVERIFY(summary);
    QVERIFY(scroll->viewport()->rect().contains(rectIn(summary, scroll->viewport())));
    QVERIFY(view.grab().save(qfBinDir() + QStringLiteral("/lobby-briefing-%1x%2.png").arg(size.width()).arg(size.height())));
}

void TestLobbyView::doubleClickStartsOneRelief()
{
    // A double click on "Start the relief" claims once: a second claim would end the relief
    // briefing at once. Once the seat is held, another press claims nothing.
    Lobby lobby;
    LobbyView view(*lobby.session, lobby.model, {});
    view.resize(1280, 800);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_VERIFY(view.playPane()->briefing());
    BriefingView *briefing = view.playPane()->briefing();
    const QString id = briefing->position().id;
    const auto claims = [&] {
        qsizetype n = 0;
        for (const QJsonObject &m : lobby.sent())
            n += m.contains(QStringLiteral("claim")) ? 1 : 0;
        return n;
    };
    QCOMPARE(claims(), 0);
    // What the button receives of a double click: press, release, double click, release.
    QPushButton *start = briefing->startButton();
    QSignalSpy clicks(start, &QPushButton::clicked);
    const QPointF at = QRectF(start->rect()).center();
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                                    QEvent::MouseButtonRelease}) {
        const bool down = type != QEvent::MouseButtonRelease;
        QMouseEvent event(type, at, start->mapToGlobal(at), Qt::LeftButton, down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(start, &event);
    }
    settle();
    QCOMPARE(clicks.size(), 2);
    QCOMPARE(claims(), 1);
    QCOMPARE(lobby.session->lastClaim(), std::optional<QString>(id));

    // The engine gives the seat: a press now claims nothing more.
    QStringList sectors;
    for (const OpenPosition &p : lobby.session->positions())
        if (p.id == id)
            sectors = p.sectorIds;
    lobby.session->setMySectorIds(sectors);
    start->click();
    settle();
    QCOMPARE(claims(), 1);

    // Refused (another player was quicker): the next press claims again.
    lobby.session->setMySectorIds({});
    lobby.session->setLastMessage(QStringLiteral("Someone else took it."));
    start->click();
    settle();
    QCOMPARE(claims(), 2);
}

QF_TEST_MAIN_WITH_PICTURES(TestLobbyView)
#include "tst_lobbyview.moc"
