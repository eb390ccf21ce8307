// What a line heard over Hold to Talk must pass before it is sent: the recognizer sure of it,
// a callsign on the frequency named, nothing a controller never says. What the seat may give
// and the aircraft can fly is left to the world, which words it as for a typed line.
#include "engine/SpokenCheck.h"

#include <QtTest>

// Drives three SpokenCheck functions from tables of rows: refusal() with a whole heard line,
// namesCallsign() with one callsign form, and digitsOf() with bare number words. Qt Test pairs
// each slot with the one of the same name ending in _data and runs it once per row, so the two
// names must change together. Rows share no state; refusal() builds its line afresh each time,
// against the same two aircraft. The optional confidence travels through a table column, which is
// why its type is registered with Qt's meta-type system here.
Q_DECLARE_METATYPE(std::optional<double>)

namespace {

// Fills in just the fields these rows rely on; the rest keep their defaults. The speed matters to
// the "increase" row, which needs an aircraft already flying faster than the speed it is given.
AircraftState aircraft(const QString &callsign, const QString &type, double ias)
{
    AircraftState a;
    a.callsign = callsign;
    a.type = type;
    a.iasKts = ias;
    return a;
}

// The fields are spliced in as raw JSON without outer braces, giving for instance
// [{"callsign":"AAL1234","kind":"altitude","feet":5000}]. Both places are filled by one arg()
// call, so a percent sign and digit inside the fields would not be taken for a placeholder.
QString command(const QString &callsign, const QString &fields)
{
    return QStringLiteral("[{\"callsign\":\"%1\",%2}]").arg(callsign, fields);
}

} // namespace

