/*
 * Checks the training section by changing the mission store, the player's records and the
 * session's phase and endpoint, then reading back the labels and cards. Each test builds its own
 * Section, which puts a fake profile into the store, clears the catalogue and makes the session
 * playable before the view exists. A test then pushes a catalogue or a state change in, and the
 * view has to follow. Presses come out as entries in the rig's sent list.
 */
#include "MissionRig.h"

#include "missions/MissionCard.h"
#include "missions/MissionStars.h"
#include "missions/TrainingSection.h"
#include "theme/Theme.h"

#include <QVBoxLayout>
#include <QtTest>

namespace {

using Phase = EngineSession::Phase;

// A profile whose records the test writes.
struct Records : Profile
{
    QHash<QString, MissionRecord> records;
    // An id without a record gives a default-constructed MissionRecord, so missions a test never
    // set read as untried.
    MissionRecord missionRecord(const QString &id) const override { return records.value(id); }
    // The record goes in before changed() is emitted, so a listener that reads back at once sees
    // the new values. A best of 3 gives one pass, a best of 0 gives none however many attempts
    // there were.
    void set(const QString &id, qint64 best, qint64 attempts)
    {
        MissionRecord r;
        r.bestStars = best;
        r.attempts = attempts;
        r.passes = best > 0 ? 1 : 0;
        records.insert(id, r);
        emit changed();
    }
};

MissionCatalog catalogOf(int count, const QString &summary = QStringLiteral("Work the final."))
{
    MissionCatalog c;
    for (int i = 1; i <= count; ++i) {
        Mission m = sampleMission(QStringLiteral("m%1").arg(i));
        // Mission 2 carries the number 12, so a card showing its position instead of the mission's
        // own number would read "02" and fail in cards().
        m.number = i == 2 ? 12 : i;
        m.summary = summary;
        c.missions << m;
    }
    return c;
}

// The view is declared last and so destroyed first, before the rig and records it was built on.
struct Section
{
    MissionRig rig;
    Records records;
    std::unique_ptr<TrainingSection> view;
    Section()
    {
        rig.missions().useProfile(&records);
        // No catalogue at all is the state before loading; a catalogue without missions is a
        // different state, covered by emptyCatalogue().
        rig.missions().setCatalog(std::nullopt);
        rig.session->setEndpoint(EngineEndpoint::onDevice);
        rig.session->setPhase(Phase::live());
        view = std::make_unique<TrainingSection>(*rig.session);
        view->resize(1036, 700);
        view->show();
    }
    QLabel *label(const QString &name) { return view->findChild<QLabel *>(name); }
    // Asks whether the label would show if the view did, so the answer doesn't depend on the
    // window being on screen.
    bool totalShown() { return label("starTotal")->isVisibleTo(view.get()); }
    QString waiting() { return label("waiting")->isVisibleTo(view.get()) ? label("waiting")->text() : QString(); }
};

} // namespace

class TestTrainingSection : public QObject
{
    Q_OBJECT
private slots:
    void beforeTheCatalogue();
    void emptyCatalogue();
    void cards();
    void playable_data();
    void playable();
    void pressStarts();
    void columnsFitTheWidth();
    void pageFillsTheLobbyPane();
};

void TestTrainingSection::beforeTheCatalogue()
{
    Section s;
    QCOMPARE(s.waiting(), QString("Loading the missions…"));
    QVERIFY(!s.totalShown());
    QVERIFY(s.view->cards().isEmpty());

    // An answer that doesn't read: said so, not left loading for ever.
    s.rig.env.core.answer(CoreCall::missions, QStringLiteral("{\"missions\": 7}"));
    bool done = false;
    s.rig.missions().loadCatalog([&] { done = true; });
    QTRY_VERIFY(done);
    QCOMPARE(s.waiting(), QString("Couldn't load the missions."));
    QVERIFY(!s.totalShown());
}

void TestTrainingSection::emptyCatalogue()
{
    Section s;
    s.rig.missions().setCatalog(MissionCatalog{});
    QCOMPARE(s.waiting(), QString());
    QVERIFY(!s.totalShown());
    QVERIFY(s.view->cards().isEmpty());
}

void TestTrainingSection::cards()
{
    Section s;
    s.rig.missions().setCatalog(catalogOf(8));
    s.records.set("m1", 3, 1);
    s.records.set("m2", 2, 4);
    s.records.set("m3", 0, 2); // tried and failed
    QVERIFY(s.totalShown());
    // m1, m2 and m3 give 3 + 2 + 0 = 5 stars; eight missions at three stars each make 24.
    QCOMPARE(s.label("starTotal")->text(), QString("5 / 24"));
    const QList<MissionCard *> &cards = s.view->cards();
    QCOMPARE(cards.size(), 8);
    QCOMPARE(cards.at(0)->findChild<QLabel *>("number")->text(), QString("01"));
    QCOMPARE(cards.at(1)->findChild<QLabel *>("number")->text(), QString("12"));
    QCOMPARE(cards.at(2)->findChild<QLabel *>("number")->text(), QString("03"));
    QCOMPARE(cards.at(0)->findChild<QLabel *>("where")->text(), QString("Los Angeles Tower · 8\u00A0min"));
    QCOMPARE(cards.at(1)->stars()->count(), 2);
    QCOMPARE(cards.at(2)->stars()->count(), 0);
    // m3 has no stars but two attempts, so its stars are fully opaque; m5 has no record yet and is
    // drawn at half strength.
    QCOMPARE(cards.at(2)->stars()->opacity(), 1.0);
    QCOMPARE(cards.at(4)->stars()->opacity(), 0.5);
    // The card shows no summary of its own.
    for (QLabel *l : cards.at(0)->findChildren<QLabel *>())
        QVERIFY(l->text() != "Work the final.");
    // A record that changes later updates the stars and the total.
    s.records.set("m5", 1, 1);
    QCOMPARE(s.label("starTotal")->text(), QString("6 / 24"));
    QCOMPARE(cards.at(4)->stars()->opacity(), 1.0);
}

