/*
 * Checks what VoiceLog leaves on disk for each push-to-talk call: a clip named by the call's id
 * and, once the call is closed, a JSON record beside it. The tests follow one path: newId names
 * the call, openCall files the clip, edit fills the entry in, close writes the record, and refused
 * may amend it afterwards. Rig gives each test its own temporary folder, settings and fixed clock,
 * so ids and file names can be compared as exact text. Other cases cover pruning, clearing and
 * calls that aren't open.
 */
#include "engine/SettingsStore.h"
#include "voice/VoiceLog.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace tst_voicelog {

namespace {
struct Rig
{
    // Declared first, since the store, the folder and the clip all take their paths from it. It is
    // destroyed last and removes everything the test wrote.
    QTemporaryDir dir;
    SettingsStore store{dir.filePath(QStringLiteral("prefs.json"))};
    QString folder = dir.filePath(QStringLiteral("VoiceLog"));
    // The clock stands still at 09:08:07 and 6 ms, which newId turns into 2026-05-04T09-08-07-006.
    QDateTime now = QDateTime(QDate(2026, 5, 4), QTime(9, 8, 7, 6));
    QString clip = dir.filePath(QStringLiteral("ptt-A.m4a"));

    Rig()
    {
        QFile f(clip);
        f.open(QIODevice::WriteOnly);
        f.write("clip");
    }
    // The clock lambda reads `now` through the Rig, so the Rig must outlive the log. The tests see
    // to this by declaring `r` first.
    std::unique_ptr<VoiceLog> make() { return std::make_unique<VoiceLog>(store, folder, [this] { return now; }); }
    // Makes an empty file. QFile doesn't create missing folders, so call this only after make(),
    // as the tests do.
    void touch(const QString &name) const
    {
        QFile f(folder + QLatin1Char('/') + name);
        f.open(QIODevice::WriteOnly);
    }
    bool has(const QString &name) const { return QFileInfo::exists(folder + QLatin1Char('/') + name); }
};
} // namespace

class TestVoiceLog : public QObject
{
    Q_OBJECT
private slots:
    void onByDefault()
    {
        Rig r;
        QVERIFY(r.make()->enabled());
        // The text "no" is not the bool false that setEnabled stores, and it leaves the log on.
        r.store.setValue(QStringLiteral("voiceLog"), QStringLiteral("no"));
        QVERIFY(r.make()->enabled());
    }

