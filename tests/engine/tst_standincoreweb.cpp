// The built core.html with the real atc-core.js in the web-page core host: the page pumps the
// simulation itself, says "ready", answers static data and posts the in-process session.
#include "common/CoreAsk.h"
#include "common/TestPaths.h"
#include "engine/WebCoreHost.h"
#include "protocol/Catalog.h"
#include "protocol/ServerMessage.h"

#include "common/WebEngineTestEnv.h"

#include <QApplication>
#include <QFileInfo>
#include <QtTest>

#include <memory>

class TestStandInCoreWeb : public QObject
{
    Q_OBJECT

private slots:
    void pageRunsTheCore();
};

void TestStandInCoreWeb::pageRunsTheCore()
{
#ifndef QF_WITH_WEBENGINE
    QSKIP("built without QtWebEngine");
#endif
    const QString page = (qfBinDir() + QStringLiteral("/core.html"));
    QVERIFY2(QFileInfo::exists(page), "core.html is built beside the binaries");
    WebCoreHost host(page);
    QStringList posts;
    qint64 progressDone = -1;
    qint64 progressTotal = -1;
    host.onServerJSON = [&](const QString &json) { posts << json; };
    host.onProgress = [&](qint64 d, qint64 n) {
        progressDone = d;
        progressTotal = n;
    };
    QStringList logs;
    host.onLog = [&](const QString &line) { logs << line; };
    QTRY_VERIFY_WITH_TIMEOUT(host.isReady(), 30000);

    auto ask = [&](const QString &method, const CoreArgs &args = {}) { return askCore(host, method, args); };
    const auto catalog = Catalog::decode(ask(QStringLiteral("catalog")).value_or(QString()).toUtf8());
    QVERIFY2(catalog, qPrintable(logs.join(u'|')));

    // The page pumps the warm-up without a host timer and posts the session after the hello.
    ask(QStringLiteral("startLocal"), { qint64(2), QStringLiteral("light"), QString() });
    QTRY_VERIFY_WITH_TIMEOUT(progressTotal == 2 && progressDone == 2, 20000);
    const CoreAnswer hello = ask(QStringLiteral("hello"), { QStringLiteral("Mac"), QString() });
    QVERIFY(hello);
    ask(QStringLiteral("sendLocal"), { *hello });
    QTRY_VERIFY_WITH_TIMEOUT(std::any_of(posts.cbegin(), posts.cend(), [](const QString &p) { return p.startsWith(QLatin1String("{\"snapshot\"")); }), 20000);
    for (const QString &p : std::as_const(posts))
        QVERIFY2(ServerMessage::decode(p.toUtf8()), qPrintable(p.left(200)));
    ask(QStringLiteral("stopLocal"));
    QVERIFY2(logs.isEmpty(), qPrintable(logs.join(u'|')));
}

int main(int argc, char **argv)
{
    prepareWebEngineTestEnv();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestStandInCoreWeb test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_standincoreweb.moc"
