// The microphone rows of Settings over a device list and a capture of the test's own.
#include "account/MicrophoneRows.h"
#include "common/Pictures.h"
#include "engine/SettingsStore.h"
#include "theme/ScopeTheme.h"
#include "theme/Theme.h"
#include "voice/AudioCapture.h"
#include "voice/MicrophoneTester.h"
#include "voice/Microphones.h"

#include <QComboBox>
#include <QDir>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Counts starts through a pointer to a number kept outside, so the total runs on over however many
// captures the tester asks its factory for. Starting succeeds at once and neither callback is
// used, so no sound arrives.
class CountedCapture final : public AudioCapture
{
public:
    // Not owned: the number must outlive the capture.
    int *starts;
    explicit CountedCapture(int *s)
        : starts(s)
    {
    }
    Format format() const override { return {48000, 1}; }
    std::expected<void, QString> start(Sink, std::function<void()>) override
    {
        ++*starts;
        return {};
    }
    void stop() override {}
};

// The order of the members matters. The lambdas in mics read present and defaultName, and rows
// works on mics and starts, so rows comes last and is destroyed first.
struct Rig
{
    QTemporaryDir dir;
    SettingsStore store{dir.filePath(QStringLiteral("prefs.json"))};
    // Read through the lambda in mics at each call, so a change made here later is what the next
    // call returns.
    QList<Microphones::Device> present{{QStringLiteral("usb-1"), QStringLiteral("USB Mic")},
                                       {QStringLiteral("built-in"), QStringLiteral("Built-in Microphone")}};
    std::optional<QString> defaultName = QStringLiteral("Built-in Microphone");
    Microphones mics{store, {[this] { return present; }, [this] { return defaultName; }}};
    int starts = 0;
    std::unique_ptr<MicrophoneRows> rows;
    // Until this has run, rows is null. The tester's factory hands out captures that all add to
    // the one starts counter.
    void make()
    {
        rows = std::make_unique<MicrophoneRows>(
            mics, [this] { return std::make_unique<MicrophoneTester>([this] { return std::make_unique<CountedCapture>(&starts); }); },
            [this] { return defaultName; });
        rows->resize(520, 140);
        rows->show();
    }
    QStringList entries() const
    {
        QStringList out;
        for (int i = 0; i < rows->picker()->count(); ++i)
            out.append(rows->picker()->itemText(i));
        return out;
    }
};
} // namespace

class TestMicrophoneRows : public QObject
{
    Q_OBJECT
private slots:
    void entries_data()
    {
        QTest::addColumn<QVariant>("defaultName");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("first");
        QTest::addColumn<int>("selected");
        QTest::newRow("default named") << QVariant(QStringLiteral("Built-in Microphone")) << QString()
                                       << "System default (Built-in Microphone)" << 0;
        QTest::newRow("no default input") << QVariant() << QString() << "System default" << 0;
        // Entry 0 is the system default and the devices follow in the order of present, so usb-1
        // is entry 1.
        QTest::newRow("chosen device") << QVariant() << "usb-1" << "System default" << 1;
        // The stored id matches neither present device: the list keeps its three entries and none
        // is selected.
        QTest::newRow("chosen one unplugged") << QVariant() << "gone-7" << "System default" << -1;
    }
    void entries()
    {
        QFETCH(QVariant, defaultName);
        QFETCH(QString, stored);
        QFETCH(QString, first);
        QFETCH(int, selected);
        Rig r;
        // An invalid QVariant in the table stands for no default name at all, which becomes
        // nullopt here.
        r.defaultName = defaultName.isValid() ? std::optional<QString>(defaultName.toString()) : std::nullopt;
        r.store.setValue(QStringLiteral("ptt.microphoneUID"), stored);
        // A second Microphones, built after the value is stored. The one inside the Rig was built
        // before it.
        Microphones mics(r.store, {[&] { return r.present; }, [&] { return r.defaultName; }});
        MicrophoneRows rows(mics, {}, [&] { return r.defaultName; });
        rows.show(); // lists the devices present now
        QCOMPARE(rows.picker()->count(), 3);
        QCOMPARE(rows.picker()->itemText(0), first);
        QCOMPARE(rows.picker()->itemText(1), QStringLiteral("USB Mic"));
        QCOMPARE(rows.picker()->currentIndex(), selected);
    }

    void choosingStoresTheDevice()
    {
        Rig r;
        r.make();
        // The combo box emits activated only for a choice by the user, so the signal is sent by
        // hand; setting the index from code would not send it. Entry 2 is the second device,
        // built-in.
        emit r.rows->picker()->activated(2);
        QCOMPARE(r.mics.selectedUID(), QStringLiteral("built-in"));
        QCOMPARE(r.store.stringValue(QStringLiteral("ptt.microphoneUID")), QStringLiteral("built-in"));
        emit r.rows->picker()->activated(0);
        QCOMPARE(r.mics.selectedUID(), QString());
    }