    void goldenJson_data()
    {
        QTest::addColumn<bool>("heard");
        QTest::newRow("nothing heard") << false;
        QTest::newRow("sent") << true;
    }
    void goldenJson()
    {
        QFETCH(bool, heard);
        Rig r;
        auto log = r.make();
        VoiceLog::Entry e;
        e.id = log->newId();
        // Set apart from the id: the record carries this UTC time, 16:08:07Z, while the id comes
        // from the Rig's clock, 09-08-07.
        e.at = QDateTime(QDate(2026, 5, 4), QTime(16, 8, 7), Qt::UTC);
        e.position = QStringLiteral("SoCal Approach");
        e.durationMs = 1830;
        e.callsigns = {QStringLiteral("AAL12")};
        e.contextualStrings = {QStringLiteral("american twelve"), QStringLiteral("contact")};
        e.prompt = QStringLiteral("SoCal Approach.");
        log->openCall(e, r.clip);
        QVERIFY(r.has(e.id + QStringLiteral(".m4a")));
        // The record appears only on close; until then the clip stands alone.
        QVERIFY(!r.has(e.id + QStringLiteral(".json")));
        log->edit(e.id, [&](VoiceLog::Entry &x) {
            x.engines.append({QStringLiteral("hosted"), std::nullopt, 0});
            // QString() is a null string, but the optional still holds a value, so it is written
            // as "". The engine above has nullopt and gets no text key.
            x.engines.append({QStringLiteral("whisper-base.en"), QString(), 12});
            x.appleLive = QStringLiteral("american twelve turn left");
            if (heard) {
                x.used = x.appleLive;
                x.usedEngine = QStringLiteral("apple");
            }
        });
        if (heard)
            log->close(e.id, QStringLiteral("{\"ok\":true}"), QStringLiteral("sent"), true);
        else
            log->close(e.id, std::nullopt, QStringLiteral("nothing heard"), false);
        QFile f(r.folder + QLatin1Char('/') + e.id + QStringLiteral(".json"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        // The keys in sorted order, as QJsonObject writes them. With nothing heard, the three that
        // were never given a value (parsed, used and usedEngine) are missing altogether.
        const QByteArray keys = heard
            ? "appleLive at callsigns contextualStrings durationMs engines id parsed position prompt result sent used usedEngine"
            : "appleLive at callsigns contextualStrings durationMs engines id position prompt result sent";
        QByteArrayList found;
        // Indented JSON puts top-level keys after exactly four spaces, and nested ones deeper, so
        // the prefix picks out the top level. In `    "at": …` the key starts at 5 and its closing
        // quote is at 7, which gives a length of 2.
        for (const QByteArray &line : text.split('\n'))
            if (line.startsWith("    \""))
                found.append(line.mid(5, line.indexOf('"', 5) - 5));
        QCOMPARE(found.join(' '), keys);
        QVERIFY(text.contains("\"at\": \"2026-05-04T16:08:07Z\""));
        QVERIFY(text.contains("\"result\": \"" + QByteArray(heard ? "sent" : "nothing heard") + "\""));
        // "" is kept as a text; nothing leaves the key out.
        QVERIFY(text.contains("\"text\": \"\""));
        QCOMPARE(text.count("\"text\""), 1);
        QVERIFY(!text.contains("null"));
        QCOMPARE(e.id, QStringLiteral("2026-05-04T09-08-07-006"));
    }

    void closeWithoutOpenEntryWritesNothing()
    {
        Rig r;
        auto log = r.make();
        r.touch(QStringLiteral("2026-01-01T00-00-00-000.m4a"));
        log->close(std::nullopt, std::nullopt, QStringLiteral("nothing heard"), false);
        // The clip is in the folder, but this log never opened a call with that id, so closing it
        // must not write a record.
        log->close(QStringLiteral("2026-01-01T00-00-00-000"), std::nullopt, QStringLiteral("sent"), true);
        QVERIFY(!r.has(QStringLiteral("2026-01-01T00-00-00-000.json")));
        QCOMPARE(log->count(), 0); // as at start: no prune ran
    }

    void pruneKeepsTheNewest50()
    {
        Rig r;
        auto log = r.make();
        // Seconds 00 to 50 make 51 calls. The one opened below is the 52nd, two above the limit,
        // so 00 and 01 must go and 02 is the oldest that stays.
        for (int i = 0; i < 51; ++i)
            r.touch(QStringLiteral("2026-01-01T00-00-%1-000.m4a").arg(i, 2, 10, QLatin1Char('0')));
        // Belongs to the clip of the same name: it doesn't count as another call and is deleted
        // along with it.
        r.touch(QStringLiteral("2026-01-01T00-00-00-000.json"));
        // Not calls of the log: they neither count nor go, however old their names sort.
        for (const char *foreign : {"0000-important.json", ".hidden", "2025-notes.m4a", "README"})
            r.touch(QString::fromLatin1(foreign));
        VoiceLog::Entry e;
        e.id = log->newId();
        e.at = r.now;
        log->openCall(e, r.clip); // the 52nd call
        log->close(e.id, std::nullopt, QStringLiteral("nothing heard"), false);
        QCOMPARE(log->count(), 50);
        QVERIFY(!r.has(QStringLiteral("2026-01-01T00-00-00-000.m4a")));
        QVERIFY(!r.has(QStringLiteral("2026-01-01T00-00-00-000.json")));
        QVERIFY(!r.has(QStringLiteral("2026-01-01T00-00-01-000.m4a")));
        QVERIFY(r.has(QStringLiteral("2026-01-01T00-00-02-000.m4a")));
        QVERIFY(r.has(e.id + QStringLiteral(".json")));
        for (const char *foreign : {"0000-important.json", ".hidden", "2025-notes.m4a", "README"})
            QVERIFY2(r.has(QString::fromLatin1(foreign)), foreign);
    }

    // Clearing (or switching off) deletes the log's own calls and nothing the player put there.
    void clearSparesOtherFiles()
    {
        Rig r;
        auto log = r.make();
        VoiceLog::Entry e;
        e.id = log->newId();
        log->openCall(e, r.clip);
        r.touch(QStringLiteral("notes.txt"));
        r.touch(QStringLiteral("my-recording.m4a"));
        QSignalSpy count(log.get(), &VoiceLog::countChanged);
        // Switching off deletes the log's files and also forgets the open call, so the close
        // further down finds nothing to write.
        log->setEnabled(false);
        QCOMPARE(r.store.value(QStringLiteral("voiceLog")), QVariant(false));
        QVERIFY(!r.has(e.id + QStringLiteral(".m4a")));
        QVERIFY(r.has(QStringLiteral("notes.txt")));
        QVERIFY(r.has(QStringLiteral("my-recording.m4a")));
        QCOMPARE(log->count(), 0); // the player's files are no calls
        QVERIFY(!log->isOpen(e.id));
        log->close(e.id, std::nullopt, QStringLiteral("sent"), true);
        QVERIFY(!r.has(e.id + QStringLiteral(".json")));
    }

    // A call closed as sent that the world then refused: its record says refused, with the
    // world's reason, and keeps the rest. A call still open, or gone, is left alone.
    void refusedAfterSent()
    {
        Rig r;
        auto log = r.make();
        VoiceLog::Entry e;
        e.id = log->newId();
        e.position = QStringLiteral("SoCal Approach");
        log->openCall(e, r.clip);
        log->edit(e.id, [](VoiceLog::Entry &x) { x.used = QStringLiteral("delta eighty eight turn left heading one eight zero"); });
        log->refused(e.id, QStringLiteral("too early")); // still open: the close decides
        log->close(e.id, QStringLiteral("{\"ok\":true}"), QStringLiteral("sent"), true);
        // Now the call is closed, so this one rewrites its record. The next line names an id
        // without a record and must not create one.
        log->refused(e.id, QStringLiteral("DAL88 isn't on your frequency."));
        log->refused(QStringLiteral("2026-01-01T00-00-00-000"), QStringLiteral("gone"));

        QFile f(r.folder + QLatin1Char('/') + e.id + QStringLiteral(".json"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
        QCOMPARE(o.value(QStringLiteral("result")).toString(), QStringLiteral("refused: DAL88 isn't on your frequency."));
        // Compared as a JSON value and not through toBool(), which would also give false if the
        // key were missing.
        QCOMPARE(o.value(QStringLiteral("sent")), QJsonValue(false));
        QCOMPARE(o.value(QStringLiteral("used")).toString(), QStringLiteral("delta eighty eight turn left heading one eight zero"));
        QCOMPARE(o.value(QStringLiteral("parsed")).toString(), QStringLiteral("{\"ok\":true}"));
        QCOMPARE(o.value(QStringLiteral("position")).toString(), QStringLiteral("SoCal Approach"));
        QVERIFY(!r.has(QStringLiteral("2026-01-01T00-00-00-000.json")));
        QCOMPARE(log->count(), 1);
    }

    // Two calls in the same millisecond get ids of their own, still in call order.
    void idsAreUnique()
    {
        Rig r;
        auto log = r.make();
        VoiceLog::Entry a;
        a.id = log->newId();
        log->openCall(a, r.clip);
        // The clock hasn't moved, so the plain id would be 006 again; it is moved on by a
        // millisecond to 007.
        const QString b = log->newId();
        QCOMPARE(a.id, QStringLiteral("2026-05-04T09-08-07-006"));
        QCOMPARE(b, QStringLiteral("2026-05-04T09-08-07-007"));
        // The ids have fixed-width fields, so comparing them as text gives their order in time.
        QVERIFY(a.id < b);
    }
};

} // namespace tst_voicelog

// Runs on a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(tst_voicelog::TestVoiceLog)
#include "tst_voicelog.moc"
