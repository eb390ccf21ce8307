// The relief briefing panel against a real session and a scripted core: its texts, what it
// shows of an answer (and of none), the markup kept to bold over escaped text, the refresh
// loop that never overlaps and restarts for another position, and the claim it sends.
#include "engine/SeatFixture.h"
#include "common/TestPaths.h"
#include "panels/ReliefPanel.h"
#include "theme/ElidedLabel.h"
#include "theme/Theme.h"

#include "common/Pictures.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QString answer(const QString &items = u"[]"_s, const QString &inbound = u"[]"_s, const QString &cleared = u"[]"_s)
{
    return uR"({"arriving":2,"departing":1,"passing":3,"onFrequency":6,"inbound":%1,)"
           uR"("runways":[{"field":"KLAX","runways":["24R","25L"]},{"field":"KSMO","runways":[]}],"items":%2,"cleared":%3})"_s
        .arg(inbound, items, cleared);
}

QString items(int n, const QString &text = u"<b>AAL1</b> needs a turn"_s)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << uR"({"cls":"warn","text":"%1 %2"})"_s.arg(text).arg(i);
    return u"["_s + out.join(u',') + u"]"_s;
}

QStringList visibleTexts(const QWidget &panel, const QString &name)
{
    QStringList out;
    for (QLabel *l : panel.findChildren<QLabel *>(name)) {
        if (l->isVisibleTo(&panel))
            out << l->text();
    }
    return out;
}

struct Fixture
{
    SessionEnv env;
    std::unique_ptr<EngineSession> session = env.makeSession();
    std::unique_ptr<ReliefPanel> panel;

    explicit Fixture(const QString &seatId = u"ME"_s)
    {
        session->setEndpoint(EngineEndpoint::onDevice);
        seat::take(*session, seatId);
        session->setWorldTimeSec(1000);
        session->setReliefUntilSec(1090);
    }
    ReliefPanel &open()
    {
        panel = std::make_unique<ReliefPanel>(*session);
        panel->setRefreshPause(std::chrono::milliseconds(20));
        panel->resize(420, 900);
        panel->show();
        return *panel;
    }
};

} // namespace

class TestReliefPanel : public QObject
{
    Q_OBJECT
private slots:
    // What fits the panel depends on the app's own faces.
    void initTestCase() { QVERIFY(Theme::registerFonts((qfBinDir() + QStringLiteral("/fonts"))) > 0); }

    void countdownText_data()
    {
        QTest::addColumn<double>("left");
        QTest::addColumn<QString>("text");
        QTest::newRow("90") << 90.0 << u"1:30"_s;
        QTest::newRow("0.2") << 0.2 << u"0:01"_s;
        QTest::newRow("3599.5") << 3599.5 << u"60:00"_s;
        QTest::newRow("none left") << 0.0 << u"0:00"_s;
        QTest::newRow("huge") << 1e300 << u"5999:59"_s;
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << u"5999:59"_s;
        QTest::newRow("no number") << std::numeric_limits<double>::quiet_NaN() << u"0:00"_s;
    }
    void countdownText()
    {
        QFETCH(double, left);
        QFETCH(QString, text);
        QCOMPARE(ReliefPanel::countdownText(left), text);
    }

    // The countdown is wall-clock time: at twice the speed 60 world seconds read 0:30; a
    // relief that ends absurdly far ahead still reads as a bounded clock.
    void countdownOnThePanel()
    {
        Fixture f;
        f.session->setSimSpeedField(2);
        f.session->setReliefUntilSec(1060);
        ReliefPanel &p = f.open();
        QTRY_COMPARE(visibleTexts(p, u"reliefCountdown"_s), QStringList{u"0:30"_s});
        f.session->setReliefUntilSec(1e308);
        QTRY_COMPARE(visibleTexts(p, u"reliefCountdown"_s), QStringList{u"5999:59"_s});
    }

