/*
 * Runs the downloader inside a real on-device model against a local HTTP server that can misbehave
 * on request. A test serves the bodies, lists the files with their sizes and checksums, then calls
 * ensure() and pumps events until the model settles. It then checks the state, the stored folder
 * name and the files on disk. Failed and cancelled downloads must leave no partial files behind.
 */
#include "common/HttpFixtureServer.h"
#include "engine/SettingsStore.h"
#include "voice/ModelDownloader.h"
#include "voice/OnDeviceModel.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QtTest>

namespace tst_modeldownloader {

using Fault = HttpFixtureServer::Fault;
using Kind = OnDeviceModel::State::Kind;

namespace {
// Makes a repeatable body. Values wrap at 256, and since 7 is odd the pattern runs through 256
// different bytes before it repeats; the seed tells two bodies apart.
QByteArray bytes(int n, char seed)
{
    QByteArray b(n, 0);
    for (int i = 0; i < n; ++i)
        b[i] = char(seed + i * 7);
    return b;
}
// Describes a body as the downloader expects it: name, exact size and SHA-256 as hex text.
ModelDownloader::File listed(const QString &name, const QByteArray &body)
{
    return {name, body.size(), QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex()};
}
// Looks in subfolders as well, since the files go into a folder below Models. A folder that
// doesn't exist gives an empty list.
QStringList partsUnder(const QString &dir)
{
    QStringList out;
    QDirIterator it(dir, {QStringLiteral("*.part")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        out.append(it.next());
    return out;
}

// A model whose fetch is the downloader over the fixture server.
struct Rig
{
    // Declared first because the store and the Models path are built from it. The model comes
    // last, so it is destroyed while the network, server and store still exist.
    QTemporaryDir dir;
    SettingsStore store{dir.filePath(QStringLiteral("prefs.json"))};
    QString models = dir.filePath(QStringLiteral("Models"));
    QNetworkAccessManager network;
    HttpFixtureServer http;
    // Read when a fetch starts, not when the rig is built, so tests fill it before calling
    // ensure().
    QList<ModelDownloader::File> files;
    QList<double> progress;
    std::unique_ptr<OnDeviceModel> model;

    Rig()
    {
        model = std::make_unique<OnDeviceModel>(
            QStringLiteral("whisper-base.en"), QStringLiteral("Speech model"), 140,
            [this](const QString &folder, OnDeviceModel::Progress report, OnDeviceModel::FetchDone done) {
                // The last argument is a short stall timeout, so that the stalled case fails
                // quickly.
                auto *d = new ModelDownloader(network, http.url(QStringLiteral("/m/")), files,
                                              folder + QStringLiteral("/whisper"), std::chrono::milliseconds(400));
                // Progress goes both to the test's list and to the model. At the end the
                // downloader deletes itself later, because it is still inside its own callback.
                d->start([this, report](double f) { progress.append(f); report(f); },
                         [d, done](std::expected<QString, QString> r) { done(r); d->deleteLater(); });
                // The model calls this to stop the fetch. The QPointer turns null once the
                // downloader is gone, so stopping after the end does nothing.
                return [d = QPointer<ModelDownloader>(d)] {
                    if (d) {
                        d->cancel();
                        d->deleteLater();
                    }
                };
            },
            store, models);
    }
    // Returns false if the state isn't reached within 10 seconds, far longer than the 400 ms stall
    // timeout.
    bool settle(Kind k)
    {
        QElapsedTimer t;
        t.start();
        while (!model->state().is(k) && t.elapsed() < 10000)
            QTest::qWait(5);
        return model->state().is(k);
    }
};
} // namespace

class TestModelDownloader : public QObject
{
    Q_OBJECT
private slots:
    void downloadsWithProgressAndRelativeKey()
    {
        Rig r;
        const QByteArray a = bytes(300000, 1), b = bytes(100000, 2);
        r.http.serve(QStringLiteral("/m/encoder.bin"), a);
        r.http.serve(QStringLiteral("/m/tokens.json"), b);
        r.files = {listed(QStringLiteral("encoder.bin"), a), listed(QStringLiteral("tokens.json"), b)};
        r.model->ensure(false);
        QVERIFY(r.settle(Kind::ready));
        // The settings hold the folder's name relative to Models, not the full path.
        QCOMPARE(r.store.stringValue(QStringLiteral("model.whisper-base.en.folder")), QStringLiteral("whisper"));
        QVERIFY(r.progress.size() >= 2);
        // Progress must not go backwards, also when the second file begins.
        for (qsizetype i = 1; i < r.progress.size(); ++i)
            QVERIFY(r.progress[i] >= r.progress[i - 1]);
        QCOMPARE(r.progress.last(), 1.0);
        QFile f(r.models + QStringLiteral("/whisper/encoder.bin"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), a);
        QVERIFY(partsUnder(r.models).isEmpty());
        // The two files hold 400000 bytes, less than one megabyte, which rounds down to 0.
        QVERIFY(r.model->sizeOnDiskMB() == 0);
    }

    void badDownloadsFail_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<bool>("wrongSum");
        // In each row the first file is good and the second fails, so one bad file must sink the
        // whole download. Faults travel as int, which needs no metatype registration.
        QTest::newRow("body cut short") << int(Fault::cutShort) << false;
        QTest::newRow("checksum wrong") << int(Fault::none) << true;
        QTest::newRow("not found") << int(Fault::notFound) << false;
        QTest::newRow("stalled") << int(Fault::stall) << false;
    }
    void badDownloadsFail()
    {
        QFETCH(int, fault);
        QFETCH(bool, wrongSum);
        Rig r;
        const QByteArray a = bytes(50000, 3), b = bytes(80000, 4);
        r.http.serve(QStringLiteral("/m/a.bin"), a);
        r.http.serve(QStringLiteral("/m/b.bin"), b, Fault(fault));
        ModelDownloader::File second = listed(QStringLiteral("b.bin"), b);
        if (wrongSum)
            second.sha256 = QByteArray(64, '0');
        r.files = {listed(QStringLiteral("a.bin"), a), second};
        r.model->ensure(false);
        QVERIFY(r.settle(Kind::failed));
        QVERIFY(!r.model->state().message.isEmpty());
        // A failed model offers no folder and stores no key, so the next start won't take the
        // leftovers for a model.
        QVERIFY(!r.model->folder());
        QVERIFY(partsUnder(r.models).isEmpty());
        QVERIFY(!r.store.contains(QStringLiteral("model.whisper-base.en.folder")));
    }

    void cancelLeavesNothing()
    {
        Rig r;
        const QByteArray a = bytes(50000, 5);
        r.http.serve(QStringLiteral("/m/a.bin"), a, Fault::stall);
        r.files = {listed(QStringLiteral("a.bin"), a)};
        r.model->ensure(false);
        // Waits for the request to reach the server, so that cancel() hits a transfer already
        // under way.
        QVERIFY(QTest::qWaitFor([&] { return r.http.requests == 1; }, 5000));
        r.model->cancel();
        QCOMPARE(r.model->state().kind, Kind::missing);
        QTest::qWait(600); // past the stall timeout: nothing comes back to life
        QCOMPARE(r.model->state().kind, Kind::missing);
        QVERIFY(partsUnder(r.models).isEmpty());
    }

    void namesStayInTheFolder()
    {
        Rig r;
        // The files go to Models/whisper, so climbing two levels would land beside Models, where
        // the last check looks.
        r.files = {listed(QStringLiteral("../../escape.bin"), "x")};
        r.model->ensure(false);
        QVERIFY(r.settle(Kind::failed));
        // The name must be refused before the server is contacted.
        QCOMPARE(r.http.requests, 0);
        QVERIFY(!QFileInfo::exists(r.dir.filePath(QStringLiteral("escape.bin"))));
    }
};

} // namespace tst_modeldownloader

QTEST_GUILESS_MAIN(tst_modeldownloader::TestModelDownloader)
#include "tst_modeldownloader.moc"
