/*
 * Runs small scripts in a JSCoreHost and checks the contract between the main loop and the thread
 * on which the script runs. Core writes a script to a temporary file, builds a host over it and
 * records the deliveries; its ask() calls a method of the script's atcCore object and spins the
 * main loop until the answer is in. Scripts report back through __native, and the host keeps
 * calling their __atcPump function, whose result says when it is next due. Further tests cover
 * shutdown, destruction, redaction in the log, and the fake runtime that other tests use in place
 * of a host.
 */
#include "engine/JSCoreHost.h"

#include "common/FakeCoreRuntime.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace std::chrono_literals;

class TestJSCoreHost : public QObject
{
    Q_OBJECT

private slots:
    void callRightAfterConstructionFindsCore();
    void answers_data();
    void answers();
    void argumentsArriveAsPositionalValues();
    void postsDuringCallArriveBeforeItsAnswer();
    void answersComeInCallOrder();
    void pumpRunsAndNowCountsFromZero();
    void topLevelThrowStillPumps();
    void pumpExceptionIsLoggedOnceWhileRepeating();
    void pumpSleepsUntilTheScriptIsDue();
    void idlePumpWakesForCalls();
    void endlessTopLevelIsBounded();
    void missingScriptAnswersNothing();
    void postWithoutCompletionStillRuns();
    void shutdownWithCallsInFlight();
    void destroyedHostDropsLateDeliveries();
    void tokenNeverReachesTheLog();
    void defaultLogLineIsPrefixed();
    void fakeRuntimeKeepsTheHostContract();
    void survivesGarbageCollectionTimers();
};

// moc cannot read the raw-string scripts below.
#ifndef Q_MOC_RUN

namespace {

// A host over a small script written to a temporary folder, recording everything it delivers.
struct Core
{
    // Declared before the host and so destroyed after it: the script's folder outlives the host
    // that was given a path in it.
    QTemporaryDir dir;
    // Held by pointer so that a test can destroy the host early with reset().
    std::unique_ptr<JSCoreHost> host;
    QStringList events; // "post:<json>", "progress:<d>/<n>", "log:<line>", in arrival order
    // The log lines again without their prefix, for tests that don't care about the order among
    // other events.
    QStringList logs;