// Each row that expects disabled cards differs from a playable row in one condition: the phase,
// the endpoint or the starting flag.
void TestTrainingSection::playable_data()
{
    QTest::addColumn<int>("phase"); // Phase::Kind
    QTest::addColumn<int>("endpoint");
    QTest::addColumn<bool>("starting");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("live in the app") << int(Phase::Kind::live) << int(EngineEndpoint::onDevice) << false << true;
    QTest::newRow("live on this computer") << int(Phase::Kind::live) << int(EngineEndpoint::thisMac) << false << true;
    QTest::newRow("warming") << int(Phase::Kind::warming) << int(EngineEndpoint::onDevice) << false << false;
    QTest::newRow("connecting") << int(Phase::Kind::connecting) << int(EngineEndpoint::onDevice) << false << false;
    QTest::newRow("failed") << int(Phase::Kind::failed) << int(EngineEndpoint::thisMac) << false << false;
    QTest::newRow("online, live") << int(Phase::Kind::live) << int(EngineEndpoint::online) << false << false;
    QTest::newRow("a mission starting") << int(Phase::Kind::live) << int(EngineEndpoint::onDevice) << true << false;
}

void TestTrainingSection::playable()
{
    QFETCH(int, phase);
    QFETCH(int, endpoint);
    QFETCH(bool, starting);
    QFETCH(bool, enabled);
    Section s;
    s.rig.missions().setCatalog(catalogOf(2, QStringLiteral("Line up <b>and</b> wait")));
    Phase p;
    p.kind = Phase::Kind(phase);
    // The cards already exist here, so the test covers them following a change and not just their
    // first state.
    s.rig.session->setPhase(p);
    s.rig.session->setEndpoint(EngineEndpoint::Value(endpoint));
    s.rig.missions().setStarting(starting);
    for (MissionCard *card : s.view->cards()) {
        QCOMPARE(card->isEnabled(), enabled);
        QCOMPARE(card->drawnOpacity(), enabled ? 1.0 : 0.55);
        // Engine text never reads as markup in a tooltip.
        QCOMPARE(card->toolTip(), enabled ? Theme::plainToolTip("Line up <b>and</b> wait")
                                          : QString("Ready once the sky has filled"));
    }
    if (starting) {
        s.rig.missions().setStarting(false);
        QVERIFY(s.view->cards().first()->isEnabled());
    }
}

void TestTrainingSection::pressStarts()
{
    Section s;
    s.rig.missions().setCatalog(catalogOf(3));
    MissionCard *card = s.view->cards().at(1);
    QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
    // The card at index 1 shows the number 12, but the command carries the mission's id.
    QCOMPARE(s.rig.sent, QStringList{"start:m2"});
    // Starting: every card waits.
    QVERIFY(!s.view->cards().at(0)->isEnabled());
    QTest::mouseClick(s.view->cards().at(0), Qt::LeftButton);
    QCOMPARE(s.rig.sent, QStringList{"start:m2"});
}

void TestTrainingSection::columnsFitTheWidth()
{
    Section s;
    s.rig.missions().setCatalog(catalogOf(5));
    const auto columns = [&] {
        // Cards in one column share an x, so the distinct values count the columns: five cards in
        // three columns give three.
        QSet<int> xs;
        for (MissionCard *c : s.view->cards())
            xs.insert(c->geometry().x());
        return xs.size();
    };
    // 924 and 923 straddle the step from three columns to two. Three cards of at least 300 take
    // 900, which leaves 24 for the space between them.
    for (auto [width, expected] : {std::pair{1036, 3}, {924, 3}, {923, 2}, {400, 1}}) {
        s.view->resize(width, 900);
        QApplication::processEvents();
        QCOMPARE(columns(), expected);
        const QList<MissionCard *> &cards = s.view->cards();
        QVERIFY(cards.first()->width() >= 300);
        // Five cards leave the last row short at three and at two columns; the last card must keep
        // the column width and not stretch.
        QCOMPARE(cards.first()->width(), cards.last()->width());
        QVERIFY(cards.first()->height() >= 96);
    }
}

void TestTrainingSection::pageFillsTheLobbyPane()
{
    // The lobby places a section at its ideal size, top and leading.
    Section s;
    s.rig.missions().setCatalog(catalogOf(4));
    // The section keeps 32 px free on either side and stops growing at 1100: 1300 - 64 = 1236 is
    // cut to 1100, while 900 - 64 = 836 is used whole.
    for (auto [paneWidth, sectionWidth] : {std::pair{1300, 1100}, {900, 900 - 64}}) {
        QWidget pane;
        auto *column = new QVBoxLayout(&pane);
        column->setContentsMargins(0, 0, 0, 0);
        QWidget *page = TrainingSection::page(*s.rig.session);
        // A layout gives an aligned item its preferred size instead of the full cell, so a page
        // that relied on being stretched would come out smaller than the pane.
        column->addWidget(page, 1, Qt::AlignTop | Qt::AlignLeft);
        pane.resize(paneWidth, 800);
        pane.show();
        QApplication::processEvents();
        QCOMPARE(page->size(), QSize(paneWidth, 800));
        auto *section = page->findChild<TrainingSection *>();
        QCOMPARE(section->x(), 32);
        QCOMPARE(section->y(), 32);
        QCOMPARE(section->width(), sectionWidth);
    }
}

QTEST_MAIN(TestTrainingSection)
#include "tst_trainingsection.moc"
