#include "engine/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

class TestSettingsStore : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        m_dir.emplace();
        m_path = m_dir->filePath(QStringLiteral("settings.json"));
    }

    // What an INI-backed store gets wrong: a stored false must read false after a restart,
    // and every type must come back as itself.
    void typesSurviveReopening()
    {
        const QByteArray bytes("\x00\x01\xfe binary", 10);
        {
            SettingsStore store(m_path);
            store.setValue(QStringLiteral("vhfEffect"), false);
            store.setValue(QStringLiteral("voicePace"), 0.85);
            store.setValue(QStringLiteral("ptlMin"), 3);
            store.setValue(QStringLiteral("trafficLevel"), QStringLiteral("light"));
            store.setValue(QStringLiteral("blob"), bytes);
            store.setValue(QStringLiteral("news.seenPopups"), QStringList{QStringLiteral("a"), QStringLiteral("b")});
            store.setValue(QStringLiteral("nested"), QVariantMap{{QStringLiteral("x"), 1.5}, {QStringLiteral("y"), true}});
        }
        SettingsStore store(m_path);
        QCOMPARE(store.value(QStringLiteral("vhfEffect")).metaType().id(), QMetaType::Bool);
        QCOMPARE(store.boolValue(QStringLiteral("vhfEffect"), true), false);
        QCOMPARE(store.doubleValue(QStringLiteral("voicePace"), 1.0), 0.85);
        QCOMPARE(store.intValue(QStringLiteral("ptlMin"), -1), 3);
        QCOMPARE(store.stringValue(QStringLiteral("trafficLevel")), QStringLiteral("light"));
        QCOMPARE(store.bytesValue(QStringLiteral("blob")), bytes);
        QCOMPARE(store.stringListValue(QStringLiteral("news.seenPopups")), (QStringList{"a", "b"}));
        const QVariantMap nested = store.value(QStringLiteral("nested")).toMap();
        QCOMPARE(nested.value(QStringLiteral("x")).toDouble(), 1.5);
        QCOMPARE(nested.value(QStringLiteral("y")).metaType().id(), QMetaType::Bool);

        // The file is plain JSON with the app's own key names.
        QFile f(m_path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
        QCOMPARE(o.value(QStringLiteral("vhfEffect")), QJsonValue(false));
        QCOMPARE(o.value(QStringLiteral("trafficLevel")), QJsonValue(QStringLiteral("light")));
    }

    void typedReadsOfAnotherType_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("getter");
        QTest::addColumn<QVariant>("expected");

        QTest::newRow("bool from bool") << QVariant(false) << "bool" << QVariant(false);
        QTest::newRow("bool from string") << QVariant(QStringLiteral("false")) << "bool" << QVariant(true);
        QTest::newRow("bool from number") << QVariant(0) << "bool" << QVariant(true);
        QTest::newRow("double from string") << QVariant(QStringLiteral("0.5")) << "double" << QVariant(9.0);
        QTest::newRow("double from int") << QVariant(2) << "double" << QVariant(2.0);
        QTest::newRow("double from bool") << QVariant(true) << "double" << QVariant(9.0);
        QTest::newRow("int from whole double") << QVariant(4.0) << "int" << QVariant(qint64(4));
        QTest::newRow("int from fraction") << QVariant(2.5) << "int" << QVariant(qint64(-7));
        QTest::newRow("int from huge") << QVariant(1e300) << "int" << QVariant(qint64(-7));
        QTest::newRow("string from number") << QVariant(5) << "string" << QVariant(QStringLiteral("dflt"));
        QTest::newRow("string list with a number")
            << QVariant(QVariantList{QStringLiteral("a"), 1}) << "list" << QVariant(QStringList{QStringLiteral("dflt")});
        QTest::newRow("missing") << QVariant() << "bool" << QVariant(true);
    }

    void typedReadsOfAnotherType()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, getter);
        QFETCH(QVariant, expected);
        const QString key = QStringLiteral("k");
        {
            SettingsStore store(m_path);
            if (stored.isValid())
                store.setValue(key, stored);
        }
        // Read after a reopen, so the JSON file's types are what is tested.
        SettingsStore store(m_path);
        if (getter == QLatin1String("bool"))
            QCOMPARE(store.boolValue(key, true), expected.toBool());
        else if (getter == QLatin1String("double"))
            QCOMPARE(store.doubleValue(key, 9.0), expected.toDouble());
        else if (getter == QLatin1String("int"))
            QCOMPARE(store.intValue(key, -7), expected.toLongLong());
        else if (getter == QLatin1String("string"))
            QCOMPARE(store.stringValue(key, QStringLiteral("dflt")), expected.toString());
        else
            QCOMPARE(store.stringListValue(key, {QStringLiteral("dflt")}), expected.toStringList());
    }

    // A burst of writes (a slider drag) is saved once, after the burst, not per step.
    void writesAreCoalesced()
    {
        SettingsStore store(m_path);
        for (int step = 0; step <= 20; ++step) {
            store.setValue(QStringLiteral("radioVolume"), step / 20.0);
            QCoreApplication::processEvents();
        }
        QVERIFY2(!QFile::exists(m_path), "saved during the burst");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_path), 3000);
        SettingsStore reread(m_path);
        QCOMPARE(reread.doubleValue(QStringLiteral("radioVolume"), 0), 1.0);
    }

    // A damaged file is kept for the user, not overwritten, and the store starts empty.
    void unreadableFileIsMovedAside()
    {
        {
            QFile f(m_path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("{\"vhfEffect\": fal");
        }
        SettingsStore store(m_path);
        QVERIFY(!store.lastError().isEmpty());
        QVERIFY(store.boolValue(QStringLiteral("vhfEffect"), true));
        store.setValue(QStringLiteral("vhfEffect"), false);
        store.sync();
        QFile kept(m_path + QStringLiteral(".unreadable"));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("{\"vhfEffect\": fal"));
        SettingsStore reread(m_path);
        QCOMPARE(reread.boolValue(QStringLiteral("vhfEffect"), true), false);
    }

    void notAFileOrTooLarge_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("named pipe") << "fifo";
        QTest::newRow("folder") << "folder";
        QTest::newRow("300 MiB of settings") << "huge";
    }

    // Only a regular file of sensible size is read: a pipe would hold the start (and the quit
    // signals) for good, a huge file would be read and written again at every change. Each is
    // moved aside with a message naming both places, and the store works on a fresh file.
    void notAFileOrTooLarge()
    {
        QFETCH(QString, kind);
        if (kind == "fifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(m_path).constData(), 0600), 0);
        } else if (kind == "folder") {
            QVERIFY(QDir().mkdir(m_path));
        } else {
            // Settings the store could read, padded far past any it writes (sparse: no disk used).
            QFile f(m_path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("{\"vhfEffect\": false, \"pad\": \"");
            QVERIFY(f.resize(300LL * 1024 * 1024));
        }
        SettingsStore store(m_path);
        const QString aside = m_path + QStringLiteral(".unreadable");
        QVERIFY2(store.lastError().contains(aside), qPrintable(store.lastError()));
        QVERIFY(QFileInfo::exists(aside));
        QVERIFY(!QFileInfo::exists(m_path));
        QVERIFY(store.boolValue(QStringLiteral("vhfEffect"), true));
        store.setValue(QStringLiteral("vhfEffect"), false);
        store.sync();
        QVERIFY(QFileInfo(m_path).isFile());
        QVERIFY(QFileInfo(m_path).size() < 1024);
        SettingsStore reread(m_path);
        QCOMPARE(reread.boolValue(QStringLiteral("vhfEffect"), true), false);
        QVERIFY(reread.lastError().isEmpty());
    }

    void removeForgetsTheKey()
    {
        SettingsStore store(m_path);
        store.setValue(QStringLiteral("engineURL"), QStringLiteral("ws://127.0.0.1:1"));
        store.remove(QStringLiteral("engineURL"));
        store.sync();
        SettingsStore reread(m_path);
        QVERIFY(!reread.contains(QStringLiteral("engineURL")));
    }

    // Tests never touch the player's own file.
    void sharedStoreIsIsolatedUnderTests()
    {
        const QString path = SettingsStore::instance().filePath();
        QVERIFY(!path.startsWith(QDir::homePath() + QStringLiteral("/.config")));
        SettingsStore::useFile(m_path);
        QCOMPARE(SettingsStore::instance().filePath(), m_path);
    }

    // Others keep a reference to the shared store; pointing it at another file must not
    // pull it from under them, and their writes land in the new file.
    void switchingFilesKeepsTheSharedStore()
    {
        SettingsStore::useFile(m_path);
        QPointer<SettingsStore> held(&SettingsStore::instance());
        held->setValue(QStringLiteral("radioVolume"), 0.5);

        const QString other = m_dir->filePath(QStringLiteral("other.json"));
        SettingsStore::useFile(other);
        QVERIFY(held);
        QCOMPARE(held.data(), &SettingsStore::instance());
        QCOMPARE(held->filePath(), other);
        QVERIFY(!held->contains(QStringLiteral("radioVolume")));
        held->setValue(QStringLiteral("vhfEffect"), false);
        held->sync();

        SettingsStore first(m_path), second(other);
        QCOMPARE(first.doubleValue(QStringLiteral("radioVolume"), 1), 0.5); // saved on the switch
        QCOMPARE(second.boolValue(QStringLiteral("vhfEffect"), true), false);
    }

private:
    std::optional<QTemporaryDir> m_dir;
    QString m_path;
};

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
