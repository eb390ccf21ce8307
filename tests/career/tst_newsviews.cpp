/*
 * Drives the news popup, the news list and single cards as a user would, with hand-given answers
 * in place of the network and hand-run closures in place of timers. A test feeds JSON through
 * NewsCenter, looks at what the widgets show, then closes, resizes or answers again. The popup and
 * the list share one NewsCenter, so an item the list has shown no longer pops up. Order matters: a
 * request has to be made before the transport can answer it, and the next popup comes when the
 * test runs the stored closure.
 */
#include "career/NewsCard.h"
#include "common/TestPaths.h"
#include "career/NewsCenter.h"
#include "career/NewsPopup.h"
#include "career/NewsSection.h"
#include "engine/Account.h"
#include "engine/SettingsStore.h"
#include "radar/KeyMonitor.h"
#include "theme/Theme.h"

#include "common/FakeTransport.h"

#include <QApplication>
#include <QBuffer>
#include <QJsonDocument>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace tst_newsviews {

namespace {

struct TestAccount : Account
{
    TestAccount() : Account(QUrl("ws://127.0.0.1:1"), Purpose::premium) {}
};

// A feed with hand-run timers, a main window and the popup over it.
struct Fixture
{
    // Members are built from top to bottom and destroyed in reverse: the store needs the
    // directory's path, news needs what stands above it, and the window takes the popup with it
    // before news goes away.
    QTemporaryDir dir;
    SettingsStore store{dir.filePath("settings.json")};
    TestAccount account;
    FakeTransport transport;
    // Card pictures have a transport of their own, so an answer meant for the feed can't land on a
    // picture request.
    FakeTransport images;
    QList<std::function<void()>> timers;
    NewsCenter news{[this] {
        NewsCenter::Parts p;
        p.store = &store;
        p.account = &account;
        p.transport = transport.send();
        p.base = [] { return QUrl("http://127.0.0.1:1"); };
        // The delay and the context object are dropped and the closure is kept, so the tests see
        // that something was scheduled but not for how long. A kept closure has to run while the
        // fixture is alive.
        p.schedule = [this](std::chrono::milliseconds, QObject *, std::function<void()> work) { timers.append(work); };
        return p;
    }()};
    QMainWindow window;
    QList<QUrl> opened;
    NewsPopup *popup = nullptr;

