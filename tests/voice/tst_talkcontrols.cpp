// The talk button, its bubble, the speech model's progress line and the model rows of
// Settings, over a session whose Hold to Talk the test poses.
#include "engine/SessionTestKit.h"
#include "common/Pictures.h"

#include "engine/EngineSession.h"
#include "engine/PushToTalk.h"
#include "theme/Theme.h"
#include "voice/OnDeviceModel.h"
#include "voice/OnDeviceModelRows.h"
#include "voice/SpeechModelProgress.h"
#include "voice/OnDeviceRuntimes.h"
#include "voice/TalkBubble.h"
#include "voice/TalkButton.h"
#include "voice/TalkStateMetaType.h"

#include <QDir>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QPushButton>
#include <QtTest>

// Makes TalkBubble::Inputs a type QVariant can carry, which bubbleLine_data needs for its "in"
// column and bubbleLine for its QFETCH. The macro specializes a Qt template, so it has to stand
// outside the namespaces below and ahead of the first use.
Q_DECLARE_METATYPE(TalkBubble::Inputs)

namespace tst_talkcontrols {

namespace {

// A Hold to Talk that never records. The using lines make the base class's setters public, so a
// test can put the session into a given state directly, and the two overrides only count their
// calls and complete on the spot.
class PosedTalk final : public PushToTalk
{
public:
    using PushToTalk::setLevel;
    using PushToTalk::setLiveText;
    using PushToTalk::setProblem;
    using PushToTalk::setState;
    int begun = 0, finished = 0;
    // Completes before returning, so whatever the session does on a started recording happens
    // inside the press itself. The check matters because calling an empty std::function throws.
    void begin(const QStringList &, std::function<void()> done) override
    {
        ++begun;
        if (done)
            done();
    }
    // Hands back nullopt, a recording with no text in it. That is how pressAndReleaseAnywhere gets
    // the "Didn't catch that" result without a recognizer.
    void finish(const QString &, const QString &, const QStringList &, std::function<void(std::optional<QString>)> done) override
    {
        ++finished;
        if (done)
            done(std::nullopt);
    }
};

// One session per test, built on a PosedTalk. The members' order counts: session is built from
// env, so env must be declared first, which also makes it the last to be destroyed.
struct Rig
{
    SessionEnv env;
    // The lambda runs at once, as the member's initializer. It takes the kit's usual parts and
    // swaps in only the factory for Hold to Talk, which has to happen before the parts are moved
    // into the session.
    std::unique_ptr<EngineSession> session = [this] {
        SessionParts parts = env.parts();
        parts.pushToTalk = [] { return new PosedTalk; };
        return std::make_unique<EngineSession>(env.core, std::move(parts));
    }();
    // The cast is unchecked. It holds because the factory above returns a PosedTalk; if that
    // factory ever makes another type, this becomes undefined behavior and not a test failure.
    PosedTalk &talk() { return static_cast<PosedTalk &>(session->ptt()); }
};

// A model whose state the test sets through a fetch it controls.
struct ModelRig
{
    // Declared first because the store's and the model's paths are built from it. It is also
    // destroyed last, so the folder is still there while the model and the store go.
    QTemporaryDir dir;
    SettingsStore store{dir.filePath(QStringLiteral("prefs.json"))};
    OnDeviceModel::Progress progress;
    OnDeviceModel::FetchDone done;
    OnDeviceModel model{QStringLiteral("whisper-base.en"), QStringLiteral("Speech model"), 140,
                        [this](const QString &, OnDeviceModel::Progress p, OnDeviceModel::FetchDone d) {
                            // Nothing is fetched: the two callbacks are kept so that the test
                            // decides when progress arrives and how the download ends. They are
                            // empty until the model has asked for a fetch.
                            progress = std::move(p);
                            done = std::move(d);
                            return std::function<void()>([] {});
                        },
                        store, dir.filePath(QStringLiteral("Models"))};
    ModelRig() { QDir().mkpath(dir.filePath(QStringLiteral("Models"))); }
    // Takes the model to downloading at fraction `f`. ensure(true) has to come first, since it is
    // what runs the fetch that fills `progress`; calling it while empty would throw.
    void downloading(double f)
    {
        model.ensure(true);
        progress(f);
        // Polls with the event loop running, as the new state need not be there when progress()
        // returns. A failure here returns from this helper only, so the calling test still runs on
        // with its next lines.
        QTRY_COMPARE(model.state(), OnDeviceModel::State::downloading(f));
    }
};

// Saves `w` as `name`.png in the folder QF_PICTURES names; false when it couldn't.
bool savePicture(QWidget &w, const QString &name)
{
    return Pictures::save(w, Pictures::folder(), name + QStringLiteral(".png"));
}

// A dark backdrop with the control on it, as it sits on the scope.
struct Backdrop
{
    // Owns the control once it is reparented and deletes it when the Backdrop goes. The child must
    // therefore come from new and have no other owner.
    QWidget host;
    explicit Backdrop(QWidget *child, QSize size)
    {
        Theme::fill(&host, QColor(5, 8, 13));
        host.resize(size);
        // Changing a widget's parent hides it, so the show() on the child further down is needed
        // even if it was visible before.
        child->setParent(&host);
        child->move(16, 16);
        child->show();
        host.show();
    }
};

} // namespace

// Each slot builds its own Rig or ModelRig, so no state passes from one case to the next. The
// slots ending in _data fill the table that the slot of the same name reads with QFETCH, one run
// per row. savePictures stands outside the private slots, which keeps Qt Test from running it as a
// case.
class TestTalkControls : public QObject
{
    Q_OBJECT
private slots:
    // "Release to send" has two ways in: the button's own press while idle, or a listening state
    // that began elsewhere. Each is tried without the other.
    void buttonLabel_data()
    {
        QTest::addColumn<PushToTalk::State>("state");
        QTest::addColumn<bool>("press");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("active");
        QTest::newRow("idle") << PushToTalk::State::idle << false << "Hold Space" << false;
        QTest::newRow("idle, held") << PushToTalk::State::idle << true << "Release to send" << true;
        QTest::newRow("listening (Space)") << PushToTalk::State::listening << false << "Release to send" << true;
        QTest::newRow("transcribing") << PushToTalk::State::transcribing << false << "Transcribing…" << false;
        // A press while transcribing is ignored.
        QTest::newRow("transcribing, pressed") << PushToTalk::State::transcribing << true << "Transcribing…" << false;
    }
    void buttonLabel()
    {
        QFETCH(PushToTalk::State, state);
        QFETCH(bool, press);
        QFETCH(QString, label);
        QFETCH(bool, active);
        Rig r;
        TalkButton button(*r.session, {});
        // The state is set before the press because the button judges a press by the state it
        // finds. With the order turned round, the transcribing row would begin as an ordinary hold
        // from idle.
        r.talk().setState(state);
        if (press)
            QTest::mousePress(&button, Qt::LeftButton);
        QCOMPARE(button.label(), label);
        QCOMPARE(button.active(), active);
    }

