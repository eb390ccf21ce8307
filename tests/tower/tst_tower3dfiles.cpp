/*
 * Checks how request paths turn into files below one folder, first by calling the static functions
 * directly and then from a web page that asks over the custom scheme. initTestCase builds one
 * temporary tree with files inside and outside the served folder, and the later tests read it
 * without changing it. The scheme tests each build a profile and page of their own, and are
 * skipped when Qt WebEngine is not built in.
 */
#include "tower/Tower3DFiles.h"

#include "WebPageTestMain.h"

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>

#ifdef QF_WITH_WEBENGINE
#include <QWebEnginePage>
#include <QWebEngineProfile>
#endif

class TestTower3DFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void mimeTypes_data();
    void mimeTypes();
    void resolve_data();
    void resolve();
    void readsWholeFiles();
    void servesThroughTheScheme();
    void stoppedRequestGetsNothing();
    void noFolderFailsEveryRequest();

private:
    QTemporaryDir m_dir;
    QString m_folder;
};

namespace {

void write(const QString &path, const QByteArray &data)
{
    // Opening for writing does not create folders, so the parent is made first: for
    // tower3d/sub/a.js this makes tower3d/sub.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

#ifdef QF_WITH_WEBENGINE
// A page on a profile of its own with the handler installed, for running XHRs against it.
struct SchemePage
{
    // Declared before the page, so it is built first and destroyed last; a page must not outlive
    // its profile.
    QWebEngineProfile profile;
    Tower3DFiles *files;
    QWebEnginePage page{&profile};

    explicit SchemePage(std::optional<QString> folder)
    {
        files = new Tower3DFiles(std::move(folder), &profile);
        profile.installUrlSchemeHandler(Tower3DFiles::kScheme, files);
    }
    // False both for a failed load and for none finished within 20 seconds. The spy is attached
    // first, so the signal cannot be missed.
    bool load(const QUrl &url)
    {
        QSignalSpy done(&page, &QWebEnginePage::loadFinished);
        page.load(url);
        if (!done.wait(20000))
            return false;
        return done.first().first().toBool();
    }
    // Turns the event loop until the callback has answered, for at most 10 seconds. The text
    // returned on a timeout tells it from a script that yields nothing.
    QVariant eval(const QString &js)
    {
        QVariant result;
        bool answered = false;
        page.runJavaScript(js, [&](const QVariant &v) {
            result = v;
            answered = true;
        });
        (void)QTest::qWaitFor([&] { return answered; }, 10000);
        return answered ? result : QVariant(QStringLiteral("no answer"));
    }
    // Status and length of a synchronous request from the page.
    QVariant get(const QString &path)
    {
        // The false argument makes send() block, so the script can return the outcome itself; a
        // failed request throws and becomes 'error'. The path is pasted between single quotes
        // unescaped, so it must not contain one. It is resolved against the loaded page's address,
        // so load() comes first.
        return eval(QStringLiteral("(() => { const x = new XMLHttpRequest(); x.open('GET', %1, false);"
                                   " try { x.send(); } catch (e) { return 'error'; }"
                                   " return x.status + ' ' + x.getResponseHeader('Content-Type') + ' ' + x.responseText.length; })()")
                        .arg(QStringLiteral("'") + path + QStringLiteral("'")));
    }
};
#endif

} // namespace

void TestTower3DFiles::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_folder = m_dir.filePath(QStringLiteral("tower3d"));
    // The lengths of these two texts, 31 and 10 characters, are expected again in
    // servesThroughTheScheme(), so change them together.
    write(m_folder + QStringLiteral("/tower3d.html"), "<!doctype html><title>t</title>");
    write(m_folder + QStringLiteral("/sub/a.js"), "let a = 1;");
    write(m_folder + QStringLiteral("/Upper.PNG"), "png");
    // The folder's name starts with the served folder's name, so a comparison of bare path
    // prefixes would take it for inside.
    write(m_dir.filePath(QStringLiteral("tower3dX/secret.txt")), "secret");
    write(m_dir.filePath(QStringLiteral("outside.txt")), "outside");
    // QFile::link() takes the target first and the link's name second. Two links lead out of the
    // folder, to a file and to a folder, and the third stays inside.
    QVERIFY(QFile::link(m_dir.filePath(QStringLiteral("outside.txt")), m_folder + QStringLiteral("/link.txt")));
    QVERIFY(QFile::link(m_dir.filePath(QStringLiteral("tower3dX")), m_folder + QStringLiteral("/linkdir")));
    QVERIFY(QFile::link(m_folder + QStringLiteral("/sub/a.js"), m_folder + QStringLiteral("/inner.js")));
}