class TestSpokenCheck : public QObject
{
    Q_OBJECT
private slots:
    // Each row streams its values in column order, and the test fetches them by column name and
    // exact type, so a renamed or retyped column must change in refusal() too. The last value is a
    // fragment of the expected refusal, not its full wording.
    void refusal_data()
    {
        QTest::addColumn<QString>("heard");
        QTest::addColumn<std::optional<double>>("confidence");
        QTest::addColumn<QString>("commands");
        QTest::addColumn<QString>("refusedWith"); // empty: sent

        const QString aal = QStringLiteral("AAL1234"), e75 = QStringLiteral("SKW3301");
        // Spelled out as an optional because a row's value must have exactly its column's type; a
        // plain double would not be accepted.
        const auto sure = std::optional<double>(0.93);
        QTest::newRow("a clean turn") << "american twelve thirty four turn left heading one eight zero" << sure
                                      << command(aal, QStringLiteral("\"kind\":\"heading\",\"degrees\":180,\"turn\":\"left\"")) << "";
        QTest::newRow("digits one by one") << "american one two three four turn left heading one eight zero" << sure
                                           << command(aal, QStringLiteral("\"kind\":\"heading\",\"degrees\":180")) << "";
        // An absent confidence is not a low one: the line is sent, where 0.21 in the next row is
        // refused.
        QTest::newRow("no confidence to go by") << "american twelve thirty four contact tower" << std::optional<double>()
                                                << command(aal, QStringLiteral("\"kind\":\"handoff\",\"to\":\"next\"")) << "";
        QTest::newRow("recognizer unsure") << "american twelve thirty four turn left heading one eight zero"
                                           << std::optional<double>(0.21)
                                           << command(aal, QStringLiteral("\"kind\":\"heading\",\"degrees\":180")) << "not sure";
        // The command names AAL1234, which is on the frequency, so the refusal has to come from
        // the heard words.
        QTest::newRow("no callsign said") << "turn left heading one eight zero" << sure
                                          << command(aal, QStringLiteral("\"kind\":\"heading\",\"degrees\":180")) << "no callsign";
        // The reverse case: the words name a known flight, but the command is for JBU9, which is
        // not among the aircraft on the frequency.
        QTest::newRow("callsign off the frequency") << "american twelve thirty four turn left heading one eight zero" << sure
                                                    << command(QStringLiteral("JBU9"), QStringLiteral("\"kind\":\"heading\",\"degrees\":180"))
                                                    << "isn't on your frequency";
        QTest::newRow("heading off the fives") << "american twelve thirty four turn left heading zero five two" << sure
                                               << command(aal, QStringLiteral("\"kind\":\"heading\",\"degrees\":52")) << "heading 052";
        // 370 is a multiple of five, so this row tests the upper limit and not the rounding.
        QTest::newRow("heading past north") << "american twelve thirty four fly heading three seven zero" << sure
                                            << command(aal, QStringLiteral("\"kind\":\"heading\",\"degrees\":370")) << "heading 370";
        // As a number, 5 is a heading in fives and within range. What refuses it is that two
        // digits were said, so the leading zero has to survive into the message as "05".
        QTest::newRow("heading cut short") << "american twelve thirty four turn right heading zero five" << sure
                                           << command(aal, QStringLiteral("\"kind\":\"heading\",\"degrees\":5,\"turn\":\"right\""))
                                           << "heading 05 is cut short";
        // The command carries a valid 360, yet one spoken digit is too few: the words count, not
        // what was read out of them.
        QTest::newRow("heading of one digit") << "american twelve thirty four fly heading zero" << sure
                                              << command(aal, QStringLiteral("\"kind\":\"heading\",\"degrees\":360")) << "cut short";
        // Carries the same command as the next row, 210 knots. "Two one" gives two digits and is
        // refused, "two ten" gives three and is sent.
        QTest::newRow("speed cut short") << "skywest thirty three zero one reduce speed to two one" << sure
                                         << command(e75, QStringLiteral("\"kind\":\"speed\",\"knots\":210")) << "speed 21 is cut short";
        QTest::newRow("speed in groups") << "skywest thirty three zero one reduce speed to two ten" << sure
                                         << command(e75, QStringLiteral("\"kind\":\"speed\",\"knots\":210")) << "";
        QTest::newRow("speed off the fives") << "skywest thirty three zero one reduce speed to one zero two" << sure
                                             << command(e75, QStringLiteral("\"kind\":\"speed\",\"knots\":102"))
                                             << "speed 102 isn't one";
        QTest::newRow("altitude off the hundreds") << "american twelve thirty four descend and maintain four thousand fifty" << sure
                                                   << command(aal, QStringLiteral("\"kind\":\"altitude\",\"feet\":4050"))
                                                   << "4050 feet isn't";
        // The world's rules, heard clearly: sent, for the world to refuse in its own words.
        QTest::newRow("a jet at 120 knots") << "skywest thirty three zero one reduce speed to one two zero" << sure
                                            << command(e75, QStringLiteral("\"kind\":\"speed\",\"knots\":120")) << "";
        // SKW3301 is flying at 240 knots, so "increase" contradicts 210. The next row sends the
        // same command with "reduce".
        QTest::newRow("increase, to below its speed") << "skywest thirty three zero one increase speed to two one zero" << sure
                                                      << command(e75, QStringLiteral("\"kind\":\"speed\",\"knots\":210"))
                                                      << "\"increase\" to 210 knots";
        QTest::newRow("reduce, to below its speed") << "skywest thirty three zero one reduce speed to two one zero" << sure
                                                    << command(e75, QStringLiteral("\"kind\":\"speed\",\"knots\":210")) << "";
        // Three spoken digits stand for hundreds of feet here: 350 becomes 35000, which passes the
        // rule on even hundreds.
        QTest::newRow("flight level 350") << "american twelve thirty four climb and maintain flight level three five zero" << sure
                                          << command(aal, QStringLiteral("\"kind\":\"altitude\",\"feet\":35000")) << "";
        QTest::newRow("altitude under the floor") << "american twelve thirty four descend and maintain five hundred" << sure
                                                  << command(aal, QStringLiteral("\"kind\":\"altitude\",\"feet\":500")) << "";
        QTest::newRow("a landing clearance")
            << "american twelve thirty four cleared to land runway two four right" << sure
            << command(aal, QStringLiteral("\"kind\":\"land\",\"runway\":\"24R\"")) << "";
        QTest::newRow("an altitude") << "american twelve thirty four descend and maintain five thousand" << sure
                                                 << command(aal, QStringLiteral("\"kind\":\"altitude\",\"feet\":5000")) << "";
    }
    void refusal()
    {
        QFETCH(QString, heard);
        QFETCH(std::optional<double>, confidence);
        QFETCH(QString, commands);
        QFETCH(QString, refusedWith);
        SpokenCheck::Line line;
        line.heard = heard;
        line.confidence = confidence;
        // Forms are given in grouped words, yet the "digits one by one" row says "one two three
        // four" and must still match "twelve thirty four".
        line.callsignForms = {QStringLiteral("american twelve thirty four"), QStringLiteral("skywest thirty three zero one")};
        line.commandsJson = commands;
        line.onFrequency = {aircraft(QStringLiteral("AAL1234"), QStringLiteral("A321"), 250),
                            aircraft(QStringLiteral("SKW3301"), QStringLiteral("E75L"), 240)};
        const std::optional<QString> refused = SpokenCheck::refusal(line);
        if (refusedWith.isEmpty()) {
            // On an unexpected refusal, its text becomes the failure message.
            QVERIFY2(!refused, qPrintable(refused.value_or(QString())));
        } else {
            // Must come before the lines below: a failed QVERIFY returns from the test, so an
            // empty optional is never dereferenced.
            QVERIFY(refused);
            QVERIFY2(refused->contains(refusedWith), qPrintable(*refused));
            QVERIFY(SpokenCheck::sayAgain(*refused).startsWith(QStringLiteral("Say again")));
        }
    }

