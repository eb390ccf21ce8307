/*
 * Drives a StoredScheduleLibrary over a real settings file in a temporary folder and checks both
 * sides: what the library reports and what lies under "customSchedules" and "activeScheduleId".
 * Schedules from one helper are saved, removed and made active, then compared with the stored
 * bytes, the signals sent and a second library over the same settings. Loading is tested the other
 * way round: values are put in the store first, because the library reads them when it is
 * constructed. The last test joins a library to an engine session with fake parts and reads the
 * exact text sent when a schedule is chosen.
 */
#include "career/StoredScheduleLibrary.h"
#include "engine/SessionTestKit.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

namespace tst_schedulelibrary {

namespace {

// Builds schedules that are equal whenever id, name and airport are equal, which the tests for
// unchanged writes depend on. A test that needs a different one alters a single member afterwards.
CustomSchedule schedule(const QString &id, const QString &name = QStringLiteral("Busy"),
                        const QString &airport = QStringLiteral("KBUR"))
{
    CustomSchedule s;
    s.id = id;
    s.name = name;
    s.airport = airport;
    s.hourly = QList<qint64>(24, 6);
    s.mix = {{QStringLiteral("ga"), 2.0}};
    // Some tests damage a list by replacing the text `,"scale":1.5}]` in its JSON. With another
    // number here the replacement would find nothing and leave the list good.
    s.scale = 1.5;
    return s;
}

// Keeps the list's order, so comparing the result checks the order of the schedules as well as
// which ones are there.
QStringList ids(const QList<CustomSchedule> &list)
{
    QStringList out;
    for (const CustomSchedule &s : list)
        out.append(s.id);
    return out;
}

} // namespace

// Qt Test runs the private slots as tests; a slot ending in _data fills the rows for the slot with
// the rest of its name, which then runs once per row.
class TestScheduleLibrary : public QObject
{
    Q_OBJECT
private slots:
    void saveRemoveAndActive();
    void equalWritesNotifyNothingButStore();
    void loading_data();
    void loading();
    void damagedEntriesStayWithoutACopy();
    void use_data();
    void use();
};

void TestScheduleLibrary::saveRemoveAndActive()
{
    // Declared before the store and the library, so it is destroyed after them and the folder
    // exists for as long as they do.
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("settings.json")));
    StoredScheduleLibrary library(store);
    QCOMPARE(library.schedules().size(), 0);
    // With nothing chosen the key is absent, not stored as an empty text.
    QVERIFY(!store.contains(QStringLiteral("activeScheduleId")));

    library.save(schedule(QStringLiteral("A")));
    library.save(schedule(QStringLiteral("B")));
    library.save(schedule(QStringLiteral("A"), QStringLiteral("Renamed"))); // replaced in place
    QCOMPARE(ids(library.schedules()), (QStringList{"A", "B"}));
    QCOMPARE(library.schedules().at(0).name, QStringLiteral("Renamed"));
    // The store is checked right after the saves, with no sync: each change to the list has to
    // reach it at once.
    QCOMPARE(store.bytesValue(QStringLiteral("customSchedules")), CustomSchedule::listJson(library.schedules()));

    library.setActive(QStringLiteral("B"));
    QCOMPARE(store.stringValue(QStringLiteral("activeScheduleId")), QStringLiteral("B"));
    QCOMPARE(library.activeScheduleJson(), library.schedules().at(1).json());
    library.setActive(QStringLiteral("nobody")); // an unknown id is the real day
    QCOMPARE(library.activeId(), std::nullopt);
    QVERIFY(!store.contains(QStringLiteral("activeScheduleId")));
    QCOMPARE(library.activeScheduleJson(), QString());

    // Deleting another schedule keeps the one in use; deleting the one in use clears it.
    library.setActive(QStringLiteral("B"));
    // Created after B was made active, so it counts only what the two removals cause: none for A,
    // one for B.
    QSignalSpy activeChanged(&library, &ScheduleLibrary::activeIdChanged);
    library.remove(QStringLiteral("A"));
    QCOMPARE(ids(library.schedules()), QStringList{"B"});
    QCOMPARE(activeChanged.size(), 0);
    library.remove(QStringLiteral("B"));
    QCOMPARE(library.schedules().size(), 0);
    QCOMPARE(library.activeId(), std::nullopt);
    QCOMPARE(activeChanged.size(), 1);
    QVERIFY(!store.contains(QStringLiteral("activeScheduleId")));
    // An emptied list is stored as an empty array, while the active id's key is taken out
    // altogether.
    QCOMPARE(store.bytesValue(QStringLiteral("customSchedules")), QByteArray("[]"));

    // An id set by hand that names nothing: no active schedule, the engine hears the real day.
    library.setActiveId(QStringLiteral("ghost"));
    // setActive turned an unknown id into none; setActiveId is given one directly, so looking it
    // up must cope with an id that no schedule has.
    QCOMPARE(library.activeSchedule(), std::nullopt);
    QCOMPARE(library.activeScheduleJson(), QString());

    // What was stored comes back in a new library over the same store.
    library.save(schedule(QStringLiteral("C")));
    library.setActive(QStringLiteral("C"));
    // The second store reads the same path, so the first one's values have to be in the file
    // before it opens.
    store.sync();
    SettingsStore reopened(store.filePath());
    StoredScheduleLibrary again(reopened);
    QCOMPARE(again.schedules(), library.schedules());
    QCOMPARE(again.activeId(), std::optional<QString>(QStringLiteral("C")));
}

