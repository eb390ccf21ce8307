/*
 * Checks how the news feed is fetched, parsed, ordered into popups and remembered as seen. A
 * Fixture gives NewsCenter a temporary store, an account, a transport and a scheduler; tests queue
 * a fetch, hand back an answer and run the booked timers by hand, so nothing waits for real time.
 * fetchStatuses goes over a loopback server instead. Seen ids live in the settings store and
 * decide which popup shows next, so the order of feeding, marking and running timers matters in
 * each test.
 */
#include "career/NewsCenter.h"
#include "engine/Account.h"
#include "engine/SettingsStore.h"

#include "common/FakeTransport.h"
#include "common/HttpStub.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Opens up setToken() so that a test can sign in without a server.
struct TestAccount : Account
{
    TestAccount() : Account(QUrl("ws://127.0.0.1:1"), Purpose::premium) {}
    using Account::setToken;
};

// A feed over a fake transport whose timers the test runs by hand.
struct Fixture
{
    Fixture() = default;
    explicit Fixture(const QUrl &wire) : wire(wire) {}

    QTemporaryDir dir;
    SettingsStore store{dir.filePath("settings.json")};
    TestAccount account;
    FakeTransport transport;
    struct Timer
    {
        std::chrono::milliseconds delay;
        std::function<void()> work;
    };
    // Timers in the order booked. Tests that feed without calling start() find only the delays
    // after a closed popup here, not the hourly refresh.
    QList<Timer> timers;
    QUrl wire;        // set: the network to this base instead of the fake
    int answered = 0; // answers the network handed back
    // Declared last because its initializer reads the members above, wire included: members are
    // built in the order declared, so moving this up would hand over objects that don't exist yet.
    NewsCenter news{[this] {
        NewsCenter::Parts p;
        p.store = &store;
        p.account = &account;
        p.transport = transport.send();
        p.base = [] { return QUrl("http://127.0.0.1:1"); };
        if (!wire.isEmpty()) {
            // Wraps the network so that answered rises only after done() has returned. A test that
            // waits for the count can then read the feed's state at once.
            p.transport = [this, network = WebTransport::network()](const WebRequest &request, WebTransport::Done done) {
                network(request, [this, done](const WebAnswer &answer) {
                    done(answer);
                    ++answered;
                });
            };
            p.base = [this] { return wire; };
        }
        // Nothing runs by itself: the work is stored with its delay until runTimer() is called,
        // and the context object isn't used.
        p.schedule = [this](std::chrono::milliseconds delay, QObject *, std::function<void()> work) {
            timers.append({delay, std::move(work)});
        };
        return p;
    }()};

    void runTimer()
    {
        // Taken off the list before it runs, because the work may book a new timer and change the
        // list. Needs at least one booked timer; takeFirst() on an empty list is an error.
        Timer t = timers.takeFirst();
        t.work();
    }
    // One whole fetch with a 200 answer; items is the raw JSON of the array. Meant for when no
    // other request is waiting.
    void feed(const QByteArray &items)
    {
        news.fetch();
        transport.answer(200, R"({"items":)" + items + "}");
    }
};

// Writes one item as JSON, with its title made from the id. Without a start time the key is left
// out altogether, which is a different case from 0 in the answer.
QByteArray popup(const QString &id, std::optional<double> startsAtMs = std::nullopt, const QString &style = "popup")
{
    QJsonObject o{{"id", id}, {"title", "T " + id}, {"style", style}};
    if (startsAtMs)
        o.insert("startsAtMs", *startsAtMs);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QStringList ids(const QList<NewsCenter::Item> &items)
{
    QStringList out;
    for (const NewsCenter::Item &i : items)
        out.append(i.id);
    return out;
}

} // namespace

class TestNewsCenter : public QObject
{
    Q_OBJECT

private slots:
    void httpsRule_data();
    void httpsRule();
    void parseItems_data();
    void parseItems();
    void parseItemFields();
    void fetchStatuses_data();
    void fetchStatuses();
    void requestHeaders();
    void popupOrder();
    void closingBringsTheNextASecondLater();
    void markAllSeen();
    void seenListKeepsItsOrder();
    void refreshEveryHour();
};