    void relievedName_data()
    {
        QTest::addColumn<QStringList>("workedBy"); // of ME, then ME2
        QTest::addColumn<QString>("name");
        QTest::newRow("computer then stand-in") << QStringList{u"computer"_s, u"stand-in"_s} << u"Kestrel's stand-in"_s;
        QTest::newRow("stand-in then kestrel") << QStringList{u"stand-in"_s, u"kestrel"_s} << u"Kestrel's stand-in"_s;
        QTest::newRow("kestrel") << QStringList{u"kestrel"_s, u"human"_s} << u"Kestrel"_s;
        QTest::newRow("human") << QStringList{u"human"_s, u"computer"_s} << u"the computer"_s;
    }
    void relievedName()
    {
        QFETCH(QStringList, workedBy);
        QFETCH(QString, name);
        Fixture f;
        QList<SectorInfo> sectors = f.session->sectors();
        sectors[0].workedBy = workedBy.at(0);
        sectors.append(seat::sector(u"ME2"_s, u"arrival"_s, u"Coast North"_s));
        sectors.last().workedBy = workedBy.at(1);
        f.session->setSectors(sectors);
        f.session->setMySectorIds({u"GONE"_s, u"ME"_s, u"ME2"_s}); // a sector not listed is skipped
        QCOMPARE(ReliefPanel::relievedName(*f.session), name);
    }