    Fixture()
    {
        auto *content = new QWidget;
        Theme::fill(content, Theme::background);
        window.setCentralWidget(content);
        window.resize(1000, 700);
        popup = new NewsPopup(news, &window, [this](const QUrl &u) { opened.append(u); }, images.send());
        window.show();
    }
    // Takes the items as the text of a JSON array and wraps them in the feed's object. fetch()
    // comes first because answer() replies to a request already made.
    void feed(const QByteArray &items)
    {
        news.fetch();
        transport.answer(200, R"({"items":)" + items + "}");
    }
};

// Item a has a body, a picture, a button and markup in its title; b has a title alone. Feed order
// and start time both put a first.
const QByteArray twoPopups = R"([{"id":"a","title":"<b>First</b>","body":"Body","imageUrl":"https://img.example/a.png",)"
                              R"("button":{"label":"Read","url":"https://example.com/a"},"startsAtMs":1},)"
                              R"({"id":"b","title":"Second","startsAtMs":2}])";

// Encodes a plain picture in memory, so the cards decode true PNG bytes at a size the test picks.
QByteArray png(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class TestNewsViews : public QObject
{
    Q_OBJECT

private slots:
    // Fonts and look are set before the tests build widgets, since they affect the sizes measured
    // and the pictures saved.
    void initTestCase()
    {
        Theme::registerFonts((qfBinDir() + QStringLiteral("/fonts")));
        Theme::applyDarkLook(*qApp);
    }
    void popupClosesFourWays_data();
    void popupClosesFourWays();
    void popupKeepsTheKeys();
    void columns_data();
    void columns();
    void sectionMarksSeenAndFetches();
    void cards();
};

void TestNewsViews::popupClosesFourWays_data()
{
    QTest::addColumn<int>("way");
    QTest::newRow("backdrop") << 0;
    QTest::newRow("close button") << 1;
    QTest::newRow("Escape") << 2;
    QTest::newRow("the card's button") << 3;
}

// The row number picks one way to close in the switch below. The four ways must agree on what
// follows: popup hidden, a seen, one closure scheduled. The card's button also opens its link.
void TestNewsViews::popupClosesFourWays()
{
    QFETCH(int, way);
    Fixture f;
    QVERIFY(!f.popup->isVisible());
    f.feed(twoPopups);
    QVERIFY(f.popup->isVisible());
    QCOMPARE(f.popup->geometry(), f.window.centralWidget()->geometry());
    QVERIFY(f.popup->panel()->width() <= 520);
    // New content set under the popup stays under it.
    f.window.setCentralWidget(new QWidget);
    f.window.resize(900, 640);
    // Lets posted layout work run, so the geometry is compared after the window has settled.
    QCoreApplication::processEvents();
    QCOMPARE(f.popup->geometry(), f.window.centralWidget()->geometry());
    // childAt() gives the topmost widget at the panel's centre, so this fails if the new content
    // was stacked above the popup.
    QVERIFY(f.popup->isAncestorOf(f.window.childAt(f.popup->mapTo(&f.window, f.popup->panel()->geometry().center()))));
    QCOMPARE(f.popup->card()->titleLabel()->text(), QString("<b>First</b>"));
    QCOMPARE(f.popup->card()->titleLabel()->textFormat(), Qt::PlainText);
    switch (way) {
    // The corner point misses the panel, so the click reaches the backdrop itself.
    case 0: QTest::mouseClick(f.popup, Qt::LeftButton, {}, QPoint(5, 5)); break;
    case 1: QTest::mouseClick(f.popup->closeButton(), Qt::LeftButton); break;
    case 2: QTest::keyClick(f.popup, Qt::Key_Escape); break;
    case 3: QTest::mouseClick(f.popup->card()->button(), Qt::LeftButton); break;
    }
    QVERIFY(!f.popup->isVisible());
    // Item b is still unseen, though it came in the same feed.
    QCOMPARE(f.news.seenIds(), QStringList{"a"});
    QCOMPARE(f.opened, way == 3 ? QList<QUrl>{QUrl("https://example.com/a")} : QList<QUrl>{});
    // The next one a second later.
    QCOMPARE(f.timers.size(), 1);
    // Running the closure stands in for the wait. It leaves the list before it runs, so one that
    // it schedules in turn can't be mistaken for it.
    f.timers.takeFirst()();
    QVERIFY(f.popup->isVisible());
    QCOMPARE(f.popup->card()->titleLabel()->text(), QString("Second"));
    // Missing parts give a null widget, not an empty one.
    QVERIFY(!f.popup->card()->button());
    QVERIFY(!f.popup->card()->bodyLabel());
}

// A KeyMonitor listens on a widget behind the popup. While the popup is up the monitor must not
// hear new presses, but a release still has to get through.
void TestNewsViews::popupKeepsTheKeys()
{
    Fixture f;
    auto *scope = new QWidget(f.window.centralWidget());
    scope->resize(400, 300);
    scope->show();
    QStringList taken;
    KeyMonitor monitor(scope, [&taken](const KeyEvent &e) { taken.append(QString::number(int(e.key))); return true; }, {});
    QApplication::setActiveWindow(&f.window);
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    scope->setFocus();
    QTest::keyClick(scope, Qt::Key_Space);
    QTRY_COMPARE(taken.size(), 2); // the scope hears Space without the popup (its release a moment later)
    const qsizetype heardBefore = taken.size();
    f.feed(twoPopups);
    QVERIFY(f.popup->isVisible());
    // Keys go to whichever widget has the focus, as typing would. Of the press, release and press
    // here one event is heard, so the count goes from 2 to 3.
    QTest::keyPress(QApplication::focusWidget(), Qt::Key_Space);
    QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Space);
    QTest::keyPress(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(taken.size(), heardBefore + 1); // only the release of a held key, which never sticks
    QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Space);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!f.popup->isVisible());
    // An unset property also reads as false, so this holds whether the popup clears the mark or
    // removes it.
    QVERIFY(!f.window.property(KeyMonitor::keysTakenProperty).toBool());
}

void TestNewsViews::columns_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columns");
    // 760 and 759 sit on both sides of the switch; 3000 shows that more width doesn't add a third
    // column.
    QTest::newRow("760: two") << 760 << 2;
    QTest::newRow("759: one") << 759 << 1;
    QTest::newRow("3000: still two") << 3000 << 2;
    QTest::newRow("300: one") << 300 << 1;
}

void TestNewsViews::columns()
{
    QFETCH(int, width);
    QFETCH(int, columns);
    QCOMPARE(NewsSection::columnsFor(width), columns);
}

