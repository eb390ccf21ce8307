// The surface line of a ground or tower seat's dock over a real session and a scripted core:
// the "surfaceDock" question, what its answers do to the line, the chip faces and slots, a
// press and its parse, the taxi preview under the pointer, and item widgets kept across
// reloads.
#include "engine/SeatFixture.h"
#include "instructions/Dock.h"
#include "instructions/DockControl.h"
#include "panels/SurfaceLineView.h"
#include "radar/ScopeInput.h"

#include "common/Pictures.h"

#include <QDir>
#include <QEnterEvent>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTest>

namespace tst_surfaceline {

using namespace Qt::StringLiterals;

namespace {

AircraftState departure()
{
    AircraftState a = aircraftNamed(u"SWA12"_s, u"id-SWA12"_s);
    a.ownerSectorId = u"TWR"_s;
    a.type = u"B737"_s;
    a.origin = u"KSAN"_s;
    a.destination = u"KLAX"_s;
    a.phase = u"taxi"_s;
    a.phaseLabel = u"Taxi to 27"_s;
    a.runway = u"27"_s;
    return a;
}

const QString kTaxiPreview = uR"({"pathLatlon":[32.73,-117.19,32.735,-117.2,32.74],"taxiways":["B","C"]})"_s;

QString lineJson(const QString &items)
{
    return uR"({"label":"SWA12 · B737 · Taxi to 27","items":%1})"_s.arg(items);
}

const QString kLine = lineJson(uR"([{"slot":"release"},{"cmd":"taxi 27","text":"Taxi 27","cur":true,"preview":%1},)"
                               uR"({"cmd":"taxi 27 via C","text":"Taxi 27 via C","staged":true,"preview":{"pathLatlon":[1,2,3,4],"taxiways":["C"]}},)"
                               uR"({"cmd":"hold","text":"Hold position","held":true,"go":true,"wide":false},)"
                               uR"({"slot":"handoff"},{"slot":"cab"},{"slot":"other"}])"_s.arg(kTaxiPreview));

struct Fixture
{
    SessionEnv env;
    std::unique_ptr<EngineSession> session = env.makeSession();
    ScopeInput input;
    std::unique_ptr<Dock> dock;
    SurfaceLineView *line = nullptr;
    QString answer = kLine;
    int cabs = 0;

    explicit Fixture(const AircraftState &a = departure(), const QString &seatId = u"TWR"_s, bool cab = true)
    {
        session->setEndpoint(EngineEndpoint::onDevice);
        seat::take(*session, seatId);
        session->setAircraft({a});
        env.core.answer(CoreCall::dock, u"{}"_s);
        env.core.answer(CoreCall::surfaceDock, [this](const CoreArgs &) -> CoreAnswer {
            if (answer == "<none>"_L1)
                return std::nullopt;
            return answer;
        });
        dock = std::make_unique<Dock>(session.get(), &input, a, [] {});
        SurfaceLineView::CabButton cabButton;
        if (cab) {
            cabButton = [this](EngineSession &, const AircraftState &ac) -> QWidget * {
                ++cabs;
                auto *b = new QPushButton(u"Cab "_s + ac.callsign);
                b->setObjectName(u"cabButton"_s);
                return b;
            };
        }
        line = new SurfaceLineView(&dock->model(), cabButton, dock->surfacePlace());
        dock->surfacePlace()->layout()->addWidget(line);
        dock->setAttribute(Qt::WA_DontShowOnScreen);
        dock->setFixedWidth(Dock::maxWidth);
        dock->show();
        settle();
    }
    DockModel &model() const { return dock->model(); }
    void reload()
    {
        AircraftState a = model().aircraft();
        a.phaseLabel += u"."_s; // part of the reload key
        session->setAircraft({a});
        settle();
    }
    QPushButton *chip(const QString &id) const { return qobject_cast<QPushButton *>(line->itemWidget(id)); }
    QString title(const QString &id) const { return chip(id)->findChild<QLabel *>(u"surfaceChipTitle"_s)->text(); }
    bool checked(const QString &id) const { return chip(id)->findChild<QLabel *>(u"surfaceChipCheck"_s)->isVisibleTo(chip(id)); }
    void enter(QWidget *w)
    {
        QEnterEvent e(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QCoreApplication::sendEvent(w, &e);
    }
    void leave(QWidget *w)
    {
        QEvent e(QEvent::Leave);
        QCoreApplication::sendEvent(w, &e);
    }
};

} // namespace

class TestSurfaceLine : public QObject
{
    Q_OBJECT
private slots:
    void question_data()
    {
        QTest::addColumn<QString>("seat");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<bool>("checkedIn");
        QTest::newRow("tower, release needed")
            << u"TWR"_s << uR"({"checkedIn":false,"coach":[],"kind":"tower","releaseNeeded":true,"staged":[]})"_s << false;
        QTest::newRow("ground") << u"GND"_s << uR"({"checkedIn":false,"coach":[],"kind":"ground","releaseNeeded":false,"staged":[]})"_s
                                << false;
        // A call waiting for an answer: the line suggests the move that answers it.
        QTest::newRow("ground, a call waiting")
            << u"GND"_s << uR"({"checkedIn":true,"coach":[],"kind":"ground","releaseNeeded":false,"staged":[]})"_s << true;
    }
    void question()
    {
        QFETCH(QString, seat);
        QFETCH(QString, argument);
        QFETCH(bool, checkedIn);
        AircraftState a = departure();
        a.ownerSectorId = seat;
        Fixture f(a, seat);
        if (checkedIn) {
            f.session->setCheckedIn({a.callsign});
            settle();
        }
        const qsizetype last = f.env.core.count(CoreCall::surfaceDock) - 1;
        QCOMPARE(last, checkedIn ? 1 : 0);
        QCOMPARE(seat::arg(f.env.core, CoreCall::surfaceDock, last, 0), u"SWA12"_s);
        QCOMPARE(seat::arg(f.env.core, CoreCall::surfaceDock, last, 1), u"KSAN"_s);
        QCOMPARE(seat::arg(f.env.core, CoreCall::surfaceDock, last, 2), argument);
        // The line comes before the dock's own question.
        const QStringList methods = f.env.core.methods();
        QVERIFY(methods.indexOf(CoreCall::surfaceDock) < methods.indexOf(CoreCall::dock));
        // A training step's move for the aircraft: the line is asked again with it, so the move
        // the coach asks for is the one it suggests.
        f.session->setCoach({{u"SWA12"_s, uR"([{"kind":"lineUp","label":"Line up"}])"_s}});
        settle();
        QVERIFY(seat::arg(f.env.core, CoreCall::surfaceDock, f.env.core.count(CoreCall::surfaceDock) - 1, 2)
                    .contains(uR"("coach":[{"kind":"lineUp","label":"Line up"}])"_s));
    }

