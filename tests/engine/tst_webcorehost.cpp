/*
 * Drives a WebCoreHost against a fixture page and checks both ways data comes back: answers to
 * calls, which reach a completion, and messages the page posts, which reach the host's callbacks.
 * Tests that need a host build a fresh Page, whose callbacks write into string lists, then either
 * take one answer through ask or queue completions with call and let the event loop run. The two
 * ways are not ordered with each other, so the lists are polled rather than read straight after an
 * answer. The environment has to be prepared before the application object exists, and a build
 * without QF_WITH_WEBENGINE skips the whole case.
 */
#include "common/CoreAsk.h"
#include "common/TestPaths.h"
#include "engine/WebCoreHost.h"

#include "common/WebEngineTestEnv.h"

#ifdef QF_WITH_WEBENGINE
#include <QApplication>
#endif
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <memory>

#include <csignal>


class TestWebCoreHost : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void queuedCallsRunInOrderOnceReady();
    void answers_data();
    void answers();
    void pageMessagesReachTheCallbacks();
    void malformedMessages_data();
    void malformedMessages();
    void pageKeepsPumping();
    void missingPageNeverAnswers();
    void releasedHostDoesNothing();
    void deadRendererAnswersNothingThenReloads();
};

namespace {

QString fixture()
{
    return (qfSourceDir() + QStringLiteral("/tests/engine/data/webcore/core.html"));
}

// One host together with everything its callbacks reported. Posts and progress share one list, so
// a test sees their order too; log lines are kept apart because failures add to them.
struct Page
{
    std::unique_ptr<WebCoreHost> host;
    QStringList events;
    QStringList logs;

    explicit Page(const QString &path = fixture()) : host(std::make_unique<WebCoreHost>(path))
    {
        // The three callbacks capture this, so a Page has to stay where it was built: a moved one
        // would still write into the lists of the old object.
        host->onServerJSON = [this](const QString &json) { events << QStringLiteral("post:") + json; };
        host->onProgress = [this](qint64 d, qint64 n) { events << QStringLiteral("progress:%1/%2").arg(d).arg(n); };
        host->onLog = [this](const QString &line) { logs << line; };
    }

    // Hands back the answer itself, so a test can compare it in one expression; nullopt stands for
    // an answer of nothing.
    CoreAnswer ask(const QString &method, const CoreArgs &args = {})
    {
        return askCore(*host, method, args);
    }
};

} // namespace

void TestWebCoreHost::initTestCase()
{
#ifndef QF_WITH_WEBENGINE
    // A skip in initTestCase makes Qt Test pass over all the other test functions, so none of them
    // needs its own check.
    QSKIP("built without QtWebEngine");
#endif
}