void TestScheduleLibrary::equalWritesNotifyNothingButStore()
{
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("settings.json")));
    StoredScheduleLibrary library(store);
    library.save(schedule(QStringLiteral("A")));
    library.setActive(QStringLiteral("A"));
    QSignalSpy listChanged(&library, &ScheduleLibrary::schedulesChanged);
    QSignalSpy activeChanged(&library, &ScheduleLibrary::activeIdChanged);

    // Equal values are stored again without waking anyone.
    store.setValue(QStringLiteral("customSchedules"), QByteArray("junk"));
    // The junk goes in behind the library's back. Without it the store would already hold the
    // right values, and a library that skipped equal writes would pass too.
    store.setValue(QStringLiteral("activeScheduleId"), QStringLiteral("junk"));
    library.setSchedules(library.schedules());
    library.setActiveId(QStringLiteral("A"));
    QCOMPARE(listChanged.size(), 0);
    QCOMPARE(activeChanged.size(), 0);
    QCOMPARE(store.bytesValue(QStringLiteral("customSchedules")), CustomSchedule::listJson(library.schedules()));
    QCOMPARE(store.stringValue(QStringLiteral("activeScheduleId")), QStringLiteral("A"));

    // Saving a schedule equal to the stored one is no change either; a different one is one.
    library.save(schedule(QStringLiteral("A")));
    QCOMPARE(listChanged.size(), 0);
    CustomSchedule quieter = schedule(QStringLiteral("A"));
    // One hour goes from 6 to 1 and all else stays equal, so the signal shows that the comparison
    // looks into the hourly values.
    quieter.hourly[7] = 1;
    library.save(quieter);
    QCOMPARE(listChanged.size(), 1);
    // Deleting an id nobody has changes nothing but still writes the list.
    store.setValue(QStringLiteral("customSchedules"), QByteArray("junk"));
    // The id matches nothing, so the signal count stays at 1 from the save above, yet the junk
    // must be gone afterwards.
    library.remove(QStringLiteral("nobody"));
    QCOMPARE(listChanged.size(), 1);
    QCOMPARE(store.bytesValue(QStringLiteral("customSchedules")), CustomSchedule::listJson(library.schedules()));
}