void TestNewsCenter::httpsRule_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<bool>("kept");
    QTest::newRow("https") << QJsonValue("https://example.com/a.png") << true;
    // The prefix is compared as written. QUrl turns a scheme into lower case, so a test on the
    // parsed URL would let this one through.
    QTest::newRow("HTTPS as written") << QJsonValue("HTTPS://example.com/a.png") << false;
    QTest::newRow("http:") << QJsonValue("http://example.com/a.png") << false;
    QTest::newRow("no scheme") << QJsonValue("example.com/a.png") << false;
    QTest::newRow("not a string") << QJsonValue(42) << false;
    QTest::newRow("https without a host") << QJsonValue("https://") << false;
    // An undefined value is what QJsonObject gives for a key that isn't there.
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << false;
}

void TestNewsCenter::httpsRule()
{
    QFETCH(QJsonValue, value);
    QFETCH(bool, kept);
    QCOMPARE(NewsCenter::httpsURL(value).has_value(), kept);
}

void TestNewsCenter::parseItems_data()
{
    QTest::addColumn<QByteArray>("items");
    QTest::addColumn<QStringList>("ids");
    // The second item's title is empty but present, so it is kept; further down, an item with no
    // title at all is skipped.
    QTest::newRow("in answer order") << QByteArray(R"([{"id":"b","title":"B"},{"id":"a","title":""}])") << QStringList{"b", "a"};
    // An element that isn't an object voids the whole list, while an object with a bad field costs
    // only itself, as the next rows show.
    QTest::newRow("one string among objects: none") << QByteArray(R"([{"id":"a","title":"A"},"x"])") << QStringList{};
    QTest::newRow("numeric id skipped") << QByteArray(R"([{"id":7,"title":"A"},{"id":"b","title":"B"}])") << QStringList{"b"};
    QTest::newRow("no title skipped") << QByteArray(R"([{"id":"a"},{"id":"b","title":"B"}])") << QStringList{"b"};
    QTest::newRow("repeated ids kept") << QByteArray(R"([{"id":"a","title":"A"},{"id":"a","title":"A2"}])") << QStringList{"a", "a"};
    QTest::newRow("not an array") << QByteArray(R"({"id":"a"})") << QStringList{};
}

void TestNewsCenter::parseItems()
{
    QFETCH(QByteArray, items);
    QFETCH(QStringList, ids);
    // Wrapped in an object so that the array and the plain object both reach parseItems() as a
    // QJsonValue, the way a field of a real answer would.
    const QJsonValue value = QJsonDocument::fromJson(R"({"v":)" + items + "}").object().value("v");
    // The fetched column hides the helper of the same name, hence the leading colons.
    QCOMPARE(::ids(NewsCenter::parseItems(value)), ids);
}

void TestNewsCenter::parseItemFields()
{
    const auto item = [](const QByteArray &json) {
        // value() throws if the item is refused, so this helper is only for JSON with a usable id
        // and title.
        return NewsCenter::parseItem(QJsonDocument::fromJson(json).object()).value();
    };
    const NewsCenter::Item full = item(R"({"id":"a","title":"T","body":"B","imageUrl":"https://x.example/i.png",
        "button":{"label":"Go","url":"https://x.example/go"},"style":"banner","startsAtMs":1500})");
    QCOMPARE(full.body, QString("B"));
    QCOMPARE(full.imageURL, std::optional<QUrl>(QUrl("https://x.example/i.png")));
    QCOMPARE(full.buttonLabel, std::optional<QString>("Go"));
    QCOMPARE(full.buttonURL, std::optional<QUrl>(QUrl("https://x.example/go")));
    QVERIFY(!full.popup);
    QCOMPARE(full.startsAtMs, 1500.0);

    const NewsCenter::Item bare = item(R"({"id":"a","title":"T","style":"Banner","imageUrl":"http://x.example/i.png",
        "button":{"label":"Go","url":"http://x.example/go"}})");
    // The match is exact: "Banner" with a capital is still a popup.
    QVERIFY(bare.popup); // only "banner" makes a banner
    QCOMPARE(bare.imageURL, std::nullopt);
    QCOMPARE(bare.buttonURL, std::nullopt);
    QCOMPARE(bare.startsAtMs, 0.0);
    QCOMPARE(item(R"({"id":"a","title":"T","button":"Go"})").buttonLabel, std::nullopt);
    // Dates past what a date can hold are held at its edge.
    QCOMPARE(item(R"({"id":"a","title":"T","startsAtMs":1e300})").startsAtMs, 8.64e15);
    QCOMPARE(item(R"({"id":"a","title":"T","startsAtMs":-1e300})").startsAtMs, -8.64e15);
}