    // A plain click calls the press handler, then the release handler; a release dragged off
    // the button sends all the same.
    void pressAndReleaseAnywhere_data()
    {
        QTest::addColumn<QPoint>("releaseAt");
        QTest::newRow("on the button") << QPoint(20, 20);
        // Negative coordinates lie up and left of the button. The event still goes to the button,
        // as a real release does while the button holds the mouse grab.
        QTest::newRow("dragged off") << QPoint(-200, -90);
    }
    void pressAndReleaseAnywhere()
    {
        QFETCH(QPoint, releaseAt);
        Rig r;
        r.session->setMySectorIds({QStringLiteral("SCT1")});
        const AircraftState selected = aircraftNamed(QStringLiteral("ASA341"));
        int asked = 0;
        // Stands in for the scope's selected aircraft and counts how often the button asks for it.
        TalkButton button(*r.session, [&] {
            ++asked;
            return std::optional<AircraftState>(selected);
        });
        QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(20, 20));
        QVERIFY(button.holding());
        QTest::mouseRelease(&button, Qt::LeftButton, {}, releaseAt);
        QVERIFY(!button.holding());
        // The selection is looked up twice over one press and release, so it is not taken once and
        // kept for the whole hold.
        QCOMPARE(asked, 2);
        // Both handlers ran, press first: the session keyed, then let go and reported.
        QTRY_COMPARE(r.session->heardCount(), 1);
        // A single finish, and PosedTalk returned no text from it, which is why the result
        // compared below is the "Didn't catch that" line.
        QCOMPARE(r.talk().finished, 1);
        QVERIFY(!r.talk().keyed());
        QCOMPARE(r.session->lastHeard()->result, QStringLiteral("Didn't catch that — hold the button while you speak."));
    }