    // The bound limits how long the constructor waits for the script's top level to finish.
    explicit Core(const QString &source, std::chrono::milliseconds bound = 10s)
    {
        const QString path = dir.filePath(QStringLiteral("atc-core.js"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(source.toUtf8());
        // Closing writes out what is still buffered; the host must find the whole script when it
        // is built on the next line.
        file.close();
        host = std::make_unique<JSCoreHost>(path, bound);
        // The script has already run by now, yet lines it logged while loading still arrive,
        // because deliveries wait for the main loop to spin.
        wire();
    }

    void wire()
    {
        host->onServerJSON = [this](const QString &json) { events << QStringLiteral("post:") + json; };
        host->onProgress = [this](qint64 d, qint64 n) { events << QStringLiteral("progress:%1/%2").arg(d).arg(n); };
        host->onLog = [this](const QString &line) {
            events << QStringLiteral("log:") + line;
            logs << line;
        };
    }

    // Calls and spins the main loop until the answer is in; fails the test on a time-out.
    CoreAnswer ask(const QString &method, const CoreArgs &args = {})
    {
        bool answered = false;
        CoreAnswer result;
        host->call(method, args, [&](CoreAnswer a) {
            answered = true;
            // The answer joins the same list as posts and log lines, so a test can check that it
            // came after them. The text is copied here before the answer is moved out below.
            events << QStringLiteral("answer:") + a.value_or(QStringLiteral("<nothing>"));
            result = std::move(a);
        });
        // After 5 s without an answer this warns and returns an empty one, which looks the same as
        // a method that gave nothing.
        if (!QTest::qWaitFor([&] { return answered; }, 5000))
            qWarning("no answer to %s", qPrintable(method));
        return result;
    }
};

const char *const kBasics = R"JS(
var atcCore = {
  text: () => "h\u00e9llo \u2028 \"q\" {}",
  number: () => 42,
  object: () => ({ a: 1 }),
  undef: () => undefined,
  nul: () => null,
  throws: () => { throw new Error("boom"); },
  args: (...a) => JSON.stringify(a.map(x => [typeof x, x])),
  echo: (x) => String(x),
};
)JS";

} // namespace


void TestJSCoreHost::callRightAfterConstructionFindsCore()
{
    // The top level does a little work first; the constructor must wait for it.
    Core core(QString::fromUtf8(R"JS(
        let s = 0; for (let i = 0; i < 200000; i++) s += i;
        var atcCore = { ready: () => "yes " + s };
    )JS"));
    QVERIFY(core.host->isRunning());
    QVERIFY(core.host->problem().isEmpty());
    // The sum of 0 to 199999 is 199999 * 200000 / 2 = 19999900000, so the loop ran to its end
    // before the call was made.
    QCOMPARE(core.ask(QStringLiteral("ready")), CoreAnswer(QStringLiteral("yes 19999900000")));
}

void TestJSCoreHost::answers_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QVariant>("expected"); // invalid = nothing
    QTest::addColumn<QString>("logged");    // start of the expected log line, empty = no line

    // Quotes and the line separator U+2028 are characters that careless quoting would break; the
    // text must come back unchanged.
    QTest::newRow("string unchanged") << "text" << QVariant(QStringLiteral("h\u00e9llo \u2028 \"q\" {}")) << QString();
    // Only strings count as answers. A number, an object, undefined or null gives nothing and
    // isn't an error, so no log line is expected either.
    QTest::newRow("number") << "number" << QVariant() << QString();
    QTest::newRow("object") << "object" << QVariant() << QString();
    QTest::newRow("undefined") << "undef" << QVariant() << QString();
    QTest::newRow("null") << "nul" << QVariant() << QString();
    QTest::newRow("missing method") << "nope" << QVariant() << "exception: TypeError: atcCore.nope is not a function";
    // The line break after the message is where the stack begins.
    QTest::newRow("throws") << "throws" << QVariant() << "exception: Error: boom\n";
}

void TestJSCoreHost::answers()
{
    QFETCH(QString, method);
    QFETCH(QVariant, expected);
    QFETCH(QString, logged);

    Core core(QString::fromUtf8(kBasics));
    const CoreAnswer answer = core.ask(method);
    // An invalid QVariant stands for "nothing", which keeps it apart from an answer that is an
    // empty string.
    if (expected.isValid())
        QCOMPARE(answer, CoreAnswer(expected.toString()));
    else
        QVERIFY2(!answer, qPrintable(answer.value_or(QString())));

    if (logged.isEmpty()) {
        QVERIFY2(core.logs.isEmpty(), qPrintable(core.logs.join('|')));
    } else {
        QCOMPARE(core.logs.size(), 1);
        QVERIFY2(core.logs.first().startsWith(logged), qPrintable(core.logs.first()));
    }
    if (method == QLatin1String("throws")) // the stack names the script
        QVERIFY2(core.logs.first().contains(QLatin1String("atc-core.js")), qPrintable(core.logs.first()));
}

void TestJSCoreHost::argumentsArriveAsPositionalValues()
{
    Core core(QString::fromUtf8(kBasics));
    // 9007199254740991 is 2^53 - 1, the largest integer up to which a JavaScript number holds
    // every integer exactly. A conversion that loses precision would show here.
    const CoreArgs args { nullptr, QStringLiteral("t\"x"), qint64(9007199254740991), 2.5, true, false };
    QCOMPARE(core.ask(QStringLiteral("args"), args),
             CoreAnswer(QString::fromUtf8(R"([["object",null],["string","t\"x"],["number",9007199254740991],)"
                                       R"(["number",2.5],["boolean",true],["boolean",false]])")));
    // No arguments must mean an empty list, not one undefined value.
    QCOMPARE(core.ask(QStringLiteral("args")), CoreAnswer(QStringLiteral("[]")));
}