    void chipFaces()
    {
        Fixture f;
        QVERIFY(f.line->isVisibleTo(f.dock.get()));
        QCOMPARE(f.line->findChild<QLabel *>(u"surfaceLineLabel"_s)->text(), u"SWA12 · B737 · TAXI TO 27"_s);
        // Current shows its check mark unless staged; staged is filled and outlined in cyan.
        QVERIFY(f.checked(u"taxi 27"_s));
        QVERIFY(!f.checked(u"taxi 27 via C"_s));
        QVERIFY(f.chip(u"taxi 27 via C"_s)->styleSheet().contains(u"1.6px solid rgba(94, 230, 255, 1"_s));
        QVERIFY(f.chip(u"taxi 27 via C"_s)->styleSheet().contains(u"background: rgba(94, 230, 255, 0.22"_s));
        // Held and go: the dim colour, semibold, outline at 0.7; wide false narrows the padding.
        auto *held = f.chip(u"hold"_s);
        QVERIFY(held->styleSheet().contains(u"solid rgba(95, 109, 128, 0.7"_s));
        QCOMPARE(held->findChild<QLabel *>(u"surfaceChipTitle"_s)->font().weight(), QFont::DemiBold);
        QCOMPARE(held->property("padding").toInt(), 12);
        QCOMPARE(f.chip(u"taxi 27"_s)->property("padding").toInt(), 16); // no "wide" pads wide
        QCOMPARE(f.title(u"taxi 27"_s), u"Taxi 27"_s);
        // Engine texts are shown as their characters.
        QCOMPARE(f.chip(u"taxi 27"_s)->findChild<QLabel *>(u"surfaceChipTitle"_s)->textFormat(), Qt::PlainText);
        QCOMPARE(f.line->findChild<QLabel *>(u"surfaceLineLabel"_s)->textFormat(), Qt::PlainText);
    }

    void chipTitle_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("title");
        QTest::newRow("text and cmd") << uR"({"cmd":"x","text":"Cross 27"})"_s << u"Cross 27"_s;
        QTest::newRow("cmd only") << uR"({"cmd":"taxi 27"})"_s << u"taxi 27"_s;
        QTest::newRow("neither") << uR"({})"_s << QString();
    }
    void chipTitle()
    {
        QFETCH(QString, item);
        QFETCH(QString, title);
        const auto line = SurfaceDockLine::fromJson(lineJson(u"["_s + item + u"]"_s).toUtf8());
        QVERIFY(line);
        QCOMPARE(SurfaceLineView::chipTitle(line->items.at(0)), title);
    }