void TestNewsCenter::fetchStatuses_data()
{
    // Over the wire: a loopback server answers the second fetch.
    QTest::addColumn<int>("status"); // 0: the connection drops
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("items");
    // Only status 200 with a JSON object changes the list. An object without items empties it, but
    // a body of another kind leaves the old items, as do the other statuses.
    QTest::newRow("200 replaces") << 200 << QByteArray(R"({"items":[{"id":"n","title":"N"}]})") << QStringList{"n"};
    QTest::newRow("200 without items empties") << 200 << QByteArray(R"({"other":1})") << QStringList{};
    QTest::newRow("204 with a body changes nothing") << 204 << QByteArray(R"({"items":[]})") << QStringList{"old"};
    QTest::newRow("201") << 201 << QByteArray(R"({"items":[]})") << QStringList{"old"};
    QTest::newRow("500") << 500 << QByteArray("{}") << QStringList{"old"};
    QTest::newRow("non-object body") << 200 << QByteArray("[]") << QStringList{"old"};
    QTest::newRow("not JSON") << 200 << QByteArray("<html>") << QStringList{"old"};
    QTest::newRow("dropped connection") << 0 << QByteArray() << QStringList{"old"};
}

void TestNewsCenter::fetchStatuses()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QStringList, items);
    HttpStub stub;
    QList<HttpStub::Answer> answers{HttpStub::Answer::json(200, R"({"items":[)" + popup("old") + "]}"),
                                    status ? HttpStub::Answer::json(status, body) : HttpStub::Answer::drop()};
    // A dropped connection may be tried again: it drops again.
    stub.handler = [&answers](const HttpStub::Request &) { return answers.isEmpty() ? HttpStub::Answer::drop() : answers.takeFirst(); };
    Fixture f(stub.base());
    f.news.fetch();
    // The first answer must be in before the second fetch, so that "old" is there to be kept or
    // replaced.
    QTRY_COMPARE(f.answered, 1);
    QCOMPARE(f.news.showing()->id, QString("old"));
    f.news.fetch();
    QTRY_COMPARE(f.answered, 2);
    QCOMPARE(ids(f.news.items()), items);
    QCOMPARE(f.news.showing()->id, QString("old")); // a fetch never clears the popup
    // What went out: a GET of the news with the client header and, signed out, no token.
    const HttpStub::Request &r = stub.requests.last();
    QCOMPARE(r.method, QByteArray("GET"));
    QCOMPARE(r.path, QByteArray("/api/news"));
    QVERIFY(r.header("X-Quillfield-Client").startsWith("mac/"));
    QVERIFY(!r.has("Authorization"));
    QVERIFY(!r.has("Content-Type"));
}

void TestNewsCenter::requestHeaders()
{
    Fixture f;
    QCoreApplication::setApplicationVersion(QString());
    f.news.fetch();
    QCOMPARE(f.transport.requests()[0].header("X-Quillfield-Client"), QByteArray("mac/0"));
    QVERIFY(f.transport.requests()[0].header("Authorization").isEmpty());
    QCOMPARE(f.transport.requests()[0].url, QUrl("http://127.0.0.1:1/api/news"));
    // Version and token change between two fetches of the same NewsCenter, so both must be read
    // for each request. The version belongs to the whole process and stays set for the tests that
    // run after this one.
    QCoreApplication::setApplicationVersion("3.1");
    f.account.setToken(QString("PT"));
    f.news.fetch();
    QCOMPARE(f.transport.requests()[1].header("X-Quillfield-Client"), QByteArray("mac/3.1"));
    QCOMPARE(f.transport.requests()[1].header("Authorization"), QByteArray("Bearer PT"));
    // Overlapping fetches: the answer that arrives last wins.
    f.transport.answer(200, R"({"items":[{"id":"first","title":"F"}]})");
    f.transport.answer(200, R"({"items":[{"id":"second","title":"S"}]})");
    QCOMPARE(ids(f.news.items()), QStringList{"second"});
}