void TestTower3DFiles::mimeTypes_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QByteArray>("mime");
    QTest::newRow("html") << "html" << QByteArray("text/html; charset=utf-8");
    QTest::newRow("upper case") << "HTML" << QByteArray("text/html; charset=utf-8");
    QTest::newRow("js") << "js" << QByteArray("text/javascript; charset=utf-8");
    QTest::newRow("mjs") << "mjs" << QByteArray("text/javascript; charset=utf-8");
    QTest::newRow("css") << "css" << QByteArray("text/css; charset=utf-8");
    QTest::newRow("json") << "json" << QByteArray("application/json");
    QTest::newRow("jpg") << "jpg" << QByteArray("image/jpeg");
    QTest::newRow("jpeg") << "Jpeg" << QByteArray("image/jpeg");
    QTest::newRow("png") << "png" << QByteArray("image/png");
    QTest::newRow("glb") << "glb" << QByteArray("model/gltf-binary");
    QTest::newRow("wasm") << "wasm" << QByteArray("application/wasm");
    QTest::newRow("md") << "md" << QByteArray("text/plain; charset=utf-8");
    QTest::newRow("htm is not html") << "htm" << QByteArray("application/octet-stream");
    QTest::newRow("none") << "" << QByteArray("application/octet-stream");
}

void TestTower3DFiles::mimeTypes()
{
    QFETCH(QString, extension);
    QFETCH(QByteArray, mime);
    QCOMPARE(Tower3DFiles::mimeType(extension), mime);
}

void TestTower3DFiles::resolve_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("file"); // relative to the folder; empty: refused
    QTest::newRow("empty") << "" << "tower3d.html";
    QTest::newRow("slash") << "/" << "tower3d.html";
    QTest::newRow("page") << "/tower3d.html" << "tower3d.html";
    QTest::newRow("sub-folder") << "/sub/a.js" << "sub/a.js";
    // Dots are judged by where the path ends up, not by their presence: this one goes into sub and
    // back out to the page.
    QTest::newRow("dots that stay inside") << "/sub/../tower3d.html" << "tower3d.html";
    QTest::newRow("symlink inside to inside") << "/inner.js" << "sub/a.js";
    QTest::newRow("dots out") << "/../outside.txt" << "";
    QTest::newRow("dots alone") << "/.." << "";
    QTest::newRow("sibling sharing the name") << "/../tower3dX/secret.txt" << "";
    QTest::newRow("symlink out") << "/link.txt" << "";
    QTest::newRow("symlinked folder out") << "/linkdir/secret.txt" << "";
    QTest::newRow("a folder") << "/sub" << "";
    QTest::newRow("missing") << "/missing.js" << "";
}

void TestTower3DFiles::resolve()
{
    QFETCH(QString, path);
    QFETCH(QString, file);
    const std::optional<QString> got = Tower3DFiles::resolve(m_folder, path);
    if (file.isEmpty()) {
        QVERIFY2(!got, qPrintable(got.value_or(QString())));
        QVERIFY(!Tower3DFiles::read(m_folder, path));
    } else {
        QVERIFY(got);
        // The canonical form has symlinks resolved, also those in the temporary folder's own path.
        // So /inner.js has to come back as the path of sub/a.js.
        QCOMPARE(*got, QFileInfo(m_folder + QLatin1Char('/') + file).canonicalFilePath());
    }
}

