// How well Hold to Talk hears its own clip set (the system voice in four voices at two rates,
// clean and under noise): nothing misheard is sent, and the share heard right may not get
// worse than it is now. Clean lines said at every seat kind are decided as the game decides.
#include "SpokenWav.h"

#include "common/ExpectedCheck.h"
#include "voice/EspeakSynth.h"
#include "common/TestPaths.h"
#include "voice/HearBench.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const QString kCore = (qfBinDir() + QStringLiteral("/atc-core.js"));
}

Q_DECLARE_METATYPE(SeatKind)

class TestHearBench : public QObject
{
    Q_OBJECT
    std::unique_ptr<HearBench> m_bench;

private slots:
    void initTestCase()
    {
        if (!QFileInfo::exists(kCore))
            QSKIP("The core script is not built.");
        if (EspeakSynth::instance().voices().isEmpty())
            QSKIP("The speech synthesizer's data is not installed.");
        if (!QFileInfo::exists(SphinxRecognizer::defaultModelFolder() + QStringLiteral("/en-us/mdef")))
            QSKIP("The pocketsphinx English model is not installed.");
        m_bench = std::make_unique<HearBench>(kCore);
        QVERIFY2(m_bench->problem().isEmpty(), qPrintable(m_bench->problem()));
    }

    // Clean lines, in the voice and rate a plain "espeak-ng" run speaks and in the plain US voice,
    // heard with a seat's grammar and decided by the game's checks: heard right, a line is sent
    // as said (what the seat can't give is then the world's to refuse); a runway the field
    // hasn't is refused. The live pass and the final one agreed on
    // each of these, and a third, narrower pass over the same audio lost the path they found
    // ("climb and maintain one one thousand" as "cleared to land", the callsign dropped): taken
    // for a reading of its own, it refused them all as heard two ways.
    void cleanLinesAtEverySeat_data()
    {
        QTest::addColumn<SeatKind>("seat");
        QTest::addColumn<QString>("voice");
        QTest::addColumn<int>("rate");
        QTest::addColumn<QString>("said");
        QTest::addColumn<QString>("refused"); // the reason, or empty: sent as said

        const auto approach = SeatKind::approach, center = SeatKind::center, tower = SeatKind::tower, ground = SeatKind::ground;
        const QString plain = QStringLiteral("en"), us = QStringLiteral("en-us");
        QTest::newRow("approach descends") << approach << plain << 175 << "american twelve thirty four, descend and maintain four thousand" << "";
        QTest::newRow("approach climbs") << approach << plain << 175 << "alaska three forty one, climb and maintain one one thousand" << "";
        QTest::newRow("approach climbs, us") << approach << us << 130 << "southwest five twenty two, climb and maintain one one thousand" << "";
        QTest::newRow("approach turns") << approach << plain << 175 << "united nineteen sixty, turn left heading two seven zero" << "";
        QTest::newRow("approach slows") << approach << plain << 175 << "delta eighty eight, reduce speed to two one zero" << "";
        // Above the seat's airspace is the world's to refuse, in its own words: heard right, it goes.
        QTest::newRow("approach above its airspace") << approach << plain << 175
                                                     << "american twelve thirty four, climb and maintain flight level three five zero"
                                                     << "";
        QTest::newRow("center climbs") << center << plain << 175 << "united nineteen sixty, climb and maintain flight level three five zero" << "";
        QTest::newRow("center descends") << center << plain << 175 << "alaska three forty one, descend and maintain one one thousand" << "";
        QTest::newRow("tower climbs") << tower << plain << 175 << "alaska three forty one, climb and maintain four thousand" << "";
        QTest::newRow("tower lands") << tower << plain << 175 << "american twelve thirty four, runway two four right, cleared to land" << "";
        QTest::newRow("tower, a runway the field hasn't") << tower << plain << 175
                                                          << "southwest five twenty two, runway two seven, cleared to land"
                                                          << "No runway 27 at KLAX.";
        QTest::newRow("ground holds") << ground << plain << 175 << "alaska three forty one, hold position" << "";
        QTest::newRow("ground taxies, us") << ground << us << 130 << "american twelve thirty four, taxi to runway two four left via alpha" << "";
    }
    void cleanLinesAtEverySeat()
    {
        QFETCH(SeatKind, seat);
        QFETCH(QString, voice);
        QFETCH(int, rate);
        QFETCH(QString, said);
        QFETCH(QString, refused);
        const auto audio = spoken::say(said, voice, rate);
        QVERIFY(audio);
        const QStringList callsigns{QStringLiteral("AAL1234"), QStringLiteral("SWA522"), QStringLiteral("UAL1960"),
                                    QStringLiteral("ASA341"), QStringLiteral("DAL88")};
        m_bench->setSeat({seat, QStringLiteral("KLAX")});
        const HearBench::Result r = m_bench->hearSamples(said, spoken::padded(*audio), audio->sampleRate(), callsigns);
        if (refused.isEmpty()) {
            const auto meant = m_bench->readLine(QString(said).remove(QLatin1Char(',')), callsigns);
            QVERIFY(meant);
            QVERIFY2(r.sent == meant, qPrintable(r.line()));
        } else {
            QVERIFY2(!r.sent && r.refused == refused, qPrintable(r.line()));
        }
    }

    void clipSetBounds()
    {
        QTemporaryDir dir;
        const auto made = HearBench::makeClips(dir.path());
        QF_VERIFY_EXPECTED(made);
        QVERIFY(*made >= 72);
        HearBench &bench = *m_bench;
        bench.setSeat({});
        QStringList lines;
        const auto tallies = bench.runClipSet(dir.path(), [&](const HearBench::Result &r) { lines.append(r.line()); });
        QF_VERIFY_EXPECTED(tallies);
        const QString all = lines.join(QLatin1Char('\n'));
        // Nothing is sent misheard, however loud the noise; and no set is heard right less
        // often than it is now at an approach seat (of 24 lines, 8 of which name a runway the
        // field hasn't, give what the world refuses at the seat, or name by registration).
        const std::map<QString, int> rightAtLeast{{QStringLiteral("clean"), 17}, {QStringLiteral("20 dB"), 18},
                                                  {QStringLiteral("10 dB"), 10}};
        QCOMPARE(tallies->bySet.size(), rightAtLeast.size());
        for (const auto &[set, t] : tallies->bySet) {
            QCOMPARE(t.total(), 24);
            QVERIFY2(t.wrongSent == 0, qPrintable(set + QStringLiteral(":\n") + all));
            QVERIFY2(t.right >= rightAtLeast.at(set), qPrintable(set + QStringLiteral(": ") + QString::number(t.right)
                                                                 + QStringLiteral(" right\n") + all));
        }
    }
};

QTEST_GUILESS_MAIN(TestHearBench)
#include "tst_hearbench.moc"