void TestScheduleLibrary::loading_data()
{
    QTest::addColumn<QVariant>("stored");     // under "customSchedules"; invalid = absent
    QTest::addColumn<QVariant>("storedActive"); // under "activeScheduleId"
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QString>("active"); // "" = none
    QTest::addColumn<bool>("damaged");   // a copy of the stored text is kept and the player told

    const QByteArray two = CustomSchedule::listJson({schedule(QStringLiteral("A")), schedule(QStringLiteral("B"))});
    QByteArray noScale = two;
    // Both schedules end in the same scale text, but only the last is followed by "]". The pattern
    // includes that bracket, so A stays whole and B alone is damaged.
    noScale.replace(",\"scale\":1.5}]", "}]"); // the second schedule lacks "scale"
    QByteArray textScale = CustomSchedule::listJson({schedule(QStringLiteral("A")), schedule(QStringLiteral("B")),
                                                     schedule(QStringLiteral("C"))});
    // The same bracket limits this to C: its value turns from the number 1.5 into the text "1.5",
    // which must not be accepted as a number.
    textScale.replace(",\"scale\":1.5}]", ",\"scale\":\"1.5\"}]"); // the third one's scale is text
    // The list written into the settings file by hand: a JSON array, not the stored bytes.
    const QVariant plainList = QJsonDocument::fromJson(textScale).toVariant();
    QTest::newRow("two, B in use") << QVariant(two) << QVariant(QStringLiteral("B")) << QStringList{"A", "B"} << "B" << false;
    QTest::newRow("nothing stored") << QVariant() << QVariant() << QStringList{} << "" << false;
    QTest::newRow("active names nothing") << QVariant(two) << QVariant(QStringLiteral("Z")) << QStringList{"A", "B"} << "" << false;
    // One bad entry doesn't cost the good ones: A loads and stays in use, B is missing from the
    // list, and the damage is reported.
    QTest::newRow("one schedule lacks scale") << QVariant(noScale) << QVariant(QStringLiteral("A")) << QStringList{"A"} << "A"
                                              << true;
    QTest::newRow("scale as text, B in use") << QVariant(textScale) << QVariant(QStringLiteral("B")) << QStringList{"A", "B"}
                                             << "B" << true;
    // The damaged entry keeps its place as the one in use: the copy holds it.
    QTest::newRow("the damaged one in use") << QVariant(textScale) << QVariant(QStringLiteral("C")) << QStringList{"A", "B"}
                                            << "C" << true;
    // Made from the text with the damaged C, so A and B load and a copy is expected, just as for
    // the stored bytes.
    QTest::newRow("a plain list") << plainList << QVariant(QStringLiteral("A")) << QStringList{"A", "B"} << "A" << true;
    QTest::newRow("a plain list, all good") << QJsonDocument::fromJson(two).toVariant() << QVariant(QStringLiteral("B"))
                                            << QStringList{"A", "B"} << "B" << false;
    // No entry can be made out here, so the active id A is dropped. In the row where C is in use
    // its id is kept, although C itself can't be loaded.
    QTest::newRow("not JSON") << QVariant(QByteArray("{[")) << QVariant(QStringLiteral("A")) << QStringList{} << "" << true;
    QTest::newRow("an object") << QVariant(QVariantMap{{"A", 1}}) << QVariant() << QStringList{} << "" << true;
    // A wrong type for the active id only means no schedule is in use; it doesn't count as damage
    // and makes no copy.
    QTest::newRow("active not text") << QVariant(two) << QVariant(42) << QStringList{"A", "B"} << "" << false;
}