void TestWebCoreHost::queuedCallsRunInOrderOnceReady()
{
    Page page;
    // The page loads only once the event loop runs, so a new host cannot be ready yet and the
    // three calls below have to wait in its queue.
    QVERIFY(!page.host->isReady());
    QStringList order;
    for (const char *x : { "1", "2", "3" })
        page.host->call(QStringLiteral("echo"), { QString::fromLatin1(x) }, [&](CoreAnswer a) { order << a.value_or("-"); });
    // No completion may run inside call() itself, even for a queued request.
    QVERIFY(order.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(page.host->isReady(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(order, QStringList({ "1", "2", "3" }), 10000);
    // The comparison above stops at the first match, so a completion that ran twice would go
    // unnoticed without this extra time.
    QTest::qWait(50);
    QCOMPARE(order.size(), 3); // each completion exactly once
}

void TestWebCoreHost::answers_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QVariant>("expected"); // invalid = nothing
    QTest::addColumn<QString>("logged");

    // The call passes no argument, so echo gives back the text "undefined". That is a real answer
    // and must not be taken for nothing.
    QTest::newRow("string") << "echo" << QVariant(QStringLiteral("undefined")) << QString();
    // A result that counts as nothing, yet no failure: the log has to stay empty, unlike in the
    // two rows below.
    QTest::newRow("number") << "number" << QVariant() << QString();
    QTest::newRow("throws") << "boom" << QVariant() << "boom failed: Error: boom";
    // Only the start of the log line is compared, so the engine's own wording after TypeError may
    // vary.
    QTest::newRow("missing method") << "nope" << QVariant() << "nope failed: TypeError";
}

void TestWebCoreHost::answers()
{
    QFETCH(QString, method);
    QFETCH(QVariant, expected);
    QFETCH(QString, logged);

    Page page;
    const CoreAnswer answer = page.ask(method);
    // An invalid variant means the answer has to be nullopt; an empty string would not do.
    if (expected.isValid())
        QCOMPARE(answer, CoreAnswer(expected.toString()));
    else
        QVERIFY2(!answer, qPrintable(answer.value_or(QString())));
    if (logged.isEmpty()) {
        QVERIFY2(page.logs.isEmpty(), qPrintable(page.logs.join('|')));
    } else {
        QCOMPARE(page.logs.size(), 1);
        QVERIFY2(page.logs.first().startsWith(logged), qPrintable(page.logs.first()));
    }
}

void TestWebCoreHost::pageMessagesReachTheCallbacks()
{
    Page page;
    // Arguments cross as data, whatever their text holds.
    const QString tricky = QStringLiteral("\"); throw 1; (\"\u2028\\");
    // The text holds a quote, a closing bracket, U+2028 and a backslash. Pasted raw into a script
    // it would end the string literal and run the throw; sent as data it comes back unchanged
    // inside the array, next to null, a 64-bit whole number, a fraction and a bool.
    const CoreArgs args { nullptr, tricky, qint64(15), 2.5, true };
    QCOMPARE(page.ask(QStringLiteral("args"), args),
             CoreAnswer(QString::fromUtf8(QJsonDocument(QJsonArray { QJsonValue::Null, tricky, 15, 2.5, true })
                                              .toJson(QJsonDocument::Compact))));

    // The answer "posted" and the posted text arrive separately, so the event has to be waited for
    // even though the answer is already here.
    QCOMPARE(page.ask(QStringLiteral("post"), { QStringLiteral(R"({"hello":{}})") }), CoreAnswer(QStringLiteral("posted")));
    QTRY_COMPARE(page.events, QStringList({ R"(post:{"hello":{}})" }));

    const QString token = QStringLiteral("tok-55aa99bb");
    // The second argument is the token that later log lines must hide, and it has to be noted
    // although the page has no such method.
    page.ask(QStringLiteral("hello"), { QStringLiteral("Mac"), token }); // not a method here; only noted
    page.ask(QStringLiteral("log"), { QStringLiteral("signed in as ") + token });
    // Looks for the line anywhere in the list, since the failed hello call may have logged one of
    // its own.
    QTRY_VERIFY(page.logs.contains(QStringLiteral("signed in as [redacted]")));

    page.ask(QStringLiteral("pageError"));
    // The pattern accepts any line number in core.js, so the fixture script can change without
    // breaking this.
    QTRY_VERIFY(!page.logs.filter(QRegularExpression(QStringLiteral("^error: .*late at .*core\\.js:\\d+$"))).isEmpty());
}

void TestWebCoreHost::malformedMessages_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QStringList>("logs");

    // A count that is absent reads as 0, so d = 3 without n is reported as 3/0 and not dropped.
    QTest::newRow("progress without n") << R"({"t":"progress","d":3})" << QStringList { "progress:3/0" } << QStringList();
    // 2.5 is not whole and "15" is a string, so both fall back to 0 and the event is still
    // reported.
    QTest::newRow("progress not whole") << R"({"t":"progress","d":2.5,"n":"15"})" << QStringList { "progress:0/0" }
                                         << QStringList();
    QTest::newRow("post without text") << R"({"t":"post","s":5})" << QStringList() << QStringList();
    // Unlike a post without text, which is dropped, a log message without text still adds one
    // line, an empty one.
    QTest::newRow("log without text") << R"({"t":"log","s":{}})" << QStringList() << QStringList { "" };
    QTest::newRow("unknown kind") << R"({"t":"bogus","s":"x"})" << QStringList() << QStringList();
    QTest::newRow("no kind") << R"({"s":"x"})" << QStringList() << QStringList();
}

void TestWebCoreHost::malformedMessages()
{
    QFETCH(QString, message);
    QFETCH(QStringList, events);
    QFETCH(QStringList, logs);

    Page page;
    page.ask(QStringLiteral("raw"), { message });
    // A normal round trip after the bad message shows that the host still answers.
    QCOMPARE(page.ask(QStringLiteral("echo"), { QStringLiteral("sync") }), CoreAnswer(QStringLiteral("sync")));
    // The page's messages and the answers are not ordered with each other.
    if (!events.isEmpty())
        QTRY_COMPARE(page.events, events);
    if (!logs.isEmpty())
        QTRY_COMPARE(page.logs, logs);
    // An empty expected list cannot be waited for, as it matches at once. The pause gives a stray
    // event or log line time to appear before both lists are compared in full.
    QTest::qWait(100);
    QCOMPARE(page.events, events);
    QCOMPARE(page.logs, logs);
}

void TestWebCoreHost::pageKeepsPumping()
{
    Page page;
    // Two readings of the page's counter 300 ms apart have to differ by at least 20, which means a
    // tick every 15 ms or faster.
    const int first = page.ask(QStringLiteral("ticks")).value_or("0").toInt();
    QTest::qWait(300);
    const int second = page.ask(QStringLiteral("ticks")).value_or("0").toInt();
    // A throttled page would tick about once a second.
    QVERIFY2(second - first >= 20, qPrintable(QStringLiteral("%1 -> %2").arg(first).arg(second)));
}

void TestWebCoreHost::missingPageNeverAnswers()
{
    Page page(QStringLiteral("/nonexistent/core.html"));
    bool answered = false;
    page.host->call(QStringLiteral("echo"), {}, [&](CoreAnswer) { answered = true; });
    QTRY_COMPARE(page.logs, QStringList { QStringLiteral("core.html is missing from the app bundle") });
    // Time for a wrong late answer: the call must stay unanswered, not be completed with nothing.
    QTest::qWait(200);
    QVERIFY(!answered);
    QVERIFY(!page.host->isReady());
}

void TestWebCoreHost::releasedHostDoesNothing()
{
    // The completions share this counter by value because they may outlive the block that made
    // them. Their weights 1, 100 and 1000 tell which of the calls answered.
    auto answered = std::make_shared<int>(0);
    {
        Page page;
        page.host->call(QStringLiteral("post"), { QStringLiteral("{}") }, [answered](CoreAnswer) { ++*answered; });
        QTRY_VERIFY_WITH_TIMEOUT(page.host->isReady(), 20000);
        // In flight while the host goes.
        page.host->call(QStringLiteral("echo"), { QStringLiteral("x") }, [answered](CoreAnswer) { *answered += 100; });
    }
    QTest::qWait(200);
    // The first call may or may not have been answered before the release, so 0 and 1 both pass;
    // the call in flight would have added 100.
    QVERIFY(*answered <= 1);
    {
        Page page; // queued, never ready before release
        page.host->call(QStringLiteral("echo"), {}, [answered](CoreAnswer) { *answered += 1000; });
    }
    QTest::qWait(500);
    QVERIFY(*answered < 100);
}

void TestWebCoreHost::deadRendererAnswersNothingThenReloads()
{
    Page page;
    // Runs one round more than the reload limit: each round but the last is followed by a reload,
    // which the next round waits for, and the last kill uses up the host's patience.
    for (int round = 0; round <= WebCoreHost::maxReloads; ++round) {
        QTRY_VERIFY_WITH_TIMEOUT(page.host->isReady(), 20000);
        if (round > 0) // the page was loaded again and works
            QCOMPARE(page.ask(QStringLiteral("echo"), { QStringLiteral("again") }), CoreAnswer(QStringLiteral("again")));
        // One call stuck in the page, one waiting behind it: the renderer dies under both.
        QStringList answers;
        page.host->call(QStringLiteral("spin"), {}, [&](CoreAnswer a) { answers << a.value_or(QStringLiteral("-")); });
        page.host->call(QStringLiteral("echo"), { QStringLiteral("x") },
                        [&](CoreAnswer a) { answers << a.value_or(QStringLiteral("-")); });
        const qint64 pid = page.host->renderProcessPid();
        // Must hold before the kill below: a pid of 0 or less would send the signal to a whole
        // group of processes instead of one renderer.
        QVERIFY(pid > 0);
        // Lets the spin call reach the page, so that the renderer dies while it is busy.
        QTest::qWait(50);
        // Clears what earlier rounds logged, so that entry 0 is the line about this stop.
        page.logs.clear();
        QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
        QTRY_COMPARE_WITH_TIMEOUT(answers, QStringList({ "-", "-" }), 10000);
        QVERIFY(!page.host->isReady());
        QVERIFY2(page.logs.value(0).startsWith(QStringLiteral("the core page stopped (")), qPrintable(page.logs.join('|')));
        QTest::qWait(50);
        QCOMPARE(answers.size(), 2); // each exactly once, although the engine may report them too
    }
    // It kept dying: the host gives up and answers at once, with nothing.
    QVERIFY(page.logs.contains(QStringLiteral("the core page keeps stopping; the web-page core is off")));
    bool answered = false;
    // Starts with a value, so the final check can only pass if the completion replaced it with
    // nothing.
    CoreAnswer answer = QStringLiteral("unset");
    page.host->call(QStringLiteral("echo"), { QStringLiteral("y") }, [&](CoreAnswer a) {
        answered = true;
        answer = a;
    });
    QTRY_VERIFY(answered);
    QVERIFY(!answer);
}

int main(int argc, char **argv)
{
    prepareWebEngineTestEnv();
#ifdef QF_WITH_WEBENGINE
    // Qt reads this attribute when the application object is built, so it has to be set first.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    TestWebCoreHost test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_webcorehost.moc"
