// The radio log: which transmissions it lists, whose lines read "YOU", the captions of the
// others, and the VHF switch that turns the spoken voices on and off.
#include "PanelFixture.h"

#include "engine/SessionMessageKit.h"
#include "panels/RadioLog.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// Gives each transmission a fresh id and the fixed frequency 124.500, which the caption checks
// below rely on. Without a text it falls back to callsign and time, so AAL3 at second 3 reads
// "AAL3 at 3".
Transmission line(double at, const QString &speaker, const QString &sector, const QString &callsign, const QString &text = {})
{
    Transmission t;
    t.id = QUuid::createUuid();
    t.worldTimeSec = at;
    t.speaker = speaker;
    t.sectorId = sector;
    t.freq = QStringLiteral("124.500");
    t.callsign = callsign;
    t.text = text.isEmpty() ? callsign + QStringLiteral(" at ") + QString::number(at) : text;
    return t;
}

// Runs oldest first and uses the same number for the second and the callsign, so a test can tell
// from a callsign which lines were dropped. Zero gives an empty list.
QList<Transmission> lines(int n)
{
    QList<Transmission> out;
    for (int i = 0; i < n; ++i)
        out.append(line(i, QStringLiteral("pilot"), QStringLiteral("NB"), QStringLiteral("AAL%1").arg(i)));
    return out;
}

} // namespace

class TestRadioLog : public QObject
{
    Q_OBJECT
private slots:
    void entriesWithoutPosition_data();
    void entriesWithoutPosition();
    void heldPositionShowsItsOwnRadio();
    void speakerLabel_data();
    void speakerLabel();
    void switchStoresAndFlushes();
    void panelRowsAndPicture();
};

void TestRadioLog::entriesWithoutPosition_data()
{
    QTest::addColumn<int>("received");
    QTest::addColumn<int>("shown");
    QTest::addColumn<QString>("oldest");
    QTest::newRow("12") << 12 << 12 << "AAL0";
    // One line over the limit of 30: AAL0 falls out and AAL1 becomes the oldest shown.
    QTest::newRow("31") << 31 << 30 << "AAL1";
    QTest::newRow("none") << 0 << 0 << "";
}

void TestRadioLog::entriesWithoutPosition()
{
    QFETCH(int, received);
    QFETCH(int, shown);
    QFETCH(QString, oldest);
    PanelFixture f{QString()};
    f.session->setRadio(lines(received));
    const QList<Transmission> list = RadioLog::entries(*f.session);
    QCOMPARE(list.size(), shown);
    // The row with no lines skips this, because first() and last() must not be called on an empty
    // list.
    if (shown > 0) {
        QCOMPARE(list.first().callsign, oldest);
        QCOMPARE(list.last().callsign, QStringLiteral("AAL%1").arg(received - 1));
    }
    RadioLog log(*f.session);
    QCOMPARE(log.rows().size(), shown);
    QCOMPARE(log.findChild<QLabel *>(QStringLiteral("radioFrequency"))->text(), QString());
}

void TestRadioLog::heldPositionShowsItsOwnRadio()
{
    PanelFixture f;
    // The two lists differ in length, 40 against 45, so 45 entries can only come from the
    // position's own radio. They also show that the limit of 30 does not apply there.
    f.session->setRadio(lines(40));
    QList<Transmission> mine = lines(45);
    for (Transmission &t : mine)
        t.sectorId = QStringLiteral("ME");
    f.session->setMyRadio(mine);
    QCOMPARE(RadioLog::entries(*f.session).size(), 45);
    RadioLog log(*f.session);
    QCOMPARE(log.rows().size(), 45);
    QCOMPARE(log.findChild<QLabel *>(QStringLiteral("radioFrequency"))->text(), QStringLiteral("124.500"));
    // Giving the position back shows the session's newest 30 again.
    f.session->setMySectorIds({});
    f.session->setMyRadio({});
    // The log built before the change must follow it at once, since the test does not turn the
    // event loop between the setters and this check.
    QCOMPARE(log.rows().size(), 30);
}

void TestRadioLog::speakerLabel_data()
{
    QTest::addColumn<QString>("speaker");
    QTest::addColumn<QString>("sector");
    QTest::addColumn<double>("at");
    QTest::addColumn<bool>("own");
    QTest::addColumn<QString>("label");
    // The position is the player's from second 100.
    QTest::newRow("controller after the relief") << "controller" << "ME" << 100.0 << true << "YOU";
    // Half a second too early for the player, while the row above at exactly 100 counts, so the
    // start time is inclusive.
    QTest::newRow("controller during the relief") << "controller" << "ME" << 99.5 << false << "124.500 · AAL1";
    QTest::newRow("controller elsewhere") << "controller" << "NB" << 150.0 << false << "124.500 · AAL1";
    // A pilot's caption is the callsign alone; the other speakers, unless the line is the player's
    // own, get the frequency in front of it.
    QTest::newRow("pilot on the held sector") << "pilot" << "ME" << 150.0 << false << "AAL1";
    QTest::newRow("another speaker") << "atis" << "ME" << 150.0 << false << "124.500 · AAL1";
}