    void namesCallsign_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("heard");
        QTest::addColumn<bool>("names");
        const QString united = QStringLiteral("united nineteen sixty");
        QTest::newRow("groups") << united << "united nineteen sixty contact tower" << true;
        QTest::newRow("digits with niner") << united << "united one niner six zero contact tower" << true;
        QTest::newRow("digits with nine") << united << "united one nine six zero contact tower" << true;
        // One digit away from the form, 1961 against 1960, so a near match must not count.
        QTest::newRow("another flight") << united << "united one niner six one contact tower" << false;
        // The digits agree and the airline doesn't; both are needed.
        QTest::newRow("another airline") << united << "delta one niner six zero contact tower" << false;
        QTest::newRow("none") << united << "contact tower" << false;
        // A name in capitals is said letter by letter, as the recognizer listens for it.
        QTest::newRow("letters") << "UPS twenty one fifty eight" << "u p s twenty one fifty eight descend and maintain four thousand" << true;
    }
    void namesCallsign()
    {
        QFETCH(QString, form);
        QFETCH(QString, heard);
        QFETCH(bool, names);
        QCOMPARE(SpokenCheck::namesCallsign(heard, {form}), names);
    }

    void digitsOf_data()
    {
        QTest::addColumn<QString>("words");
        QTest::addColumn<QString>("digits");
        QTest::newRow("one by one") << "one niner six zero" << "1960";
        // Groups are joined, not added: 19 and 60 make 1960, not 79.
        QTest::newRow("pairs") << "nineteen sixty" << "1960";
        // Within a group, tens and units do add: 3, then 40 and 1 as 41, gives 341.
        QTest::newRow("three digits grouped") << "three forty one" << "341";
        QTest::newRow("two ten") << "two ten" << "210";
        QTest::newRow("hundreds") << "two hundred" << "200";
        // The digits before "thousand" are joined first, 1 and 1 into 11, and then scaled to
        // 11000.
        QTest::newRow("thousands") << "one one thousand" << "11000";
        QTest::newRow("not a number") << "tower" << "";
    }
    void digitsOf()
    {
        QFETCH(QString, words);
        QFETCH(QString, digits);
        // No result is turned into an empty string, which is what the "tower" row expects. The
        // words are split at single spaces, so rows must not double them.
        QCOMPARE(SpokenCheck::digitsOf(words.split(QLatin1Char(' '))).value_or(QString()), digits);
    }
};

// Supplies main(). The moc include after it is needed because the Q_OBJECT class is defined in
// this source file and not in a header.
QTEST_MAIN(TestSpokenCheck)
#include "tst_spokencheck.moc"