    void pressWhileBusyIsIgnoredWithItsRelease()
    {
        Rig r;
        TalkButton button(*r.session, {});
        // Listening here was not started by this button, as when Space is held. The press is
        // refused, and the release must then not end a talk that belongs to someone else.
        r.talk().setState(PushToTalk::State::listening);
        QTest::mousePress(&button, Qt::LeftButton);
        QVERIFY(!button.holding());
        QTest::mouseRelease(&button, Qt::LeftButton);
        // Lets the event loop run before checking that nothing happened. A result may arrive after
        // the release has returned, so an immediate check could pass too early.
        QTest::qWait(20);
        QCOMPARE(r.talk().finished, 0);
        QCOMPARE(r.session->heardCount(), 0);
    }

    // The three points lie on one line, 12 + 26 × level: 0 gives 12, 1 gives 38 and 0.5 gives 12 +
    // 13 = 25.
    void ringFollowsTheLevel()
    {
        QCOMPARE(TalkButton::ringDiameter(0), 12.0);
        QCOMPARE(TalkButton::ringDiameter(1), 38.0);
        QCOMPARE(TalkButton::ringDiameter(0.5f), 25.0);
    }

    // The rows fix which line wins when several could show: a problem, then the live talk, then
    // the last result while its time runs. An empty text with a default QColor stands for no line
    // at all.
    void bubbleLine_data()
    {
        QTest::addColumn<TalkBubble::Inputs>("in");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("color");
        // Builds inputs with a result on show and leaves the rest at their defaults, so a row can
        // add the one field that should outrank the result.
        const auto heard = [](const QString &text, const QString &result, bool ok) {
            TalkBubble::Inputs in;
            in.showHeard = true;
            in.heardText = text;
            in.heardResult = result;
            in.heardOk = ok;
            return in;
        };
        // Problem, listening and a heard result are all set together, so this row fails if either
        // of the others is looked at before the problem.
        TalkBubble::Inputs problem = heard(QStringLiteral("x"), QStringLiteral("Sent"), true);
        problem.problem = QStringLiteral("No microphone available.");
        problem.listening = true;
        QTest::newRow("problem first") << problem << "No microphone available." << QColor(255, 181, 71);
        TalkBubble::Inputs listening = heard(QStringLiteral("x"), QStringLiteral("Sent"), true);
        listening.listening = true;
        QTest::newRow("listening, nothing yet") << listening << "Listening…" << QColor(232, 238, 246);
        // Only `keyed` is set, not `listening`: being keyed is enough to show the live text.
        TalkBubble::Inputs keyed;
        keyed.keyed = true;
        keyed.liveText = QStringLiteral("alaska three");
        QTest::newRow("keyed, live text") << keyed << "alaska three" << QColor(232, 238, 246);
        QTest::newRow("sent") << heard(QStringLiteral("alaska three forty one turn left"), QStringLiteral("Sent"), true)
                              << "“alaska three forty one turn left”\n✓ Sent" << QColor(74, 222, 159);
        // A failed result has no check mark and takes the red color, but still quotes what was
        // heard.
        QTest::newRow("failed") << heard(QStringLiteral("united nine"), QStringLiteral("Couldn't read that."), false)
                                << "“united nine”\nCouldn't read that." << QColor(255, 77, 109);
        // With no heard text the quoted first line is dropped, so the bubble doesn't show a pair
        // of empty quotes above the result.
        QTest::newRow("nothing heard")
            << heard(QString(), QStringLiteral("Didn't catch that — hold the button while you speak."), false)
            << "Didn't catch that — hold the button while you speak." << QColor(255, 77, 109);
        // The result's text is still there; showHeard alone being false is enough to hide it.
        TalkBubble::Inputs over = heard(QStringLiteral("x"), QStringLiteral("Sent"), true);
        over.showHeard = false;
        QTest::newRow("result after its time") << over << QString() << QColor();
        QTest::newRow("before any result") << TalkBubble::Inputs{} << QString() << QColor();
    }
    void bubbleLine()
    {
        QFETCH(TalkBubble::Inputs, in);
        QFETCH(QString, text);
        QFETCH(QColor, color);
        const auto line = TalkBubble::lineFor(in);
        // An empty expected text means lineFor must return no value. The color isn't compared in
        // that case.
        QCOMPARE(line.has_value(), !text.isEmpty());
        if (line) {
            QCOMPARE(line->text, text);
            QCOMPARE(line->color, color);
        }
    }