void TestScheduleLibrary::loading()
{
    QFETCH(QVariant, stored);
    QFETCH(QVariant, storedActive);
    QFETCH(QStringList, ids);
    QFETCH(QString, active);
    QFETCH(bool, damaged);
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("settings.json")));
    // An invalid QVariant stands for an absent key, so it must not be written: a stored null would
    // be another case.
    if (stored.isValid())
        store.setValue(QStringLiteral("customSchedules"), stored);
    if (storedActive.isValid())
        store.setValue(QStringLiteral("activeScheduleId"), storedActive);

    StoredScheduleLibrary library(store);
    // The fetched column ids hides the helper function of the same name, hence the namespace in
    // front.
    QCOMPARE(tst_schedulelibrary::ids(library.schedules()), ids);
    QCOMPARE(library.activeId().value_or(QString()), active);
    // Loading does change this key: an id that can't be kept is removed from the store, not just
    // ignored in memory.
    QCOMPARE(store.contains(QStringLiteral("activeScheduleId")), !active.isEmpty());
    // Loading never writes the list back.
    QCOMPARE(store.value(QStringLiteral("customSchedules")), stored);
    QCOMPARE(library.problem().isEmpty(), !damaged);
    const QStringList copies = QDir(dir.path()).entryList({QStringLiteral("customSchedules.unreadable-*.json")}, QDir::Files);
    QCOMPARE(copies.size(), damaged ? 1 : 0);
    if (damaged) {
        // The stored text as it was, named in what the player is told.
        QCOMPARE(library.copyPath(), dir.filePath(copies.first()));
        QVERIFY2(library.problem().contains(library.copyPath()), qPrintable(library.problem()));
        QFile copy(library.copyPath());
        QVERIFY(copy.open(QIODevice::ReadOnly));
        const QByteArray kept = copy.readAll();
        // Stored bytes must be copied exactly. A plain list has no text of its own in the store,
        // so its copy is compared by content and may be spaced in any way.
        if (stored.metaType().id() == QMetaType::QByteArray)
            QCOMPARE(kept, stored.toByteArray());
        else
            QCOMPARE(QJsonDocument::fromJson(kept).toVariant(), stored);
    }

    // The first save after loading does replace the list. With a copy made, the damaged entry is
    // no longer in it: A, B and the damaged C become A, B, N.
    library.save(schedule(QStringLiteral("N")));
    const auto reread = CustomSchedule::decodeList(store.bytesValue(QStringLiteral("customSchedules")));
    QVERIFY(reread.has_value());
    QCOMPARE(tst_schedulelibrary::ids(*reread), ids + QStringList{"N"});
}

// Where no copy can be written, the damaged entries go on being stored with the list.
void TestScheduleLibrary::damagedEntriesStayWithoutACopy()
{
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("settings.json")));
    QByteArray stored = CustomSchedule::listJson({schedule(QStringLiteral("A")), schedule(QStringLiteral("C"))});
    stored.replace(",\"scale\":1.5}]", ",\"scale\":\"1.5\"}]");
    store.setValue(QStringLiteral("customSchedules"), stored);
    // A folder where each copy would go, for the seconds this test may take.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // The copy's name ends in the current second, so thirty names are taken beforehand. A folder
    // of that name keeps a file from being created there.
    for (qint64 t = now; t < now + 30; ++t)
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("customSchedules.unreadable-%1.json").arg(t)));

    StoredScheduleLibrary library(store);
    QCOMPARE(tst_schedulelibrary::ids(library.schedules()), QStringList{"A"});
    QVERIFY(library.copyPath().isEmpty());
    QVERIFY(!library.problem().isEmpty());
    // Two writes follow, one that adds and one that removes, and the damaged C has to survive
    // both.
    library.save(schedule(QStringLiteral("N")));
    library.remove(QStringLiteral("A"));
    const QJsonArray written = QJsonDocument::fromJson(store.bytesValue(QStringLiteral("customSchedules"))).array();
    // The loaded schedules come first and the damaged ones after them: C was stored before N
    // existed, yet it follows N.
    QCOMPARE(written.size(), 2);
    QCOMPARE(written.at(0).toObject().value("id").toString(), QStringLiteral("N"));
    QCOMPARE(written.at(1).toObject().value("id").toString(), QStringLiteral("C"));
    // The entry is written back as it was found, with its scale still a text, so nothing in it is
    // lost or quietly altered.
    QCOMPARE(written.at(1).toObject().value("scale").toString(), QStringLiteral("1.5"));
    // The next start still finds its own, and the damaged one again.
    StoredScheduleLibrary next(store);
    QCOMPARE(tst_schedulelibrary::ids(next.schedules()), QStringList{"N"});
    QVERIFY(!next.problem().isEmpty());
}