    void callsignList_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << 0 << QString();
        QTest::newRow("six") << 6 << u"**C0**, **C1**, **C2**, **C3**, **C4**, **C5**"_s;
        QTest::newRow("seven") << 7 << u"**C0**, **C1**, **C2**, **C3**, **C4**, **C5** and 1 more"_s;
        QTest::newRow("five hundred") << 500 << u"**C0**, **C1**, **C2**, **C3**, **C4**, **C5** and 494 more"_s;
    }
    void callsignList()
    {
        QFETCH(int, n);
        QFETCH(QString, text);
        QStringList callsigns;
        for (int i = 0; i < n; ++i)
            callsigns << u"C%1"_s.arg(i);
        QCOMPARE(ReliefPanel::callsignList(callsigns), text);
    }

    void markup_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("marked");
        QTest::newRow("bold runway and ampersand") << u"Use <b>24R</b> &amp; <b>25L</b>"_s << u"Use **24R** & **25L**"_s;
        QTest::newRow("decoded once") << u"&amp;lt;"_s << u"&lt;"_s;
        QTest::newRow("references") << u"&lt;a&gt; &quot;q&quot;"_s << u"<a> \"q\""_s;
    }
    void markup()
    {
        QFETCH(QString, text);
        QFETCH(QString, marked);
        QCOMPARE(ReliefPanel::markup(text), marked);
    }

    // What an item shows: bold only from the markup, every other character as itself; no link.
    void itemsShowTheirCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("html");
        QTest::newRow("bold") << u"<b>24R</b> &amp; more"_s << u"<b>24R</b> &amp; more"_s;
        QTest::newRow("entity shown as written") << u"&amp;lt;"_s << u"&amp;lt;"_s;
        QTest::newRow("link syntax") << u"[x](http://example.com)"_s << u"[x](http://example.com)"_s;
        QTest::newRow("script") << u"<script>alert(1)</script>"_s << u"&lt;script&gt;alert(1)&lt;/script&gt;"_s;
        QTest::newRow("markdown stars stay bold only") << u"**a** _b_"_s << u"<b>a</b> _b_"_s;
    }
    void itemsShowTheirCharacters()
    {
        QFETCH(QString, text);
        QFETCH(QString, html);
        Fixture f;
        QJsonObject item{{u"cls"_s, u"bad"_s}, {u"text"_s, text}};
        f.env.core.answer(CoreCall::relief, answer(u"["_s + QString::fromUtf8(QJsonDocument(item).toJson(QJsonDocument::Compact)) + u"]"_s));
        ReliefPanel &p = f.open();
        QTRY_COMPARE(visibleTexts(p, u"reliefItemText"_s), QStringList{html});
        for (QLabel *l : p.findChildren<QLabel *>(u"reliefItemText"_s)) {
            QVERIFY(!l->openExternalLinks());
            QCOMPARE(l->textInteractionFlags(), Qt::NoTextInteraction);
        }
    }

    void takeOverParagraph_data()
    {
        QTest::addColumn<QString>("seat");
        QTest::addColumn<int>("onFrequency");
        QTest::addColumn<QString>("expected");
        const QString tail = u" already on frequency and hands them on as they leave. You work everything that checks in after — "
                             u"or click one and <b>Take this one</b> to have it sooner."_s;
        QTest::newRow("none") << u"ME"_s << 0 << u"When you take it, the computer finishes the 0 aircraft"_s + tail;
        QTest::newRow("one") << u"ME"_s << 1 << u"When you take it, the computer finishes the aircraft"_s + tail;
        QTest::newRow("three") << u"ME"_s << 3 << u"When you take it, the computer finishes the 3 aircraft"_s + tail;
        QTest::newRow("tower") << u"TWR"_s << 3 << QString();
        QTest::newRow("ground") << u"GND"_s << 3 << QString();
    }
    void takeOverParagraph()
    {
        QFETCH(QString, seat);
        QFETCH(int, onFrequency);
        QFETCH(QString, expected);
        Fixture f(seat);
        QString a = answer();
        a.replace(u"\"onFrequency\":6"_s, u"\"onFrequency\":%1"_s.arg(onFrequency));
        f.env.core.answer(CoreCall::relief, a);
        ReliefPanel &p = f.open();
        QTRY_VERIFY(p.relief());
        QCOMPARE(visibleTexts(p, u"reliefTakeOver"_s), expected.isEmpty() ? QStringList{} : QStringList{expected});
        QCOMPARE(visibleTexts(p, u"reliefSentence"_s),
                 QStringList{u"The computer is still working the position while you watch. Here's where things stand."_s});
    }

    // Long lists are cut: ten item rows, six callsigns; an empty list says nothing presses.
    void listsAreBounded()
    {
        Fixture f;
        QStringList many;
        for (int i = 0; i < 500; ++i)
            many << u"\"C%1\""_s.arg(i);
        f.env.core.answer(CoreCall::relief, answer(items(12), u"["_s + many.join(u',') + u"]"_s, u"[\"UAL2\"]"_s));
        ReliefPanel &p = f.open();
        QTRY_VERIFY(p.relief());
        QTRY_COMPARE(visibleTexts(p, u"reliefItemText"_s).size(), 10);
        QCOMPARE(visibleTexts(p, u"reliefComing"_s),
                 QStringList{u"<b>C0</b>, <b>C1</b>, <b>C2</b>, <b>C3</b>, <b>C4</b>, <b>C5</b> and 494 more."_s});
        QCOMPARE(visibleTexts(p, u"reliefCleared"_s), QStringList{u"Cleared for the approach: <b>UAL2</b>. Hand them to Tower."_s});
        QVERIFY(visibleTexts(p, u"reliefCountNumber"_s).contains(u"500"_s));
    }

    // The cleared arrivals: a radar seat hands them to the tower, the tower clears them to land.
    void clearedArrivalsBySeat_data()
    {
        QTest::addColumn<QString>("seat");
        QTest::addColumn<QString>("expected");
        QTest::newRow("radar") << u"ME"_s << u"Cleared for the approach: <b>UAL2</b>. Hand them to Tower."_s;
        QTest::newRow("tower") << u"TWR"_s << u"Cleared for the approach: <b>UAL2</b>. Clear them to land."_s;
    }
    void clearedArrivalsBySeat()
    {
        QFETCH(QString, seat);
        QFETCH(QString, expected);
        Fixture f(seat);
        f.env.core.answer(CoreCall::relief, answer(u"[]"_s, u"[]"_s, u"[\"UAL2\"]"_s));
        ReliefPanel &p = f.open();
        QTRY_VERIFY(p.relief());
        QTRY_COMPARE(visibleTexts(p, u"reliefCleared"_s), QStringList{expected});
    }

    // A failed answer after a good one takes the details away; header, countdown and the
    // sentence stay; the next good answer brings them back.
    void failedRefreshAfterAGoodOne()
    {
        Fixture f;
        f.env.core.answer(CoreCall::relief, answer());
        ReliefPanel &p = f.open();
        QTRY_VERIFY(p.relief());
        QVERIFY(p.findChild<QWidget *>(u"reliefDetails"_s)->isVisibleTo(&p));
        QVERIFY(visibleTexts(p, u"reliefTakeOver"_s).size() == 1);
        f.env.core.answer(CoreCall::relief, uR"({"arriving":2})"_s);
        QTRY_VERIFY(!p.relief());
        QVERIFY(!p.findChild<QWidget *>(u"reliefDetails"_s)->isVisibleTo(&p));
        QVERIFY(visibleTexts(p, u"reliefTakeOver"_s).isEmpty());
        QCOMPARE(visibleTexts(p, u"reliefFreq"_s), QStringList{u"124.500"_s});
        QCOMPARE(visibleTexts(p, u"reliefCountdown"_s), QStringList{u"1:30"_s});
        QCOMPARE(visibleTexts(p, u"reliefSentence"_s).size(), 1);
        f.env.core.answer(CoreCall::relief, answer());
        QTRY_VERIFY(p.relief());
    }

    // One question at a time: while an answer is held nothing more is asked, however long;
    // another position asks again for itself, and a closed panel asks nothing more.
    void refreshLoop()
    {
        Fixture f;
        f.env.core.neverAnswer(CoreCall::relief);
        ReliefPanel &p = f.open();
        QTest::qWait(100);
        QCOMPARE(f.env.core.count(CoreCall::relief), 1);
        QVERIFY(p.asking());

        f.env.core.release(CoreCall::relief, answer());
        f.env.core.neverAnswer(CoreCall::relief); // the next question waits
        QTRY_COMPARE(f.env.core.count(CoreCall::relief), 2); // after the pause
        QVERIFY(p.relief());
        QTest::qWait(60);
        QCOMPARE(f.env.core.count(CoreCall::relief), 2);

        // The position changes while a question is out: its answer is not shown, and the
        // next question (for the new position) follows it at once.
        f.session->setMySectorIds({u"NB"_s});
        QCOMPARE(f.env.core.count(CoreCall::relief), 2);
        f.env.core.answer(CoreCall::relief, answer(items(1)));
        f.env.core.release(CoreCall::relief, answer(items(3)));
        QTRY_COMPARE(f.env.core.count(CoreCall::relief), 3);
        const QJsonObject asked = jsonObject(FakeCoreRuntime::text(f.env.core.argsOf(CoreCall::relief).last(), 0));
        QCOMPARE(asked.value(u"fields"_s).toArray(), QJsonArray{u"KSAN"_s});
        QTRY_COMPARE(p.relief() ? p.relief()->items.size() : -1, 1);

        f.panel.reset();
        const int before = f.env.core.count(CoreCall::relief);
        QTest::qWait(80);
        QCOMPARE(f.env.core.count(CoreCall::relief), before);
    }

    void haveThePosition()
    {
        Fixture f;
        ReliefPanel &p = f.open();
        auto *button = p.findChild<QPushButton *>(u"reliefHaveIt"_s);
        button->click();
        button->click();
        settle();
        QStringList claims;
        for (const QJsonObject &m : sentLocal(f.env.core)) {
            if (m.contains(u"claim"_s))
                claims << m.value(u"claim"_s).toObject().value(u"sectorId"_s).toString();
        }
        QCOMPARE(claims, (QStringList{u"P_ME"_s, u"P_ME"_s}));

        f.session->setMySectorIds({});
        f.env.core.clearCalls();
        button->click();
        settle();
        QCOMPARE(sentLocal(f.env.core).size(), 0);
    }

    // At the widths the scope gives it the briefing fits the panel, never running past its right
    // edge. Each count caption is one line in an equal share of the row: "passing through" is
    // drawn whole, smaller if it must be but never below 0.7 of its size; only a far narrower
    // panel cuts it, with an ellipsis.
    void fitsThePanelWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("scopeWidth");
        QTest::newRow("scope panel") << 360 << true;
        QTest::newRow("narrow window's panel") << 330 << true;
        QTest::newRow("far too narrow") << 240 << false;
    }
    void fitsThePanelWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, scopeWidth);
        Fixture f;
        f.env.core.answer(CoreCall::relief, answer());
        ReliefPanel &p = f.open();
        p.resize(width, 900);
        QTRY_VERIFY(p.relief());
        // The panel rebuilds its details on each answer: the captions on show now, read at once.
        const auto captionsShown = [&p] {
            QList<ElidedLabel *> out;
            for (ElidedLabel *caption : p.findChildren<ElidedLabel *>(u"reliefCountCaption"_s)) {
                if (caption->isVisibleTo(&p))
                    out << caption;
            }
            return out;
        };
        QTRY_COMPARE(captionsShown().size(), 4);
        settle();
        auto *scroll = p.findChild<QScrollArea *>();
        if (scopeWidth)
            QVERIFY(scroll->widget()->width() <= scroll->viewport()->width());

        const auto size = [](const QFont &font) { return font.pointSizeF() > 0 ? font.pointSizeF() : double(font.pixelSize()); };
        const QList<ElidedLabel *> captions = captionsShown();
        QCOMPARE(captions.size(), 4);
        QStringList shown;
        for (ElidedLabel *caption : captions) {
            QVERIFY(size(caption->shownFont()) >= 0.7 * size(caption->font()) - 0.01);
            shown << caption->shownText();
        }
        if (scopeWidth) {
            QCOMPARE(shown, (QStringList{u"arriving"_s, u"departing"_s, u"passing through"_s, u"inbound"_s}));
            // A caption that fits keeps its size.
            QCOMPARE(captions.at(0)->shownFont(), captions.at(0)->font());
        } else {
            QVERIFY2(shown.at(2).endsWith(QChar(0x2026)), qPrintable(shown.at(2)));
            QCOMPARE(size(captions.at(2)->shownFont()), 0.7 * size(captions.at(2)->font()));
        }
    }

