/*
 * Checks that the application settings read typed values from a file-backed store, write
 * assignments back to it, and pass the radio values on to an attached chain. Each test gets a
 * fresh store in its own temporary directory, seeds it where needed, builds the settings object on
 * top and compares getters, change signals and what the fake chain recorded. Values seeded for a
 * test go in before the settings object is built, and sync() has to run before the file is
 * inspected or opened by a second store.
 */
#include "engine/AppSettings.h"
#include "engine/RadioChain.h"
#include "engine/SettingsStore.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

namespace {
// Keeps every call in order, so a test can tell "nothing was sent" apart from "the right value was
// sent last".
struct FakeChain : RadioChain
{
    QList<bool> effects;
    QList<float> volumes;
    void setVhfEffect(bool on) override { effects.append(on); }
    void setVolume(float volume) override { volumes.append(volume); }
};
} // namespace

class TestAppSettings : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // Qt Test runs init() before each test function and each data row. emplace() removes the
        // previous directory, and cleanup() has already dropped the store whose file lives there.
        m_dir.emplace();
        m_store = std::make_unique<SettingsStore>(m_dir->filePath(QStringLiteral("settings.json")));
    }
    void cleanup() { m_store.reset(); }

    void defaultsWriteNothing()
    {
        FakeChain chain;
        AppSettings settings(*m_store);
        settings.setRadioChain(&chain);
        QCOMPARE(settings.trafficLevel(), QStringLiteral("real"));
        QCOMPARE(settings.vhfEffect(), true);
        QCOMPARE(settings.voicePace(), 1.0);
        QCOMPARE(settings.radioVolume(), 1.0);
        QCOMPARE(settings.controllerVoices(), true);
        QCOMPARE(settings.coachExpanded(), true);
        // sync() flushes anything pending, so a missing file shows that neither construction nor
        // the getters stored a default.
        m_store->sync();
        QVERIFY(!QFile::exists(m_store->filePath()));
        // Attaching a chain sends it nothing by itself; the values go out with applyRadio() or a
        // setter.
        QVERIFY(chain.effects.isEmpty() && chain.volumes.isEmpty());
    }

    void storedValues_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QVariant>("reads");

        QTest::newRow("string under vhfEffect") << "vhfEffect" << QVariant(QStringLiteral("off")) << QVariant(true);
        QTest::newRow("false under vhfEffect") << "vhfEffect" << QVariant(false) << QVariant(false);
        // Text is not parsed: the string "0.85" reads as the default 1.0, while the number 0.85 in
        // the next row reads as itself.
        QTest::newRow("string under voicePace") << "voicePace" << QVariant(QStringLiteral("0.85")) << QVariant(1.0);
        QTest::newRow("number under voicePace") << "voicePace" << QVariant(0.85) << QVariant(0.85);
        // An integer is accepted where a fraction is expected, but a bool is not: false under
        // radioVolume gives the default 1.0, not silence.
        QTest::newRow("whole number under radioVolume") << "radioVolume" << QVariant(0) << QVariant(0.0);
        QTest::newRow("bool under radioVolume") << "radioVolume" << QVariant(false) << QVariant(1.0);
        QTest::newRow("number under trafficLevel") << "trafficLevel" << QVariant(2) << QVariant(QStringLiteral("real"));
        // Only the type is checked here, not whether the level is a known one.
        QTest::newRow("unknown level kept") << "trafficLevel" << QVariant(QStringLiteral("rush")) << QVariant(QStringLiteral("rush"));
        QTest::newRow("false under coachExpanded") << "coachExpanded" << QVariant(false) << QVariant(false);
        QTest::newRow("number under controllerVoices") << "controllerVoices" << QVariant(0) << QVariant(true);
    }

    void storedValues()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(QVariant, reads);
        m_store->setValue(key, stored);
        AppSettings settings(*m_store);
        // The key names both the store entry and the Qt property, so one body covers all the
        // settings in the table.
        QCOMPARE(settings.property(key.toLatin1()), reads);
        // A mistyped value is not written back.
        QCOMPARE(m_store->value(key), stored);
    }

    // Every assignment writes the store; only a change wakes observers, once.
    void assignmentWritesThroughAndNotifiesOnChange()
    {
        AppSettings settings(*m_store);
        QSignalSpy spy(&settings, &AppSettings::trafficLevelChanged);
        // "real" is already the value read from the empty store, so no signal is due, yet the key
        // must appear in the store.
        settings.setTrafficLevel(QStringLiteral("real"));
        QCOMPARE(spy.count(), 0);
        QCOMPARE(m_store->value(QStringLiteral("trafficLevel")), QVariant(QStringLiteral("real")));
        settings.setTrafficLevel(QStringLiteral("light"));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(m_store->stringValue(QStringLiteral("trafficLevel")), QStringLiteral("light"));

        QSignalSpy pace(&settings, &AppSettings::voicePaceChanged);
        settings.setVoicePace(1.0);
        QCOMPARE(pace.count(), 0);
        QVERIFY(m_store->contains(QStringLiteral("voicePace")));
        // A NaN never equals the stored value.
        settings.setVoicePace(std::numeric_limits<double>::quiet_NaN());
        // NaN compares unequal even to itself, so the repeated assignment counts as a second
        // change.
        settings.setVoicePace(std::numeric_limits<double>::quiet_NaN());
        QCOMPARE(pace.count(), 2);

        // Survives a restart with its type.
        settings.setVhfEffect(false);
        m_store->sync();
        // A second store on the same path sees only what reached the file, hence the sync() just
        // before.
        SettingsStore reopened(m_store->filePath());
        AppSettings again(reopened);
        QCOMPARE(again.trafficLevel(), QStringLiteral("light"));
        QCOMPARE(again.vhfEffect(), false);
    }

    void radioSettingsReachTheChain()
    {
        FakeChain chain;
        m_store->setValue(QStringLiteral("vhfEffect"), false);
        m_store->setValue(QStringLiteral("radioVolume"), 0.5);
        AppSettings settings(*m_store);
        settings.setRadioChain(&chain);
        settings.applyRadio();
        // Comparing whole lists also proves that applyRadio() sent each value exactly once.
        QCOMPARE(chain.effects, QList<bool>{false});
        QCOMPARE(chain.volumes, QList<float>{0.5f});

        settings.setRadioVolume(0.3);
        QCOMPARE(chain.volumes.last(), 0.3f);
        settings.setVhfEffect(true);
        QCOMPARE(chain.effects.last(), true);
        // Stored as given, played within range.
        settings.setRadioVolume(1.7);
        QCOMPARE(settings.radioVolume(), 1.7);
        QCOMPARE(chain.volumes.last(), 1.0f);
        settings.setRadioVolume(-0.2);
        QCOMPARE(chain.volumes.last(), 0.0f);
    }

private:
    // Declared before the store so that it is destroyed after it, since members go in reverse
    // order.
    std::optional<QTemporaryDir> m_dir;
    std::unique_ptr<SettingsStore> m_store;
};

QTEST_GUILESS_MAIN(TestAppSettings)
#include "tst_appsettings.moc"