    void slotTable_data()
    {
        QTest::addColumn<QString>("flight"); // departure or arrival
        QTest::addColumn<bool>("cab");
        QTest::addColumn<bool>("release");
        QTest::newRow("departure, cab offered") << u"departure"_s << true << true;
        QTest::newRow("arrival, no cab") << u"arrival"_s << false << false;
    }
    void slotTable()
    {
        QFETCH(QString, flight);
        QFETCH(bool, cab);
        QFETCH(bool, release);
        AircraftState a = departure();
        if (flight == "arrival"_L1) {
            a.origin = u"KLAX"_s;
            a.destination = u"KSAN"_s;
        }
        Fixture f(a, u"TWR"_s, cab);
        auto *handOff = qobject_cast<DockControl *>(f.line->itemWidget(u"slot:handoff"_s));
        QVERIFY(handOff && handOff->kind() == DockControl::Kind::handOff);
        auto *releaseControl = qobject_cast<DockControl *>(f.line->itemWidget(u"slot:release"_s));
        QVERIFY(releaseControl);
        QCOMPARE(releaseControl->isVisibleTo(f.dock.get()), release);
        QCOMPARE(f.line->itemWidget(u"slot:cab"_s) != nullptr, cab);
        QCOMPARE(f.line->itemWidget(u"slot:other"_s), nullptr);
    }

    // The pointer is on the line's commands as the release is requested and arrives: the
    // release control keeps its face and width, so "Taxi 27" beside it stays where it is drawn,
    // until the pointer leaves the line.
    void releaseArrivingMovesNoCommand()
    {
        Fixture f;
        auto *release = qobject_cast<DockControl *>(f.line->itemWidget(u"slot:release"_s));
        QVERIFY(release && release->isVisibleTo(f.dock.get()));
        QWidget *row = release->parentWidget();
        QPushButton *taxi = f.chip(u"taxi 27"_s);
        const auto drawn = [&] {
            settle();
            return std::pair(taxi->geometry(), release->findChild<QPushButton *>(u"dockReleaseButton"_s)->text());
        };
        const auto before = drawn();
        QCOMPARE(before.second, u"Request release"_s);
        f.enter(row);
        for (const char *state : {"requested", "released"}) {
            AircraftState a = f.model().aircraft();
            a.releaseState = QString::fromLatin1(state);
            a.releaseTo = u"NB"_s;
            f.session->setAircraft({a});
            QCOMPARE(drawn(), before);
        }
        f.leave(row);
        QTRY_VERIFY(release->findChild<QPushButton *>(u"dockReleaseButton"_s)
                    && release->findChild<QPushButton *>(u"dockReleaseButton"_s)->text().startsWith(u"✓ Released"_s));
    }

    // Bad answers take the line away; no answer leaves it as it was.
    void answers_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("kept");
        QTest::newRow("no answer") << u"<none>"_s << true;
        QTest::newRow("preview without taxiways") << lineJson(uR"([{"cmd":"x","preview":{"pathLatlon":[1,2]}}])"_s) << false;
        QTest::newRow("wrong type") << lineJson(uR"([{"cmd":7}])"_s) << false;
        QTest::newRow("no label") << uR"({"items":[]})"_s << false;
        QTest::newRow("not JSON") << u"{"_s << false;
    }
    void answers()
    {
        QFETCH(QString, answer);
        QFETCH(bool, kept);
        Fixture f;
        QVERIFY(f.model().surfaceLine());
        f.answer = answer;
        f.reload();
        QCOMPARE(f.model().surfaceLine().has_value(), kept);
        QCOMPARE(f.line->isVisibleTo(f.dock.get()), kept);
    }

    // Reloads keep each item's widget; a chip under the pointer is the same object after.
    void widgetsKeptAcrossReloads()
    {
        Fixture f;
        QWidget *before = f.chip(u"taxi 27"_s);
        const qint64 made = f.line->made();
        f.answer = lineJson(uR"([{"cmd":"hold","text":"Hold"},{"cmd":"taxi 27","text":"Taxi 27 now","staged":true}])"_s);
        f.reload();
        QCOMPARE(f.chip(u"taxi 27"_s), before);
        QCOMPARE(f.title(u"taxi 27"_s), u"Taxi 27 now"_s);
        QCOMPARE(f.line->made(), made);
        QCOMPARE(f.line->itemWidget(u"slot:handoff"_s), nullptr);
        QCOMPARE(f.cabs, 1);
    }

