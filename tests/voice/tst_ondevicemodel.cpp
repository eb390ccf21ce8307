/*
 * Checks the life of a downloaded model: absent, downloading, ready, failed and deleted. The fetch
 * is a fake that keeps the model's callbacks, so a test decides when a download reports, ends or
 * fails, even after it was cancelled. The clock is fake too, which lets the back-off be tested
 * without waiting. The settings store and the Models folder outlive a model object, so a second
 * one made from the same rig shows what the next start would find.
 */
#include "engine/SettingsStore.h"
#include "voice/OnDeviceModel.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace tst_ondevicemodel {

using Kind = OnDeviceModel::State::Kind;

namespace {
// Fetches that finish when the test says so.
struct FakeFetch
{
    // One started download: the callbacks the model handed over, and whether the model has since
    // asked it to stop.
    struct Call
    {
        OnDeviceModel::Progress progress;
        OnDeviceModel::FetchDone done;
        bool stopped = false;
    };
    // In order of starting, so its size is the number of downloads begun. The calls are shared
    // with the stop functions, which may outlive an entry's use here.
    QList<std::shared_ptr<Call>> calls;
    QString models;

    OnDeviceModel::Fetch function()
    {
        // The function keeps a pointer to this object, so the fake must outlive the model. The
        // tests create the model after the rig, which destroys it first.
        return [this](const QString &folder, OnDeviceModel::Progress progress, OnDeviceModel::FetchDone done) {
            models = folder;
            auto c = std::make_shared<Call>(Call{std::move(progress), std::move(done)});
            calls.append(c);
            return [c] { c->stopped = true; };
        };
    }
    // Fills "<Models>/<name>" with `bytes` and reports it done.
    void succeed(int i, const QString &name = QStringLiteral("kokoro"), qint64 bytes = 10)
    {
        // Needs a fetch to have started, because that is what supplies the Models path and the
        // callback. The file is closed before done() runs, so its full size is on disk.
        QDir(models).mkpath(name);
        QFile f(models + QLatin1Char('/') + name + QStringLiteral("/weights.bin"));
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(bytes, 'x'));
        f.close();
        calls[i]->done(models + QLatin1Char('/') + name);
    }
};

struct Rig
{
    QTemporaryDir dir;
    QString models = dir.filePath(QStringLiteral("Models"));
    SettingsStore store{dir.filePath(QStringLiteral("prefs.json"))};
    // A fixed time that tests move forward by hand; the model reads it anew through the function
    // it gets in make().
    QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    FakeFetch fetch;

    // May be called again on the same rig to act out a restart with the same settings and files.
    std::unique_ptr<OnDeviceModel> make()
    {
        return std::make_unique<OnDeviceModel>(QStringLiteral("kokoro-82m"), QStringLiteral("Radio voices"), 100,
                                               fetch.function(), store, models, [this] { return now; });
    }
};

// Delivers queued events once, since a result reported by the fake may reach the model through the
// event loop.
void settle() { QCoreApplication::processEvents(); }
} // namespace

class TestOnDeviceModel : public QObject
{
    Q_OBJECT
private slots:
    void downloadsOnceAndRemembersRelativeFolder()
    {
        Rig r;
        auto m = r.make();
        QCOMPARE(m->state().kind, Kind::missing);
        m->ensure(false);
        // A second request during a download joins the first instead of starting another.
        m->ensure(false);
        QCOMPARE(r.fetch.calls.size(), 1);
        QCOMPARE(m->state(), OnDeviceModel::State::downloading(0));
        r.fetch.succeed(0);
        settle();
        QCOMPARE(m->state().kind, Kind::ready);
        QCOMPARE(r.store.stringValue(m->settingsKey()), QStringLiteral("kokoro"));
        // Even a forced request does nothing when the model is already there.
        m->ensure(true);
        QCOMPARE(r.fetch.calls.size(), 1);

        auto again = r.make(); // the next start finds it
        QCOMPARE(again->state().kind, Kind::ready);
        // The model reports the resolved path, so the expected one is resolved too; the temporary
        // directory may itself lie behind a link.
        QCOMPARE(again->folder(), QFileInfo(r.models + QStringLiteral("/kokoro")).canonicalFilePath());
        again->remove();
        QCOMPARE(again->state().kind, Kind::missing);
        QVERIFY(!r.store.contains(again->settingsKey()));
        QVERIFY(!QFileInfo::exists(r.models + QStringLiteral("/kokoro")));
    }

    void progressIsClamped_data()
    {
        QTest::addColumn<double>("report");
        QTest::addColumn<double>("shown");
        QTest::newRow("below") << -0.2 << 0.0;
        QTest::newRow("half") << 0.5 << 0.5;
        QTest::newRow("above") << 1.3 << 1.0;
        // Not a number fails every ordinary comparison, so a plain clamp could let it through; it
        // has to show as 0.
        QTest::newRow("not a number") << std::nan("") << 0.0;
    }
    void progressIsClamped()
    {
        QFETCH(double, report);
        QFETCH(double, shown);
        Rig r;
        auto m = r.make();
        m->ensure(false);
        r.fetch.calls[0]->progress(report);
        settle();
        QCOMPARE(m->state(), OnDeviceModel::State::downloading(shown));
        r.fetch.succeed(0);
        settle();
        r.fetch.calls[0]->progress(0.2); // after the end: ignored
        settle();
        QCOMPARE(m->state().kind, Kind::ready);
    }