    // A result shows for 6 s from its own release; the next listen takes it away.
    void resultShowsSixSeconds()
    {
        Rig r;
        TalkBubble bubble(*r.session);
        QVERIFY(!bubble.line()); // nothing before the first result
        // Six seconds from the result: however long the machine stalls between the result and the
        // check, the remaining time is six seconds less what has passed since, and no more.
        const auto showsSixSecondsFrom = [&](const QElapsedTimer &since) {
            // Read before since.elapsed(), so a stall between the two only lowers the floor. With
            // 40 ms gone, anything from 5958 to 6000 passes; the extra 2 ms allow for rounding
            // between separate timers.
            const qint64 remaining = bubble.hideRemainingMs();
            return remaining <= 6000 && remaining >= 6000 - since.elapsed() - 2;
        };
        QElapsedTimer first;
        // Started before the result is set, so the time measured here is never shorter than the
        // result's real age.
        first.start();
        // The result goes in before the count, because the change of count is what starts the
        // bubble's six seconds. Further down the count alone changes, and the time starts afresh.
        r.session->setLastHeard(EngineSession::Heard{QStringLiteral("delta two"), QStringLiteral("Sent"), true});
        r.session->setHeardCount(1);
        QVERIFY(bubble.showHeard());
        QVERIFY(showsSixSecondsFrom(first));
        // Sets the two results apart. Had the second not restarted the time, at most about 5700 ms
        // would be left, well below the floor measured from `second`.
        QTest::qWait(300);
        // A new result starts its own six seconds.
        QElapsedTimer second;
        second.start();
        r.session->setHeardCount(2);
        QVERIFY(showsSixSecondsFrom(second));
        QVERIFY(bubble.hideRemainingMs() > 6000 - first.elapsed());
        // Listening ends the result early, with most of its six seconds still to run.
        r.talk().setState(PushToTalk::State::listening);
        QVERIFY(!bubble.showHeard());
        QCOMPARE(bubble.line()->text, QStringLiteral("Listening…"));
        // A new bubble shows the last result again.
        r.talk().setState(PushToTalk::State::idle);
        // Allowed here because the result is still within its time and a bubble was up when it
        // came. newBubbleBringsBackNoOldResult covers the cases where one of the two is missing.
        TalkBubble again(*r.session);
        QVERIFY(again.showHeard());
        QCOMPARE(again.line()->text, QStringLiteral("“delta two”\n✓ Sent"));
    }