    // Test and Stop; a new microphone while testing restarts the test; leaving stops it.
    void testFollowsTheChoice()
    {
        Rig r;
        r.make();
        r.mics.setSelectedUID(QStringLiteral("usb-1")); // not testing: nothing starts
        QCOMPARE(r.starts, 0);
        r.rows->testButton()->click();
        QCOMPARE(r.starts, 1);
        QCOMPARE(r.rows->testButton()->text(), QStringLiteral("Stop"));
        // The change of device during a test takes the count from 1 to 2, and the tester is still
        // running afterwards.
        r.mics.setSelectedUID(QStringLiteral("built-in"));
        QCOMPARE(r.starts, 2);
        QVERIFY(r.rows->tester()->running());
        r.rows->hide();
        QVERIFY(!r.rows->tester()->running());
        // Showing the rows again does not resume the test: the button is back to Test. The two
        // clicks that follow start and stop it once more.
        r.rows->show();
        QCOMPARE(r.rows->testButton()->text(), QStringLiteral("Test"));
        r.rows->testButton()->click();
        r.rows->testButton()->click();
        QVERIFY(!r.rows->tester()->running());
        QCOMPARE(r.rows->tester()->level(), 0.0f);
    }

    // The meter as drawn: orange short of the mark, green from it, never past the bar's end,
    // the mark at 0.12 of the width over whatever lies under it.
    void levelBar_data()
    {
        QTest::addColumn<float>("level");
        QTest::addColumn<int>("fillEnd"); // pixels of the 180
        QTest::addColumn<QColor>("fill");
        QTest::newRow("0.05: orange, a twentieth of the bar") << 0.05f << 9 << ScopeTheme::warning;
        // 0.12 of 180 is 21.6, so the last whole pixel of the fill is 21. In the same way 0.05
        // gives 9, and 1.4 is held at 180.
        QTest::newRow("0.12: green up to the mark") << 0.12f << 21 << ScopeTheme::good;
        QTest::newRow("1.4: the whole bar, no further") << 1.4f << 180 << ScopeTheme::good;
    }
    void levelBar()
    {
        QFETCH(float, level);
        QFETCH(int, fillEnd);
        QFETCH(QColor, fill);
        // One pixel more than the bar on the right: a fill running past the end would show.
        QImage bar(181, 8, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, and the track colour expected below is worked out
        // over black.
        bar.fill(Qt::black);
        {
            // The painter ends with this block, before the pixels are read.
            QPainter p(&bar);
            MicrophoneRows::paintLevel(p, QRectF(0, 0, 180, 8), level);
        }
        const auto near = [](const QColor &a, const QColor &b) {
            return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 && std::abs(a.blue() - b.blue()) <= 8;
        };
        // 0.12 of 255 is 30.6, rounded to 31.
        const QColor track(31, 31, 31); // white at 12 % over black
        // Both samples lie inside the fill, clear of its end: 4 and 6 for a fill of 9, 10 and 18
        // for 21, 90 and 177 for 180.
        for (int x : {fillEnd / 2, fillEnd - 3})
            QVERIFY2(near(bar.pixelColor(x, 4), fill), qPrintable(QString::number(x)));
        // A full bar has no track left, and 184 would lie outside the image.
        if (fillEnd < 180)
            QVERIFY(near(bar.pixelColor(fillEnd + 4, 4), track));
        QCOMPARE(bar.pixelColor(180, 4), QColor(Qt::black));
        // The mark stands out from what lies either side of it.
        QVERIFY(!near(bar.pixelColor(22, 4), bar.pixelColor(18, 4)));
        // The mark lies near 21.6, so 18 and 26 are on either side of it. At 0.12 the left one is
        // fill and the right one track.
        QVERIFY(!near(bar.pixelColor(22, 4), bar.pixelColor(26, 4)));
        QVERIFY(bar.pixelColor(22, 4).lightness() > bar.pixelColor(26, 4).lightness());

        const QString folder = qEnvironmentVariable("QF_PICTURES");
        if (!folder.isEmpty()) {
            // Four times 200 by 16, which leaves the bar a margin of 10 at the sides and 4 above
            // and below.
            QImage picture(4 * 200, 4 * 16, QImage::Format_ARGB32_Premultiplied);
            picture.fill(QColor(24, 24, 24));
            QPainter p(&picture);
            p.scale(4, 4);
            MicrophoneRows::paintLevel(p, QRectF(10, 4, 180, 8), level);
            // The painter must let go of the picture before it is saved.
            p.end();
            QDir().mkpath(folder);
            QVERIFY(picture.save(folder + QStringLiteral("/level-bar-%1.png").arg(double(level))));
        }
    }

public:
    // The rows while the microphone test runs.
    bool savePictures(const QString &dir)
    {
        Rig r;
        r.make();
        Theme::fill(r.rows.get(), QColor(24, 24, 24));
        r.rows->testButton()->click();
        r.rows->tester()->publish();
        return Pictures::save(*r.rows, dir, QStringLiteral("microphone-rows.png"));
    }
};

QF_TEST_MAIN_WITH_PICTURES(TestMicrophoneRows)
#include "tst_microphonerows.moc"