    void backOffAfterFailure_data()
    {
        QTest::addColumn<int>("later");
        QTest::addColumn<bool>("force");
        QTest::addColumn<bool>("starts");
        // The wait ends at exactly 60 seconds: 59 is too early, 60 starts. A forced request skips
        // the wait.
        QTest::newRow("59 s") << 59 << false << false;
        QTest::newRow("60 s") << 60 << false << true;
        QTest::newRow("forced at 1 s") << 1 << true << true;
    }
    void backOffAfterFailure()
    {
        QFETCH(int, later);
        QFETCH(bool, force);
        QFETCH(bool, starts);
        Rig r;
        auto m = r.make();
        m->ensure(false);
        r.fetch.calls[0]->done(std::unexpected(QStringLiteral("The network connection was lost.")));
        settle();
        QCOMPARE(m->state(), OnDeviceModel::State::failed(QStringLiteral("The network connection was lost.")));
        // Moves the clock that the model reads; no real time passes.
        r.now = r.now.addSecs(later);
        m->ensure(force);
        QCOMPARE(r.fetch.calls.size(), starts ? 2 : 1);
    }

    // A cancelled download that still ends, or one that a newer one replaced, changes nothing.
    void cancelledDownloadEndsWithoutEffect()
    {
        Rig r;
        auto m = r.make();
        m->ensure(false);
        m->cancel();
        QVERIFY(r.fetch.calls[0]->stopped);
        QCOMPARE(m->state().kind, Kind::missing);
        m->ensure(false);
        // The first call ends while the second is running. Without telling them apart, the model
        // would fail the new download or show its progress as 0.9.
        r.fetch.calls[0]->done(std::unexpected(QStringLiteral("cancelled")));
        r.fetch.calls[0]->progress(0.9);
        settle();
        QCOMPARE(m->state(), OnDeviceModel::State::downloading(0));
        r.fetch.succeed(1);
        settle();
        QCOMPARE(m->state().kind, Kind::ready);
    }

    // A stored folder that leads out of Models is neither used nor deleted.
    void folderOutsideModelsRefused_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("dot-dot") << "dotdot";
        QTest::newRow("symlink out") << "link";
        QTest::newRow("absolute") << "absolute";
    }
    void folderOutsideModelsRefused()
    {
        QFETCH(QString, how);
        Rig r;
        // Lies beside Models, so "../precious" leads to it.
        const QString outside = r.dir.filePath(QStringLiteral("precious"));
        QDir().mkpath(outside);
        QFile keep(outside + QStringLiteral("/notes.txt"));
        keep.open(QIODevice::WriteOnly);
        keep.write("mine");
        keep.close();
        QDir().mkpath(r.models);
        if (how == QLatin1String("dotdot"))
            r.store.setValue(QStringLiteral("model.kokoro-82m.folder"), QStringLiteral("../precious"));
        else if (how == QLatin1String("absolute"))
            r.store.setValue(QStringLiteral("model.kokoro-82m.folder"), outside);
        else {
            // Here the stored name is a plain one inside Models; the way out shows only once the
            // link is resolved.
            QVERIFY(QFile::link(outside, r.models + QStringLiteral("/kokoro")));
            r.store.setValue(QStringLiteral("model.kokoro-82m.folder"), QStringLiteral("kokoro"));
        }
        auto m = r.make();
        QCOMPARE(m->state().kind, Kind::missing);
        // Both calls delete the folder of a usable model, so both are tried against the one
        // outside.
        m->remove();
        m->markUnusable(QStringLiteral("x"));
        QVERIFY(QFileInfo::exists(outside + QStringLiteral("/notes.txt")));
    }

    // A model that can't be loaded: its folder goes, and it waits before downloading again.
    void unusableModelWaits()
    {
        Rig r;
        auto m = r.make();
        m->ensure(false);
        r.fetch.succeed(0);
        settle();
        // The reason passed in becomes the failed state's message, and the back-off starts as
        // after a failed download.
        m->markUnusable(QStringLiteral("The voices couldn't be loaded."));
        QCOMPARE(m->state(), OnDeviceModel::State::failed(QStringLiteral("The voices couldn't be loaded.")));
        QVERIFY(!QFileInfo::exists(r.models + QStringLiteral("/kokoro")));
        // The clock hasn't moved, so an ordinary request is still too early.
        m->ensure(false);
        QCOMPARE(r.fetch.calls.size(), 1);
        m->ensure(true); // "Try again"
        QCOMPARE(r.fetch.calls.size(), 2);
    }

    void sizeOnDisk_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<qint64>("mb");
        // A megabyte is 1,000,000 bytes here and the size is rounded down, so 999,999 bytes count
        // as 0.
        QTest::newRow("just under") << qint64(999999) << qint64(0);
        QTest::newRow("one") << qint64(1000000) << qint64(1);
    }
    void sizeOnDisk()
    {
        QFETCH(qint64, bytes);
        QFETCH(qint64, mb);
        Rig r;
        auto m = r.make();
        // Without a model on disk the size is 0, not an error.
        QCOMPARE(m->sizeOnDiskMB(), 0);
        m->ensure(false);
        r.fetch.succeed(0, QStringLiteral("kokoro"), bytes);
        settle();
        QCOMPARE(m->sizeOnDiskMB(), mb);
    }
};

} // namespace tst_ondevicemodel

// An event loop without a display is enough here, as settle() only processes queued events.
QTEST_GUILESS_MAIN(tst_ondevicemodel::TestOnDeviceModel)
#include "tst_ondevicemodel.moc"