    // A bubble made later (the scope a mission opens, the dock in the bar's place) brings
    // back no result that is over: nothing is said of a talk the player didn't just make.
    void newBubbleBringsBackNoOldResult()
    {
        Rig r;
        r.session->setLastHeard(EngineSession::Heard{QString(), QStringLiteral("Didn\x27t catch that \u2014 hold the button while you speak."), false});
        {
            // A result no bubble saw come (none was up): a new one can't tell its age.
            r.session->setHeardCount(1);
            TalkBubble opened(*r.session);
            QVERIFY(!opened.showHeard());
            QVERIFY(!opened.line());
        }
        {
            // A result that has had its time.
            TalkBubble scope(*r.session);
            // The count changes while `scope` exists, so this time the result's arrival was seen
            // and its age is known.
            r.session->setHeardCount(2);
            QVERIFY(scope.showHeard());
            // Needs its own timeout: the default of QTRY_VERIFY is five seconds, which would give
            // up before a six-second result is over.
            QTRY_VERIFY_WITH_TIMEOUT(!scope.showHeard(), 2 * TalkBubble::showHeardMs);
            TalkBubble mission(*r.session);
            QVERIFY(!mission.showHeard());
            QVERIFY(!mission.line());
        }
    }

    // The bubble fades in with its line and out when the line goes, drawing the old line
    // until it is gone.
    void bubbleFades()
    {
        Rig r;
        QWidget host;
        host.resize(500, 300);
        // Deleted by host. As host is declared after the Rig, the bubble goes before the session
        // it refers to.
        auto *bubble = new TalkBubble(*r.session, &host);
        host.show();
        // The host must be up first, since isVisible() is true only when the widget's parents are
        // shown as well.
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QVERIFY(!bubble->isVisible());
        r.talk().setKeyed(true);
        QVERIFY(bubble->isVisible());
        // No event loop has run since setKeyed, so the fade has begun but can't have finished.
        QVERIFY(bubble->opacity() < 1.0);
        QTRY_COMPARE(bubble->opacity(), 1.0);
        r.talk().setKeyed(false);
        // The line goes at once while the widget stays visible, so line() tells what should show
        // and not what is still being drawn.
        QVERIFY(!bubble->line());
        QVERIFY(bubble->isVisible()); // still on its way out
        QTRY_VERIFY(bubble->opacity() < 1.0);
        QTRY_VERIFY(!bubble->isVisible());
        // Back again before it had gone: it stays and fades back in.
        r.talk().setKeyed(true);
        QTRY_COMPARE(bubble->opacity(), 1.0);
        // Off and on again with no event loop between, so the fade out is turned round before it
        // can hide the bubble.
        r.talk().setKeyed(false);
        r.talk().setKeyed(true);
        QVERIFY(bubble->isVisible());
        QTRY_COMPARE(bubble->opacity(), 1.0);
        // Checked again at full opacity, to catch a fade out that was left running and hides the
        // bubble late.
        QVERIFY(bubble->isVisible());
    }

    void bubbleWrapsWithinItsWidth()
    {
        Rig r;
        TalkBubble bubble(*r.session);
        r.talk().setKeyed(true);
        r.talk().setLiveText(QStringLiteral("alaska three forty one turn left heading one eight zero descend and maintain "
                                            "five thousand reduce speed to two one zero"));
        QVERIFY(bubble.sizeHint().width() <= TalkBubble::maxWidth);
        QVERIFY(bubble.sizeHint().height() > 60); // two lines or more
        // Clicks on the bubble fall through to whatever lies under it.
        QVERIFY(bubble.testAttribute(Qt::WA_TransparentForMouseEvents));
    }