// Sorted by start time the popups are undated (0), b1 and b2 (1000) and late (5000). Closing each
// one books a timer and running it shows the next. That holds for the last one too, where the
// timer finds nothing to show.
void TestNewsCenter::popupOrder()
{
    Fixture f;
    // Equal start times keep the answer's order; a missing one counts as 1970; banners never pop up.
    f.feed("[" + popup("late", 5000) + "," + popup("b1", 1000) + "," + popup("b2", 1000) + "," + popup("banner", 0, "banner")
           + "," + popup("undated") + "]");
    QCOMPARE(f.news.showing()->id, QString("undated"));
    f.news.markSeen();
    f.runTimer();
    QCOMPARE(f.news.showing()->id, QString("b1"));
    f.news.markSeen();
    f.runTimer();
    QCOMPARE(f.news.showing()->id, QString("b2"));
    f.news.markSeen();
    f.runTimer();
    QCOMPARE(f.news.showing()->id, QString("late"));
    f.news.markSeen();
    f.runTimer();
    QCOMPARE(f.news.showing(), std::nullopt);
    // A new popup in the next fetch shows at once; a seen one never again.
    f.feed("[" + popup("late", 5000) + "," + popup("fresh", 9000) + "]");
    QCOMPARE(f.news.showing()->id, QString("fresh"));
}

void TestNewsCenter::closingBringsTheNextASecondLater()
{
    Fixture f;
    f.feed("[" + popup("a", 1) + "," + popup("b", 2) + "]");
    // Attached after the feed, so the first popup isn't counted: the two signals are the closing
    // of a and the arrival of b.
    QSignalSpy showing(&f.news, &NewsCenter::showingChanged);
    f.news.markSeen();
    QCOMPARE(f.news.showing(), std::nullopt);
    QCOMPARE(f.timers.size(), 1);
    QCOMPARE(f.timers[0].delay, std::chrono::milliseconds(1000));
    QCOMPARE(f.news.seenIds(), QStringList{"a"});
    f.runTimer();
    QCOMPARE(f.news.showing()->id, QString("b"));
    QCOMPARE(showing.count(), 2);
}

void TestNewsCenter::markAllSeen()
{
    Fixture f;
    f.feed("[" + popup("p", 1) + "," + popup("n", 2, "banner") + "]");
    f.news.markSeen();
    f.feed("[" + popup("p", 1) + "," + popup("n", 2, "banner") + "," + popup("q", 3) + "]");
    // The popup p is already seen and n is a banner, so q is next. It shows with the fetch itself,
    // while the timer from closing p is still waiting.
    QCOMPARE(f.news.showing()->id, QString("q"));
    f.news.markAllSeen();
    // The id already stored keeps its place, and the two new ones follow in feed order.
    QCOMPARE(f.news.seenIds(), (QStringList{"p", "n", "q"}));
    // A seen list of another type reads as empty.
    f.store.setValue(NewsCenter::seenKey, 5);
    QCOMPARE(f.news.seenIds(), QStringList{});
    // One element that isn't a string makes the whole list read as empty; the valid "p" isn't
    // rescued.
    f.store.setValue(NewsCenter::seenKey, QVariantList{"p", 5});
    QCOMPARE(f.news.seenIds(), QStringList{});
    // ... and is replaced by the next save.
    f.news.markAllSeen();
    QCOMPARE(f.news.seenIds(), (QStringList{"p", "n", "q"}));
}

void TestNewsCenter::seenListKeepsItsOrder()
{
    Fixture f;
    QStringList first;
    // One more than the list holds: of the ids 0 to 500, id 0 is dropped.
    for (int i = 0; i < 501; ++i)
        first.append(QString::number(i));
    f.news.saveSeen(first);
    QStringList stored = f.news.seenIds();
    QCOMPARE(stored.size(), 500);
    QCOMPARE(stored.first(), QString("1")); // the oldest went
    QCOMPARE(stored.last(), QString("500"));
    // New ids go at the end, in the stored order; one already there is not added twice.
    f.news.saveSeen({"500", "new"});
    stored = f.news.seenIds();
    QCOMPARE(stored.size(), 500);
    QCOMPARE(stored.first(), QString("2"));
    QCOMPARE(stored.last(), QString("new"));
}

void TestNewsCenter::refreshEveryHour()
{
    Fixture f;
    f.news.start();
    // A second start() must neither fetch again nor book a second timer, or the feed would refresh
    // twice an hour.
    f.news.start();
    QCOMPARE(f.transport.waiting(), 1); // fetched at once, once
    QCOMPARE(f.timers.size(), 1);
    QCOMPARE(f.timers[0].delay, std::chrono::milliseconds(3'600'000));
    f.runTimer();
    // The first request is still unanswered, so a refresh goes out without waiting for the one
    // before it.
    QCOMPARE(f.transport.waiting(), 2);
    QCOMPARE(f.timers.size(), 1); // the next hour is booked
}

// No window is needed, so a QCoreApplication is enough; its event loop also carries the loopback
// requests.
QTEST_GUILESS_MAIN(TestNewsCenter)
#include "tst_newscenter.moc"