void TestRadioLog::speakerLabel()
{
    QFETCH(QString, speaker);
    QFETCH(QString, sector);
    QFETCH(double, at);
    QFETCH(bool, own);
    QFETCH(QString, label);
    PanelFixture f;
    f.session->setMineSinceSec(100);
    const Transmission t = line(at, speaker, sector, QStringLiteral("AAL1"));
    QCOMPARE(RadioLog::isOwnLine(t, *f.session), own);
    QCOMPARE(RadioLog::speakerLabel(t, own), label);
    // With no start time no line is the player's, so even the row that counted as own above must
    // now fail.
    f.session->setMineSinceSec(std::nullopt);
    QVERIFY(!RadioLog::isOwnLine(t, *f.session));
}

void TestRadioLog::switchStoresAndFlushes()
{
    SessionEnv env;
    SessionParts parts = env.parts();
    RecordingVoice *voice = nullptr;
    // The factory runs while the session is being constructed and leaves the test a pointer to the
    // voice; the check after construction fails if it was not called.
    parts.radioVoice = [&voice](CoreRuntime &core) { return voice = new RecordingVoice(core); };
    EngineSession session(env.core, std::move(parts));
    QVERIFY(voice);
    RadioLog log(session);
    QPushButton *vhf = log.voiceSwitch();
    QCOMPARE(vhf->text(), QStringLiteral("VHF On"));
    vhf->click();
    QVERIFY(!voice->enabled());
    QCOMPARE(voice->flushes, 1);
    QCOMPARE(env.store.value(QStringLiteral("radioVoice")), QVariant(false));
    QCOMPARE(vhf->text(), QStringLiteral("VHF Off"));
    vhf->click();
    QVERIFY(voice->enabled());
    // Switching on must not flush, so the count stays at the 1 from switching off.
    QCOMPARE(voice->flushes, 1);
    QCOMPARE(env.store.value(QStringLiteral("radioVoice")), QVariant(true));
    QCOMPARE(vhf->text(), QStringLiteral("VHF On"));
}

void TestRadioLog::panelRowsAndPicture()
{
    PanelFixture f;
    // Second 100 splits the two controller lines: the one at 90 keeps its frequency caption, the
    // one at 121 reads YOU.
    f.session->setMineSinceSec(100);
    f.session->setMyRadio({line(90, "controller", "ME", "SWA12", "SWA12, descend and maintain 8,000, relieving controller."),
                           line(120, "pilot", "ME", "AAL1960", "Approach, American 1960 with you at one one thousand."),
                           line(121, "controller", "ME", "AAL1960",
                                "American 1960, SoCal Approach, radar contact, descend and maintain 8,000, expect the ILS "
                                "runway 25 left."),
                           line(130, "pilot", "ME", "AAL1960", "<b>Down</b> to 8,000, American 1960.")});
    RadioLog log(*f.session);
    QVERIFY(grabTo(log, QStringLiteral("radio-log"), QSize(360, 520)));
    QStringList speakers;
    for (QWidget *row : log.rows())
        speakers.append(row->findChild<QLabel *>(QStringLiteral("radioSpeaker"))->text());
    QCOMPARE(speakers, (QStringList{"124.500 · SWA12", "AAL1960", "YOU", "AAL1960"}));
    // Engine text is shown as it stands, never as markup.
    QCOMPARE(log.rows().last()->findChild<QLabel *>(QStringLiteral("radioText"))->textFormat(), Qt::PlainText);
    // A new line scrolls the transcript to its end.
    f.session->setMyRadio(f.session->myRadio() + lines(12));
    // The scroll range grows only once the layout has been processed, hence the retrying checks. A
    // range above zero must come first: with nothing to scroll, value and maximum would both be 0
    // and the next comparison would prove nothing.
    QTRY_VERIFY(log.transcript()->verticalScrollBar()->maximum() > 0);
    QTRY_COMPARE(log.transcript()->verticalScrollBar()->value(), log.transcript()->verticalScrollBar()->maximum());
}

QTEST_MAIN(TestRadioLog)
#include "tst_radiolog.moc"