void TestJSCoreHost::postsDuringCallArriveBeforeItsAnswer()
{
    Core core(QString::fromUtf8(R"JS(
        var atcCore = {
          run: () => {
            __native.post('{"a":1}');
            __native.progress(3, 15);
            __native.log("working");
            __native.post('{"b":2}');
            __native.progress(2.9, "x");
            return "done";
          },
        };
    )JS"));
    QCOMPARE(core.ask(QStringLiteral("run")), CoreAnswer(QStringLiteral("done")));
    // progress(2.9, "x") arrives as 2/0: the fraction is cut off, and a value that isn't a number
    // counts as zero.
    QCOMPARE(core.events, QStringList({ R"(post:{"a":1})", "progress:3/15", "log:working", R"(post:{"b":2})",
                                        "progress:2/0", "answer:done" }));
}

void TestJSCoreHost::answersComeInCallOrder()
{
    // The first call is slow; the later ones must still answer after it, in order.
    Core core(QString::fromUtf8(R"JS(
        var atcCore = {
          slow: (x) => { const t = __native.now(); while (__native.now() - t < 30) {} return x; },
          fast: (x) => x,
        };
    )JS"));
    QStringList order;
    // callAsync ties its answer to this object, so it has to live until the three answers are in.
    QObject context;
    core.host->callAsync(QStringLiteral("slow"), { QStringLiteral("1") }, &context,
                         [&](CoreAnswer a) { order << a.value_or("-"); });
    core.host->callAsync(QStringLiteral("fast"), { QStringLiteral("2") }, &context,
                         [&](CoreAnswer a) { order << a.value_or("-"); });
    // call and callAsync are mixed on purpose: both must go through the same queue.
    core.host->call(QStringLiteral("fast"), { QStringLiteral("3") }, [&](CoreAnswer a) { order << a.value_or("-"); });
    QTRY_COMPARE(order, QStringList({ "1", "2", "3" }));
}

void TestJSCoreHost::pumpRunsAndNowCountsFromZero()
{
    Core core(QString::fromUtf8(R"JS(
        const t0 = __native.now();
        let ticks = 0;
        function __atcPump() { ticks++; }
        var atcCore = { t0: () => String(t0), ticks: () => String(ticks), now: () => String(__native.now()) };
    )JS"));
    const double t0 = core.ask(QStringLiteral("t0")).value_or("-1").toDouble();
    // The script reads the clock while it loads, so a small value shows that it starts with the
    // host and not at some system epoch.
    QVERIFY2(t0 >= 0 && t0 < 1000, qPrintable(QString::number(t0)));
    const double first = core.ask(QStringLiteral("now")).value_or("-1").toDouble();
    QTest::qWait(100);
    const double second = core.ask(QStringLiteral("now")).value_or("-1").toDouble();
    // The clock counts in milliseconds. 90 instead of 100 leaves room for a wait that ends a
    // little early.
    QVERIFY2(second >= first + 90, qPrintable(QStringLiteral("%1 -> %2").arg(first).arg(second)));
    QTRY_VERIFY(core.ask(QStringLiteral("ticks")).value_or("0").toInt() >= 10);
}

void TestJSCoreHost::topLevelThrowStillPumps()
{
    Core core(QString::fromUtf8(R"JS(
        let ticks = 0;
        function __atcPump() { if (++ticks === 5) __native.progress(ticks, 0); }
        throw new Error("bad start");
        var atcCore = { never: () => "x" };
    )JS"));
    // An exception at the top level is logged but doesn't stop the host; only a script that can't
    // be read or doesn't finish does that.
    QVERIFY(core.host->isRunning());
    // The pump was declared and its counter set before the throw, so both work. Five ticks show
    // that it is called repeatedly.
    QTRY_VERIFY(core.events.contains(QStringLiteral("progress:5/0")));
    // The assignment to atcCore comes after the throw and never runs, so the call finds no object
    // and logs a second exception.
    QVERIFY(!core.ask(QStringLiteral("never")));
    // value() gives an empty string when a line is missing, so the check fails with a message
    // instead of reading past the end.
    QVERIFY2(core.logs.value(0).startsWith(QLatin1String("exception: Error: bad start\n")), qPrintable(core.logs.value(0)));
    QVERIFY2(core.logs.value(1).startsWith(QLatin1String("exception: atcCore is not defined")), qPrintable(core.logs.value(1)));
}

void TestJSCoreHost::pumpExceptionIsLoggedOnceWhileRepeating()
{
    // A pump that throws on every tick would otherwise flood the log 250 times a second.
    Core core(QString::fromUtf8(R"JS(
        let ticks = 0, failing = true;
        function __atcPump() { ticks++; if (failing) throw new Error("tick failed"); }
        var atcCore = {
          ticks: () => String(ticks),
          heal: () => { failing = false; return ""; },
          breakAgain: () => { failing = true; return ""; },
        };
    )JS"));
    // More than twenty failing ticks have passed by then, against the single log line expected
    // next.
    QTRY_VERIFY(core.ask(QStringLiteral("ticks")).value_or("0").toInt() > 20);
    QCOMPARE(core.logs.filter(QStringLiteral("tick failed")).size(), 1);
    // After a good tick the same failure is news again.
    core.ask(QStringLiteral("heal"));
    const int healedAt = core.ask(QStringLiteral("ticks")).value_or("0").toInt();
    // Waits for more than one further tick, so that a good one has surely run between the healing
    // and the next failure. Without it the second failure could count as a repeat.
    QTRY_VERIFY(core.ask(QStringLiteral("ticks")).value_or("0").toInt() > healedAt + 1);
    core.ask(QStringLiteral("breakAgain"));
    QTRY_COMPARE(core.logs.filter(QStringLiteral("tick failed")).size(), 2);
}

void TestJSCoreHost::pumpSleepsUntilTheScriptIsDue()
{
    // The pump's answer is when it is next due: nothing runs it sooner while no call comes.
    Core core(QString::fromUtf8(R"JS(
        let last = -1, ticks = 0;
        const gaps = [];
        function __atcPump() {
          const t = __native.now();
          if (last >= 0) gaps.push(t - last);
          last = t;
          if (++ticks === 6) __native.progress(ticks, 0);
          return 40;
        }
        var atcCore = { gaps: () => JSON.stringify(gaps) };
    )JS"));
    // The script reports its sixth tick by itself. Asking for the count instead would wake the
    // pump and shorten the gaps being measured.
    QTRY_VERIFY_WITH_TIMEOUT(core.events.contains(QStringLiteral("progress:6/0")), 20000);
    const QJsonArray gaps = QJsonDocument::fromJson(core.ask(QStringLiteral("gaps")).value_or("[]").toUtf8()).array();
    QVERIFY(gaps.size() >= 5);
    // Six ticks make five undisturbed gaps; a later one may have been cut short by the ask above.
    // 38 ms allows 2 ms of timer tolerance on the 40 that the pump returned.
    for (qsizetype i = 0; i < 5; ++i)
        QVERIFY2(gaps.at(i).toDouble() >= 38, qPrintable(QString::number(gaps.at(i).toDouble())));
}

void TestJSCoreHost::idlePumpWakesForCalls()
{
    // A script with nothing due is left alone until a call gives it something to do; the pump
    // then runs soon after the call, not when its far deadline comes.
    Core core(QString::fromUtf8(R"JS(
        let ticks = 0, armed = false;
        function __atcPump() {
          ticks++;
          if (armed) { armed = false; __native.progress(ticks, 1); }
          return Infinity;
        }
        var atcCore = { arm: () => { armed = true; return ""; }, ticks: () => String(ticks) };
    )JS"));
    QTRY_VERIFY(core.ask(QStringLiteral("ticks")).value_or("0").toInt() >= 1);
    const int before = core.ask(QStringLiteral("ticks")).value_or("0").toInt();
    // At the usual 250 ticks a second this wait would add about 75, so a pump that ignored the
    // returned Infinity would be plain to see.
    QTest::qWait(300);
    // The ask itself is followed by one pump at most.
    QVERIFY(core.ask(QStringLiteral("ticks")).value_or("0").toInt() <= before + 1);

    // Clearing the list makes sure that a progress event found below comes from the armed pump.
    core.events.clear();
    // arm() only sets a flag and reports nothing itself, so the progress event shows that the pump
    // ran again after the call.
    core.host->post(QStringLiteral("arm"), {});
    QTRY_VERIFY(!core.events.filter(QStringLiteral("progress:")).isEmpty());
}

void TestJSCoreHost::endlessTopLevelIsBounded()
{
    // atcCore exists before the endless loop starts. The call below must still get nothing,
    // because a script that never finished loading isn't used.
    Core core(QStringLiteral("var atcCore = { x: () => 'x' }; while (true) {}"), 300ms);
    QVERIFY(!core.host->isRunning());
    QVERIFY(core.host->problem().contains(QLatin1String("didn't finish loading")));
    QVERIFY(!core.ask(QStringLiteral("x")));
    QTRY_VERIFY(core.logs.filter(QStringLiteral("didn't finish loading")).size() == 1);
    // The cut-short evaluation is not reported as a script error.
    QVERIFY2(core.logs.filter(QStringLiteral("exception")).isEmpty(), qPrintable(core.logs.join('|')));
    core.host.reset(); // joins the thread
}

void TestJSCoreHost::missingScriptAnswersNothing()
{
    // Without a file there is no script to run, so the constructor returns with a problem set
    // instead of waiting out its 5 s.
    JSCoreHost host(QStringLiteral("/nonexistent/atc-core.js"), 5s);
    QStringList logs;
    host.onLog = [&](const QString &line) { logs << line; };
    QVERIFY(host.problem().contains(QLatin1String("/nonexistent/atc-core.js")));
    bool answered = false;
    // A host without a script still answers each call, with nothing and from the main loop, so a
    // caller never waits in vain.
    host.call(QStringLiteral("catalog"), {}, [&](CoreAnswer a) {
        answered = true;
        QVERIFY(!a);
    });
    QTRY_VERIFY(answered);
    QVERIFY(logs.filter(QStringLiteral("couldn't be read")).size() == 1);
}

void TestJSCoreHost::postWithoutCompletionStillRuns()
{
    Core core(QString::fromUtf8(R"JS(
        var atcCore = { startLocal: (m, level, sched) => { __native.post(JSON.stringify([m, level, sched])); } };
    )JS"));
    core.host->post(QStringLiteral("startLocal"), { qint64(15), QStringLiteral("normal"), QString() });
    // The whole event list is compared: an empty QString arrives as "" and not as null, and a post
    // leaves no answer behind.
    QTRY_COMPARE(core.events, QStringList({ R"(post:[15,"normal",""])" }));
}

void TestJSCoreHost::shutdownWithCallsInFlight()
{
    Core core(QString::fromUtf8(R"JS(
        function __atcPump() { __native.post("{}"); }
        var atcCore = {
          slow: () => { const t = __native.now(); while (__native.now() - t < 5) {} return "s"; },
          forever: () => { while (true) {} },
        };
    )JS"));
    // The counter is shared with the callbacks by value, so a callback that came late would still
    // have something valid to count in.
    auto answered = std::make_shared<int>(0);
    core.host->call(QStringLiteral("slow"), {}, [answered](CoreAnswer) { ++*answered; });
    core.host->call(QStringLiteral("forever"), {}, [answered](CoreAnswer) { ++*answered; });
    // These queue up behind a call that never returns, so none of them can run before the
    // shutdown.
    for (int i = 0; i < 50; ++i)
        core.host->call(QStringLiteral("slow"), {}, [answered](CoreAnswer) { ++*answered; });
    QTest::qWait(50); // "forever" is running by now

    core.host->shutdown(); // must return although a call never ends
    QVERIFY(!core.host->isRunning());
    bool late = false;
    // A call made after shutdown is answered with nothing, unlike the calls already waiting, which
    // are dropped without an answer.
    core.host->call(QStringLiteral("slow"), {}, [&](CoreAnswer a) { late = !a; });
    QTRY_VERIFY(late);
    // Only the first slow call could finish before "forever" took over the thread, and whether its
    // answer was delivered is a matter of timing.
    QVERIFY(*answered <= 1);
    core.host.reset();
    QTest::qWait(20);
    QVERIFY(*answered <= 1);
}

void TestJSCoreHost::destroyedHostDropsLateDeliveries()
{
    auto delivered = std::make_shared<int>(0);
    {
        Core core(QString::fromUtf8(R"JS(
            function __atcPump() { __native.post("{}"); __native.log("tick"); }
            var atcCore = { x: () => "x" };
        )JS"));
        // Replaces the handler set by Core, whose event list is gone after this block; the shared
        // counter is not.
        core.host->onServerJSON = [delivered](const QString &) { ++*delivered; };
        // Deliveries must be flowing first, or the silence after the destruction would prove
        // nothing.
        QTRY_VERIFY(*delivered > 0);
        // The answer adds 1000 so that it would stand out from a late post, which adds 1.
        core.host->call(QStringLiteral("x"), {}, [delivered](CoreAnswer) { *delivered += 1000; });
    } // destroyed with posts and an answer possibly queued for the main thread
    const int before = *delivered;
    QTest::qWait(50);
    QCOMPARE(*delivered, before);
}

void TestJSCoreHost::tokenNeverReachesTheLog()
{
    Core core(QString::fromUtf8(R"JS(
        var atcCore = {
          hello: (client, token) => { __native.log("hello " + client + " with " + token); throw new Error("rejected " + token); },
        };
    )JS"));
    const QString token = QStringLiteral("tok-3f9a8c1d77");
    // The script tries both ways into the log, a plain log line and the text of an exception, with
    // the token it got as its second argument.
    QVERIFY(!core.ask(QStringLiteral("hello"), { QStringLiteral("Mac"), token }));
    // One line for the script's own log call and one for the exception.
    QCOMPARE(core.logs.size(), 2);
    // Only the token is replaced; the words around it and the client's name stay readable.
    QCOMPARE(core.logs.first(), QStringLiteral("hello Mac with [redacted]"));
    for (const QString &line : core.logs)
        QVERIFY2(!line.contains(token), qPrintable(line));
}

void TestJSCoreHost::defaultLogLineIsPrefixed()
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("atc-core.js")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The script logs while it loads, before a handler could be set, and none is set here, so the
    // line takes the default route.
    file.write("__native.log('warming up');");
    file.close();
    JSCoreHost host(file.fileName(), 5s);
    // Must be in place before the event loop spins, since that is when the line is delivered.
    // QTest fails the test if the expected message doesn't come.
    QTest::ignoreMessage(QtInfoMsg, "[core] warming up");
    QTest::qWait(50);
}

void TestJSCoreHost::fakeRuntimeKeepsTheHostContract()
{
    // Other subsystems test against the fake: it must answer like a host (later, on the main
    // loop, in call order) or their tests would pass against behaviour no host has.
    FakeCoreRuntime fake;
    fake.answer(CoreCall::catalog, QStringLiteral("{}"));
    // An answer can also be worked out from the arguments; this one turns the command "l180" into
    // "L180".
    fake.answer(CoreCall::parseCommand, [](const CoreArgs &a) -> CoreAnswer {
        return FakeCoreRuntime::text(a, 0).toUpper();
    });
    // Calls to this method are recorded and held until release() answers them.
    fake.neverAnswer(CoreCall::surfaceFrame);

    QStringList order;
    fake.call(CoreCall::catalog, {}, [&](CoreAnswer a) { order << a.value_or("-"); });
    fake.call(CoreCall::surfaceFrame, { QStringLiteral("KLAX"), qint64(6), QString() },
              [&](CoreAnswer a) { order << QStringLiteral("frame:") + a.value_or("-"); });
    fake.call(CoreCall::parseCommand, { QStringLiteral("l180") }, [&](CoreAnswer a) { order << a.value_or("-"); });
    // No answer was set for mapData, so it gets an empty one, which shows up as "-".
    fake.call(CoreCall::mapData, {}, [&](CoreAnswer a) { order << a.value_or("-"); });
    // Posted before the handler below exists and still expected to reach it, because the handler
    // is looked up when the post is delivered.
    fake.postServerJSON(QStringLiteral("{}"));
    QStringList posts;
    fake.onServerJSON = [&](const QString &json) { posts << json; };
    // The loop hasn't spun since the calls, so an answer here would mean that the fake had called
    // back from inside call().
    QVERIFY(order.isEmpty());
    // The held surfaceFrame call doesn't block the ones made after it.
    QTRY_COMPARE(order, QStringList({ "{}", "L180", "-" }));
    QCOMPARE(posts, QStringList { "{}" });

    // Calls are listed in the order they were made, including the one still held.
    QCOMPARE(fake.methods(), QStringList({ "catalog", "surfaceFrame", "parseCommand", "mapData" }));
    QCOMPARE(fake.argsOf(CoreCall::surfaceFrame).value(0).size(), 3);
    QCOMPARE(fake.heldCount(CoreCall::surfaceFrame), 1);
    // release() returns how many held calls it answered, and even these answers arrive through the
    // main loop.
    QCOMPARE(fake.release(CoreCall::surfaceFrame, QStringLiteral("late")), 1);
    QTRY_VERIFY(order.contains(QStringLiteral("frame:late")));

    // Deliveries still queued when the fake goes are dropped.
    bool ran = false;
    {
        FakeCoreRuntime gone;
        // The fake is destroyed before the loop spins again, so this answer is still queued when
        // it goes.
        gone.call(CoreCall::catalog, {}, [&](CoreAnswer) { ran = true; });
    }
    QTest::qWait(10);
    QVERIFY(!ran);
}

void TestJSCoreHost::survivesGarbageCollectionTimers()
{
    // Heavy allocation arms the engine's collection timers, which fire from the core thread's
    // event loop and reach process-wide machinery; the core must keep running through them.
    Core core(QString::fromUtf8(R"JS(
        let keep = [], rounds = 0;
        function __atcPump() {
          keep = [];
          for (let i = 0; i < 2000; i++) keep.push({ i, s: "x" + i, a: [i, i + 1] });
          rounds++;
        }
        var atcCore = { rounds: () => String(rounds) };
    )JS"));
    // Each tick throws away 2000 objects and makes new ones. Three seconds of that give the
    // collection timers time to fire while the pump is at work.
    QTest::qWait(3000);
    // Without the allocations some 750 ticks would fit into 3 s; 100 leaves room for slow rounds
    // and still fails if the thread stopped early.
    QVERIFY(core.ask(QStringLiteral("rounds")).value_or("0").toInt() > 100);
}

#endif // Q_MOC_RUN

// These tests need an event loop but no display, so a plain QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestJSCoreHost)
#include "tst_jscorehost.moc"