    // The 140 MB comes from the size ModelRig gives its model. The 99% for 0.999 shows that
    // percentages are cut down and not rounded, so 100% can't appear while the download is still
    // running.
    void modelRows_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("detail");
        QTest::newRow("missing") << "missing" << "Download (140 MB)" << QString();
        QTest::newRow("downloading 0.999") << "downloading" << "Cancel" << "Downloading… 99%";
        QTest::newRow("failed") << "failed" << "Try again" << "Download failed: No speech runtime is installed on this computer.";
        QTest::newRow("ready") << "ready" << "Delete" << QString();
    }
    void modelRows()
    {
        QFETCH(QString, state);
        QFETCH(QString, button);
        QFETCH(QString, detail);
        ModelRig m;
        OnDeviceModelRow row(m.model);
        if (state == QLatin1String("downloading"))
            m.downloading(0.999);
        if (state == QLatin1String("failed")) {
            // Starts the fetch that fills `done`; without it the next line would call an empty
            // function.
            m.model.ensure(true);
            m.done(std::unexpected(QStringLiteral("No speech runtime is installed on this computer.")));
        }
        if (state == QLatin1String("ready")) {
            const QString folder = m.dir.filePath(QStringLiteral("Models/whisper"));
            QDir().mkpath(folder);
            QFile f(folder + QStringLiteral("/weights"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            // One byte short of a million, so the size shown must be cut down to 0 MB. Rounding to
            // the nearest would give 1 MB.
            f.write(QByteArray(999999, 'w'));
            // Writes out what is still buffered, so the file has its full size on disk before the
            // model is told the folder is ready.
            f.close();
            m.model.ensure(true);
            m.done(folder);
        }
        // The button text is waited for because the state may change through the event loop. Once
        // it matches, the row is up to date and the other texts are compared directly.
        QTRY_COMPARE(row.buttonText(), button);
        QCOMPARE(row.detailText(), detail);
        if (state == QLatin1String("ready"))
            QCOMPARE(row.sizeText(), QStringLiteral("0 MB"));
        QCOMPARE(SpeechModelProgress::label(0.999), QStringLiteral("Speech model 99%"));
    }

    // What Settings says with and without the runtimes: a missing one offers no download, its
    // row says what stands in.
    void rowsTellTheRuntimes_data()
    {
        QTest::addColumn<bool>("speech");
        QTest::addColumn<bool>("voices");
        QTest::addColumn<int>("modelRows");
        QTest::addColumn<QStringList>("says");
        QTest::addColumn<QStringList>("never");
        // Without the neural recognizer: which one hears instead, and that nothing needs installing.
        const QString noSpeech = OnDeviceRuntimes::noSpeechRuntime();
        const QString systemVoice = QStringLiteral("The system voice speaks.");
        QTest::newRow("neither runtime") << false << false << 0
                                         << QStringList{QStringLiteral("Radio voices"), systemVoice, QStringLiteral("Speech model"),
                                                        OnDeviceRuntimes::builtInRecognizerHears(), noSpeech,
                                                        OnDeviceModelRows::voicesOffExplanation()}
                                         << QStringList{OnDeviceModelRows::explanation()};
        QTest::newRow("speech runtime only") << true << false << 1
                                             << QStringList{QStringLiteral("Radio voices"), systemVoice,
                                                            OnDeviceModelRows::explanation(),
                                                            OnDeviceModelRows::voicesOffExplanation()}
                                             << QStringList{noSpeech};
        // Still one model row, because the test passes in only the speech model; the voices flag
        // changes the texts and adds no row of its own.
        QTest::newRow("both runtimes") << true << true << 1 << QStringList{OnDeviceModelRows::explanation()}
                                       << QStringList{noSpeech, systemVoice, OnDeviceModelRows::voicesOffExplanation()};
    }
    void rowsTellTheRuntimes()
    {
        QFETCH(bool, speech);
        QFETCH(bool, voices);
        QFETCH(int, modelRows);
        QFETCH(QStringList, says);
        QFETCH(QStringList, never);
        ModelRig m;
        // Stays empty without the speech runtime, so the row for a missing runtime has to come
        // from the flags and not from a model.
        QList<OnDeviceModel *> models;
        if (speech)
            models.append(&m.model);
        OnDeviceModelRows rows(models, {speech, voices});
        QCOMPARE(rows.rows().size(), modelRows);
        for (const QString &t : says)
            QVERIFY2(rows.texts().contains(t), qPrintable(t));
        for (const QString &t : never)
            QVERIFY2(!rows.texts().contains(t), qPrintable(t));
        // No button anywhere offers a download the computer can't use.
        for (QPushButton *b : rows.findChildren<QPushButton *>())
            QVERIFY(speech || !b->text().startsWith(QStringLiteral("Download")));
        QVERIFY(OnDeviceModelRows::explanation().startsWith(QStringLiteral("These run on this computer, offline.")));
    }

public:
    // The button in each state, the bubble's lines and the model rows.
    bool savePictures(const QString &)
    {
        // Gathered with &=, which doesn't short-circuit: after a failed save the remaining
        // pictures are still taken, and the result is false if one of them failed.
        bool saved = true;
        Rig r;
        ModelRig m;
        {
            auto *button = new TalkButton(*r.session, {}, &m.model);
            Backdrop b(button, {260, 110});
            saved &= savePicture(b.host, QStringLiteral("talk-idle"));
            m.downloading(0.42);
            button->move(16, 17);
            saved &= savePicture(b.host, QStringLiteral("talk-downloading"));
            r.talk().setState(PushToTalk::State::listening);
            // The top of the level range, which draws the ring at its largest, 38.
            r.talk().setLevel(1.0f);
            saved &= savePicture(b.host, QStringLiteral("talk-listening-full"));
            r.talk().setState(PushToTalk::State::transcribing);
            saved &= savePicture(b.host, QStringLiteral("talk-transcribing"));
            r.talk().setState(PushToTalk::State::idle);
        }
        const auto bubbleShot = [&](const QString &name) {
            auto *bubble = new TalkBubble(*r.session);
            bubble->resize(bubble->sizeHint());
            // The backdrop puts its child at 16, 16, so 32 more in each direction leaves the same
            // 16 pixel margin on all four sides.
            Backdrop b(bubble, bubble->sizeHint() + QSize(32, 32));
            saved &= savePicture(b.host, name);
        };
        r.talk().setState(PushToTalk::State::listening);
        r.talk().setLiveText(QStringLiteral("alaska three forty one turn left heading one eight zero descend and maintain five thousand"));
        bubbleShot(QStringLiteral("bubble-live"));
        r.talk().setState(PushToTalk::State::idle);
        r.session->setLastHeard(EngineSession::Heard{QStringLiteral("alaska three forty one turn left heading one eight zero"),
                                                     QStringLiteral("Sent"), true});
        r.session->setHeardCount(1);
        bubbleShot(QStringLiteral("bubble-sent"));
        r.session->setLastHeard(EngineSession::Heard{QStringLiteral("united nine"), QStringLiteral("Couldn't read that."), false});
        bubbleShot(QStringLiteral("bubble-failed"));
        // A problem outranks a heard result, so the result set above needs no clearing before this
        // picture.
        r.talk().setProblem(QStringLiteral("Couldn't hear you on “USB Mic”. Pick your microphone in Settings › Radio, and check its level there."));
        bubbleShot(QStringLiteral("bubble-problem"));

        // Gives the second model a store and a folder apart from those of `m`.
        ModelRig m2;
        // Its download is never started here, so its row is drawn in the state the model begins
        // in.
        OnDeviceModel extra{QStringLiteral("kokoro"), QStringLiteral("Radio voices"), 100, {}, m2.store,
                            m2.dir.filePath(QStringLiteral("Models"))};
        m.downloading(0.999);
        auto *rows = new OnDeviceModelRows({&extra, &m.model}, {true, true});
        rows->setFixedWidth(460);
        // Declared after both models, so the backdrop deletes the rows before the models they were
        // given are destroyed.
        Backdrop b(rows, {500, 220});
        saved &= savePicture(b.host, QStringLiteral("model-rows"));
        return saved;
    }
};

} // namespace tst_talkcontrols

// The test class has Q_OBJECT inside a .cpp file, so the .moc include that follows has to stay,
// and its name must match this file's.
QF_TEST_MAIN_WITH_PICTURES(tst_talkcontrols::TestTalkControls)
#include "tst_talkcontrols.moc"