    void press()
    {
        Fixture f;
        f.answer = lineJson(uR"([{"text":"Nothing"},{"cmd":"taxi 27","text":"Taxi 27","preview":%1}])"_s.arg(kTaxiPreview));
        f.reload();
        f.env.core.clearCalls();
        f.chip(u"Nothing"_s)->click();
        settle();
        QCOMPARE(f.env.core.count(CoreCall::parseCommand), 0);

        f.env.core.answer(CoreCall::parseCommand, uR"({"ok":false,"error":"No taxiway Q here."})"_s);
        f.chip(u"taxi 27"_s)->click();
        const QList<double> path{32.73, -117.19, 32.735, -117.2, 32.74};
        QCOMPARE(f.model().pickedPath(), std::optional(path)); // picked before the parse returns
        settle();
        QCOMPARE(seat::arg(f.env.core, CoreCall::parseCommand, 0, 0), u"taxi 27"_s);
        QCOMPARE(f.model().error(), std::optional<QString>(u"No taxiway Q here."_s));
        QCOMPARE(f.model().pickedPath(), std::optional(path));
        QCOMPARE(f.session->surfacePreview(), QList<double>{}); // drawn only once a taxi is staged

        f.env.core.answer(CoreCall::parseCommand, uR"({"ok":true,"commands":[{"kind":"taxi","runway":"27"}]})"_s);
        f.chip(u"taxi 27"_s)->click();
        settle();
        QCOMPARE(f.model().staged().size(), 1);
        QVERIFY(!f.model().error());
        QCOMPARE(f.session->surfacePreview(), path);
        // The line is asked again with the staged move.
        QVERIFY(seat::arg(f.env.core, CoreCall::surfaceDock, f.env.core.count(CoreCall::surfaceDock) - 1, 2)
                    .contains(uR"("staged":[{"kind":"taxi","runway":"27"}])"_s));
    }

    // A parse answered after the dock closed stages nothing.
    void lateParseDropped()
    {
        Fixture f;
        f.env.core.neverAnswer(CoreCall::parseCommand);
        f.chip(u"taxi 27"_s)->click();
        f.model().takeDown();
        f.env.core.release(CoreCall::parseCommand, uR"({"ok":true,"commands":[{"kind":"taxi","runway":"27"}]})"_s);
        settle();
        QVERIFY(f.model().staged().isEmpty());
        QVERIFY(!f.model().error());
    }

    // The pointer's path wins; leaving restores the staged item's, else the picked one while
    // a taxi is staged, else none.
    void hoverPreview()
    {
        Fixture f;
        const QList<double> hovered{32.73, -117.19, 32.735, -117.2, 32.74};
        const QList<double> stagedItem{1, 2, 3, 4};
        QCOMPARE(f.session->surfacePreview(), stagedItem); // the staged item's at once
        f.enter(f.chip(u"taxi 27"_s));
        QCOMPARE(f.session->surfacePreview(), hovered);
        f.enter(f.chip(u"hold"_s)); // no preview of its own: the staged item's shows
        QCOMPARE(f.session->surfacePreview(), stagedItem);
        f.enter(f.chip(u"taxi 27"_s));
        f.leave(f.chip(u"taxi 27"_s));
        f.leave(f.chip(u"hold"_s));
        QCOMPARE(f.session->surfacePreview(), stagedItem);

        // A line that drops the chip under the pointer takes its preview with it.
        f.enter(f.chip(u"taxi 27"_s));
        f.answer = lineJson(uR"([{"cmd":"hold","text":"Hold position"}])"_s);
        f.reload();
        QCOMPARE(f.line->itemWidget(u"taxi 27"_s), nullptr);
        QCOMPARE(f.session->surfacePreview(), QList<double>{});

        f.answer = lineJson(uR"([{"cmd":"taxi 27","text":"Taxi 27","preview":%1}])"_s.arg(kTaxiPreview));
        f.reload();
        f.env.core.answer(CoreCall::parseCommand, uR"({"ok":true,"commands":[{"kind":"taxi","runway":"27"}]})"_s);
        f.chip(u"taxi 27"_s)->click();
        settle();
        QCOMPARE(f.session->surfacePreview(), hovered); // the picked path, a taxi being staged
        f.model().clearStaged();
        settle();
        QCOMPARE(f.session->surfacePreview(), QList<double>{});
    }

public:
    // The surface line at a dock's width.
    bool savePictures(const QString &dir)
    {
        Fixture f;
        f.dock->setFixedWidth(640);
        f.dock->adjustSize();
        settle();
        return Pictures::save(*f.dock, dir, u"surface-line.png"_s);
    }
};

} // namespace tst_surfaceline

QF_TEST_MAIN_WITH_PICTURES(tst_surfaceline::TestSurfaceLine)
#include "tst_surfaceline.moc"