void TestScheduleLibrary::use_data()
{
    QTest::addColumn<int>("endpoint");
    QTest::addColumn<QString>("choice"); // "" = the real day
    QTest::addColumn<QString>("wire");   // "" = nothing sent
    const CustomSchedule a = schedule(QStringLiteral("A"));
    // The schedule travels as a JSON text inside JSON, so its quotes need escaping. QJsonDocument
    // takes only an array or object at the top: the text is wrapped in an array, written as
    // ["..."], and the two brackets are cut off.
    const QString aWire = QStringLiteral(R"({"localControl":{"setCustomSchedule":%1}})")
                              .arg(QString::fromUtf8(QJsonDocument(QJsonArray{a.json()}).toJson(QJsonDocument::Compact))
                                       .mid(1).chopped(1));
    const QString realDay = QStringLiteral(R"({"localControl":{"setCustomSchedule":""}})");
    for (int endpoint : {int(EngineEndpoint::onDevice), int(EngineEndpoint::thisMac)}) {
        const QString where = endpoint == EngineEndpoint::onDevice ? QStringLiteral("in the app, ") : QStringLiteral("local engine, ");
        QTest::newRow(qPrintable(where + "a schedule")) << endpoint << "A" << aWire;
        QTest::newRow(qPrintable(where + "the real day")) << endpoint << "" << realDay;
        // An unknown id must still send the empty text; sending nothing would leave the engine on
        // its earlier schedule.
        QTest::newRow(qPrintable(where + "an unknown id")) << endpoint << "Z" << realDay;
    }
    // Nothing is sent online, but the test still expects A to become the active schedule.
    QTest::newRow("online, a schedule") << int(EngineEndpoint::online) << "A" << "";
    QTest::newRow("online, the real day") << int(EngineEndpoint::online) << "" << "";
}

void TestScheduleLibrary::use()
{
    QFETCH(int, endpoint);
    QFETCH(QString, choice);
    QFETCH(QString, wire);
    SessionEnv env;
    StoredScheduleLibrary library(env.store);
    library.save(schedule(QStringLiteral("A")));
    SessionParts parts = env.parts();
    // The session is handed a plain pointer. The library is declared before the session and so
    // outlives it.
    parts.schedules = &library;
    EngineSession session(env.core, parts);
    session.setEndpoint(EngineEndpoint::Value(endpoint));
    // With the hello sent and a socket in place, an empty result online is due to the endpoint and
    // not to a missing connection.
    session.setHelloSent(true);
    auto *socket = new FakeSocket;
    session.setSocket(socket);

    library.use(choice.isEmpty() ? std::nullopt : std::optional<QString>(choice), session);
    settle();
    QCOMPARE(library.activeId().value_or(QString()), choice == QLatin1String("A") ? choice : QString());
    QStringList sent;
    // On the device the text goes through the core's sendLocal call; for the other endpoints the
    // socket's list is read, which must stay empty online.
    if (endpoint == EngineEndpoint::onDevice) {
        for (const CoreArgs &args : env.core.argsOf(CoreCall::sendLocal))
            sent.append(FakeCoreRuntime::text(args, 0));
    } else {
        for (const QByteArray &bytes : socket->sent)
            sent.append(QString::fromUtf8(bytes));
    }
    QCOMPARE(sent, wire.isEmpty() ? QStringList{} : QStringList{wire});

    // Choosing the one in use again sends it again.
    if (!wire.isEmpty()) {
        library.use(choice.isEmpty() ? std::nullopt : std::optional<QString>(choice), session);
        settle();
        // Counts both choices together: one text from the first and one from the repeat, though
        // the active id didn't change in between.
        const qsizetype count = endpoint == EngineEndpoint::onDevice ? env.core.argsOf(CoreCall::sendLocal).size()
                                                                     : socket->sent.size();
        QCOMPARE(count, 2);
    }
}

} // namespace tst_schedulelibrary

// The class lies in a namespace, so its name is given in full. Its Q_OBJECT is in a .cpp file,
// which is why the .moc file has to be included here.
QTEST_MAIN(tst_schedulelibrary::TestScheduleLibrary)
#include "tst_schedulelibrary.moc"