// Showing the section marks the listed items seen and asks for a fresh feed. The test compares
// requests and seen ids around show() to catch both.
void TestNewsViews::sectionMarksSeenAndFetches()
{
    Fixture f;
    f.feed(R"([{"id":"old","title":"Old","startsAtMs":1},{"id":"banner","title":"Banner","style":"banner","startsAtMs":3},
               {"id":"new","title":"New","startsAtMs":3}])");
    f.news.markSeen(); // the popup "old" closed
    NewsSection section(f.news, [](const QUrl &) {}, f.images.send());
    section.resize(1200, 800);
    const qsizetype asked = f.transport.requests().size();
    section.show();
    QCOMPARE(f.transport.requests().size(), asked + 1);
    QCOMPARE(f.news.seenIds(), (QStringList{"old", "banner", "new"}));
    f.transport.answer(200, R"({"items":[{"id":"old","title":"Old","body":"Three new arrival routes into Burbank.","startsAtMs":1},)"
                            R"({"id":"banner","title":"Banner","style":"banner","startsAtMs":3,"body":"Credits cost less this weekend.",)"
                            R"("button":{"label":"See the deal","url":"https://example.com/deal"}},)"
                            R"({"id":"new","title":"New","startsAtMs":3,"imageUrl":"https://img.example/new.png",)"
                            R"("body":"Las Vegas approach is open: work the arrivals into Harry Reid from the new position."}]})");
    QStringList titles;
    for (NewsCard *card : section.cards())
        titles.append(card->titleLabel()->text());
    QCOMPARE(titles, (QStringList{"Banner", "New", "Old"})); // newest first, equal ones in feed order
    QCOMPARE(section.columns(), 2);
    // This closure dates from marking the first popup seen. The other two items have been seen
    // since, so it finds nothing to show.
    f.timers.takeFirst()();
    QVERIFY(!f.news.showing()); // listed here, so it never pops up
    QCoreApplication::processEvents();
    // Pictures are saved when QF_PICTURES names a directory; the checks run either way.
    const QString dir = qEnvironmentVariable("QF_PICTURES");
    if (!dir.isEmpty())
        section.grab().save(dir + "/news-two-columns.png");
    // 700 is below the 760 switch, so the visible section has to lay its cards out again.
    section.resize(700, 800);
    QCoreApplication::processEvents();
    QCOMPARE(section.columns(), 1);
    if (!dir.isEmpty())
        section.grab().save(dir + "/news-one-column.png");
    // Each time it comes on screen it asks again; an empty feed shows the empty text.
    section.hide();
    section.show();
    QCOMPARE(f.transport.waiting(), 1);
    f.transport.answer(200, R"({"items":[]})");
    QVERIFY(section.emptyLabel()->isVisible());
    QVERIFY(section.cards().isEmpty());
}

void TestNewsViews::cards()
{
    Fixture f;
    // The braces fill Item by position, so a field added in the middle of the struct would shift
    // the values after it.
    const NewsCenter::Item titleOnly{"t", "Only a title", {}, {}, {}, {}, true, 0};
    NewsCard bare(titleOnly, {}, {}, f.images.send());
    QVERIFY(!bare.imageFrame());
    QVERIFY(!bare.bodyLabel());
    QVERIFY(!bare.button());

    NewsCenter::Item pictured = titleOnly;
    pictured.imageURL = QUrl("https://img.example/a.png");
    // The frame is there before the picture arrives, and the request carries a byte limit.
    NewsCard loading(pictured, {}, {}, f.images.send());
    loading.resize(400, 400);
    loading.show();
    QVERIFY(loading.imageFrame());
    QCOMPARE(f.images.requests().last().maxBytes, NewsCard::maxImageBytes);
    const QString dir = qEnvironmentVariable("QF_PICTURES");
    if (!dir.isEmpty())
        loading.grab().save(dir + "/news-card-placeholder.png");
    // At the card's full width of 400 this picture would be 400 * 200 / 800 = 100 high, below the
    // 160 the frame must keep.
    f.images.answer(200, png(800, 200));
    QVERIFY(loading.imageLoaded());
    QVERIFY(loading.imageFrame()->height() >= 160 && loading.imageFrame()->height() <= 220);

    NewsCard failed(pictured, {}, {}, f.images.send());
    f.images.answer(FakeTransport::unreachable());
    QVERIFY(!failed.imageLoaded());
    NewsCard notAnImage(pictured, {}, {}, f.images.send());
    f.images.answer(200, "not an image");
    QVERIFY(!notAnImage.imageLoaded());
    // A small file claiming a huge picture is refused before decoding.
    QVERIFY(NewsCard::decodeImage(QByteArray("P6\n100000 100000\n255\n") + QByteArray(64, 'x')).isNull());
    // The counterpart to the refusal above, where the header claims 100000 by 100000 pixels with
    // 64 bytes behind it: a small picture of true size still decodes.
    QVERIFY(!NewsCard::decodeImage(png(20, 10)).isNull());
}

} // namespace tst_newsviews

QTEST_MAIN(tst_newsviews::TestNewsViews)
#include "tst_newsviews.moc"