public:
    // The relief briefing with its attention items, at its own width and at the scope's panel width.
    bool savePictures(const QString &dir)
    {
        Theme::registerFonts((qfBinDir() + QStringLiteral("/fonts")));
        Fixture f;
        QList<SectorInfo> sectors = f.session->sectors();
        sectors[0].workedBy = u"kestrel"_s;
        f.session->setSectors(sectors);
        f.env.core.answer(CoreCall::relief,
                          answer(uR"([{"cls":"bad","text":"<b>AAL1</b> and <b>UAL2</b> are in conflict"},)"
                                 uR"({"cls":"warn","text":"<b>SWA3</b> is due for a hand-off to Coast &amp; North"},)"
                                 uR"({"cls":"","text":"Release requested for <b>DAL4</b>"}])"_s,
                                 uR"(["JBU5","ASA6","SKW7","FFT8","NKS9","AAY10","HAL11"])"_s, uR"(["UAL2"])"_s));
        ReliefPanel &p = f.open();
        if (!QTest::qWaitFor([&] { return p.relief().has_value(); }, 10000))
            return false;
        QTest::qWait(50);
        bool saved = Pictures::save(p, dir, u"relief-panel.png"_s);
        p.resize(360, 900);
        QTest::qWait(50);
        saved &= Pictures::save(p, dir, u"relief-panel-360.png"_s);
        return saved;
    }
};

QF_TEST_MAIN_WITH_PICTURES(TestReliefPanel)
#include "tst_reliefpanel.moc"