void TestTower3DFiles::readsWholeFiles()
{
    const auto js = Tower3DFiles::read(m_folder, QStringLiteral("/sub/a.js"));
    QVERIFY(js);
    QCOMPARE(js->data, QByteArray("let a = 1;"));
    QCOMPARE(js->mime, QByteArray("text/javascript; charset=utf-8"));
    QCOMPARE(Tower3DFiles::read(m_folder, QStringLiteral("/Upper.PNG"))->mime, QByteArray("image/png"));
}

void TestTower3DFiles::servesThroughTheScheme()
{
#ifndef QF_WITH_WEBENGINE
    QSKIP("built without QtWebEngine");
#else
    SchemePage p(m_folder);
    QVERIFY(p.load(QUrl(QStringLiteral("qf3d://app/tower3d.html?embed=1&icao=KSAN"))));
    QCOMPARE(p.eval(QStringLiteral("document.title")).toString(), QStringLiteral("t"));
    QCOMPARE(p.get(QStringLiteral("/sub/a.js")).toString(), QStringLiteral("200 text/javascript; charset=utf-8 10"));
    QCOMPARE(p.get(QStringLiteral("/")).toString(), QStringLiteral("200 text/html; charset=utf-8 31"));
    // Outside the folder or missing: an error, never the file.
    for (const QString &path : {QStringLiteral("/missing.js"), QStringLiteral("/link.txt"), QStringLiteral("/sub")})
        QCOMPARE(p.get(path).toString(), QStringLiteral("error"));
#endif
}

// Holds the reader inside a read, aborts the request from the page, then lets the read finish, so
// the data turns up for a request that is already gone.
void TestTower3DFiles::stoppedRequestGetsNothing()
{
#ifndef QF_WITH_WEBENGINE
    QSKIP("built without QtWebEngine");
#else
    SchemePage p(m_folder);
    QVERIFY(p.load(QUrl(QStringLiteral("qf3d://app/tower3d.html"))));
    // Both semaphores are shared with the reader, which may still be using them on its worker
    // thread after this function has returned.
    auto gate = std::make_shared<QSemaphore>();
    auto entered = std::make_shared<QSemaphore>();
    // Installed after the page has loaded, and it blocks only for paths ending in a.js, so the
    // last request is read without waiting.
    p.files->setReader([gate, entered](const QString &folder, const QString &path) {
        if (path.endsWith(u"a.js")) {
            entered->release();
            gate->acquire();
        }
        return Tower3DFiles::read(folder, path);
    });
    // An asynchronous request the page gives up while the file is still being read.
    p.eval(QStringLiteral("window.x = new XMLHttpRequest(); window.events = [];"
                          "x.onload = () => events.push('load'); x.onabort = () => events.push('abort');"
                          "x.open('GET', '/sub/a.js'); x.send(); 0"));
    QTRY_VERIFY_WITH_TIMEOUT(entered->available() > 0, 10000); // read on the worker, asked on this thread
    p.eval(QStringLiteral("x.abort(); 0"));
    gate->release();
    // Gives a late answer time to reach the page. Without the pause, the missing 'load' event
    // would prove little.
    QTest::qWait(300);
    // An answer delivered after the abort would show up as a second entry, 'abort,load'.
    QCOMPARE(p.eval(QStringLiteral("events.join()")).toString(), QStringLiteral("abort"));
    // The next request is answered as usual.
    QCOMPARE(p.get(QStringLiteral("/tower3d.html")).toString(), QStringLiteral("200 text/html; charset=utf-8 31"));
#endif
}

void TestTower3DFiles::noFolderFailsEveryRequest()
{
#ifndef QF_WITH_WEBENGINE
    QSKIP("built without QtWebEngine");
#else
    // No folder at all: even the page path that loads in the other tests has to fail.
    SchemePage p(std::nullopt);
    QVERIFY(!p.load(QUrl(QStringLiteral("qf3d://app/tower3d.html"))));
#endif
}

QF_WEB_PAGE_TEST_MAIN(TestTower3DFiles)

#include "tst_tower3dfiles.moc"
