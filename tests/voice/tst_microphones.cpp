/*
 * Checks the microphone level arithmetic and how the chosen input is remembered and named. The
 * level functions are static and take plain samples or numbers, so they are tested without a
 * device. The selection tests pass in a source with two made-up inputs and an optional default,
 * then read the result back through the settings store.
 */
#include "engine/SettingsStore.h"
#include "voice/Microphones.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <vector>

class TestMicrophones : public QObject
{
    Q_OBJECT
private slots:
    void inputLevel_data()
    {
        QTest::addColumn<float>("amplitude");
        QTest::addColumn<float>("level");
        // A square wave's level is simply its amplitude, which makes the scale visible: 0.05 times
        // 8 is 0.4, and full scale is held at 1.
        QTest::newRow("full-scale square") << 1.0f << 1.0f;
        QTest::newRow("quiet square") << 0.05f << 0.4f;
        QTest::newRow("silence") << 0.0f << 0.0f;
    }
    void inputLevel()
    {
        QFETCH(float, amplitude);
        QFETCH(float, level);
        std::vector<float> square(1024);
        // The sign flips after 16 samples, so 1024 samples hold 32 whole periods.
        for (size_t i = 0; i < square.size(); ++i)
            square[i] = (i / 16) % 2 ? amplitude : -amplitude;
        QVERIFY(std::abs(Microphones::inputLevel(square.data(), 1024) - level) < 1e-5f);
        // A null buffer or a count of zero reads as silence.
        QCOMPARE(Microphones::inputLevel(nullptr, 1024), 0.0f);
        QCOMPARE(Microphones::inputLevel(square.data(), 0), 0.0f);
    }

    // The meter over blocks of 1024: up at once, then down by 0.85 a block of silence.
    void meterDecay()
    {
        float level = 0;
        // The last block shows that decay can win over sound: 0.7225 times 0.85 is 0.614125, which
        // is above 0.5.
        const float blocks[] = {1.0f, 0.0f, 0.0f, 0.5f};
        const float want[] = {1.0f, 0.85f, 0.7225f, 0.614125f};
        for (int i = 0; i < 4; ++i) {
            level = Microphones::nextMeterLevel(level, blocks[i]);
            QVERIFY(std::abs(level - want[i]) < 1e-6f);
        }
        QCOMPARE(Microphones::nextMeterLevel(0.2f, 0.6f), 0.6f);
    }

    void selectedName_data()
    {
        QTest::addColumn<QString>("uid");
        QTest::addColumn<bool>("hasDefault");
        QTest::addColumn<QString>("name");
        // The rows walk down the fallbacks: the chosen device if listed, then the system default's
        // name, then a fixed phrase.
        QTest::newRow("chosen and listed") << "usb-2" << true << "USB Headset";
        QTest::newRow("chosen but gone") << "usb-9" << true << "Built-in Audio";
        QTest::newRow("system default") << "" << true << "Built-in Audio";
        QTest::newRow("nothing known") << "usb-9" << false << "the system's default microphone";
    }
    void selectedName()
    {
        QFETCH(QString, uid);
        QFETCH(bool, hasDefault);
        QFETCH(QString, name);
        QTemporaryDir dir;
        SettingsStore store(dir.filePath(QStringLiteral("prefs.json")));
        Microphones::Source source;
        source.inputs = [] {
            return QList<Microphones::Device>{{QStringLiteral("usb-1"), QStringLiteral("Desk Mic")},
                                              {QStringLiteral("usb-2"), QStringLiteral("USB Headset")}};
        };
        source.defaultName = [hasDefault]() -> std::optional<QString> {
            return hasDefault ? std::optional<QString>(QStringLiteral("Built-in Audio")) : std::nullopt;
        };
        Microphones mics(store, source);
        mics.setDevices(mics.inputDevices());
        QSignalSpy changed(&mics, &Microphones::selectedUIDChanged);
        mics.setSelectedUID(uid);
        // Setting the same uid again must not signal a second time. The empty uid is what a new
        // store starts with, so that row expects no signal at all.
        mics.setSelectedUID(uid);
        QCOMPARE(changed.size(), uid.isEmpty() ? 0 : 1);
        // The choice is stored even when the device isn't listed, so unplugging a headset doesn't
        // lose it.
        QCOMPARE(store.stringValue(QStringLiteral("ptt.microphoneUID")), uid);
        QCOMPARE(mics.selectedName(), name);
        // A second object over the same store stands for the next start of the program.
        QCOMPARE(Microphones(store, source).selectedUID(), uid);
    }
};

QTEST_GUILESS_MAIN(TestMicrophones)
#include "tst_microphones.moc"
