// The live recognizer: its grammar from the expected words, and what it makes of a line the
// system voice speaks.
#include "SpokenWav.h"

#include "engine/SpokenCheck.h"
#include "engine/VoiceContext.h"
#include "voice/SphinxRecognizer.h"

#include <QDir>
#include <QtTest>

namespace {
// Worked out before main() runs, so before QTEST_MAIN has made the application object. The tests
// that decode speech look for one file of the model and skip when it isn't there.
const QString kModel = SphinxRecognizer::defaultModelFolder();
bool haveModel() { return QFileInfo::exists(kModel + QStringLiteral("/en-us/mdef")); }

// Callsigns and phrases travel in one flat list. SphinxRecognizer::grammar() sorts them itself:
// aircraft go into the <callsign> rule, and phrases into the instructions and their parts.
QStringList withPhrases(QStringList callsigns) { return callsigns + VoiceContext::fixedPhrases(); }
} // namespace

// Goes from text to sound. The first tests check the grammar, the callsign forms and the meaning
// of a reading as plain strings and need no model. The later ones speak a line with the
// synthesizer and decode it, and skip where the model or the synthesizer is missing. The last one
// asks for a decode with no model at all.
class TestSphinxRecognizer : public QObject
{
    Q_OBJECT
private slots:
    // Each row gives the input strings, then pieces the grammar text must hold and pieces it must
    // not. The pieces are matched as plain substrings, so spacing, brackets and the order of
    // alternatives count. For runways, "09" becomes "[zero] (nine | niner)", with the zero
    // optional, "24R" becomes "two four right" and "1C" becomes "one center".
    void grammar_data()
    {
        QTest::addColumn<QStringList>("strings");
        QTest::addColumn<QStringList>("contains");
        QTest::addColumn<QStringList>("lacks");
        QTest::newRow("callsigns and phrases")
            << withPhrases({QStringLiteral("alaska three forty one"), QStringLiteral("united five")})
            // Each callsign also in the other ways its number is said.
            << QStringList{QStringLiteral("<callsign> = (alaska three forty one) | (alaska three four one) | (united five);"),
                           QStringLiteral("(turn left heading <heading>)"), QStringLiteral("(fly heading <heading>)"),
                           QStringLiteral("(maintain <altitude>)"), QStringLiteral("(reduce speed to <speed> [knots])"),
                           QStringLiteral("public <say> = [<callsign>] <instruction>+;"), QStringLiteral("| niner;"),
                           // A hand-off as the game's own lines say it.
                           QStringLiteral("(contact [<facility>] (tower | departure | approach | center | ground) [<frequency>])"),
                           QStringLiteral("<frequency> = <digit> <digit> <digit> point <digit> [<digit>];")}
            // Neither side's own phrases without the seat.
            << QStringList{QStringLiteral("(radar contact)"), QStringLiteral("(hold position)"), QStringLiteral("cleared to land")};
        // A radar seat listens for no airfield clearance but the landing (to refuse it), a tower
        // seat for no procedure.
        QTest::newRow("radar seat")
            << withPhrases({QStringLiteral("united five")}) + VoiceContext::seatPhrases(false)
            << QStringList{QStringLiteral("(descend via)"), QStringLiteral("(radar contact)"), QStringLiteral("(resume own navigation)"),
                           QStringLiteral("(runway <runway> cleared to land)")}
            << QStringList{QStringLiteral("takeoff"), QStringLiteral("line up and wait"),
                           QStringLiteral("hold position"), QStringLiteral("<callsign> = (united five) | (descend via)"),
                           QStringLiteral("taxi"), QStringLiteral("<taxiway>")};
        // Runway clearances are expected with the runway before or after the clearance, and a
        // takeoff clearance also with no runway. Taxiways appear as a rule of their own, which the
        // radar seat's grammar must lack.
        QTest::newRow("tower seat")
            << withPhrases({QStringLiteral("united five")}) + VoiceContext::seatPhrases(true)
            << QStringList{QStringLiteral("(cleared to land runway <runway>)"), QStringLiteral("(cleared for takeoff runway <runway>)"),
                           QStringLiteral("(line up and wait runway <runway>)"), QStringLiteral("(hold position)"),
                           QStringLiteral("(runway <runway> cleared for takeoff)"), QStringLiteral("(cleared for takeoff)"),
                           // and for what ground control says
                           QStringLiteral("(taxi to runway <runway> [via <taxiway>+])"), QStringLiteral("(cross runway <runway>)"),
                           QStringLiteral("<taxiway> = ((alpha) | (bravo) |")}
            << QStringList{QStringLiteral("descend via"), QStringLiteral("climb via"), QStringLiteral("radar contact")};
        // The player's fields' runways come first, and any other is still heard as said (to be
        // refused by name, not made into one the field has).
        QTest::newRow("runways of the fields")
            << withPhrases({QStringLiteral("united five")}) + VoiceContext::seatPhrases(true)
                   + QStringList{VoiceContext::runwayPhrase(QStringLiteral("09")), VoiceContext::runwayPhrase(QStringLiteral("27")),
                                 VoiceContext::runwayPhrase(QStringLiteral("24R")), VoiceContext::runwayPhrase(QStringLiteral("1C"))}
            << QStringList{QStringLiteral("<runway> = ([zero] (nine | niner)) | (two seven) | (two four right) | (one center) | "
                                          "(<digit> [<digit>] [left | right | center]);"),
                           QStringLiteral("<callsign> = (united five);")}
            << QStringList{QStringLiteral("<runway> = <digit>"), QStringLiteral("runway 27")};
        // One unknown word would make the decoder refuse everything: its phrase goes alone.
        QTest::newRow("unknown word")
            << withPhrases({QStringLiteral("zorblax one two"), QStringLiteral("delta nine")})
            << QStringList{QStringLiteral("<callsign> = (delta nine) | (delta niner);")} << QStringList{QStringLiteral("zorblax")};
        // With no callsigns given, the <callsign> rule is left out and the public rule no longer
        // refers to it, since a reference to an undefined rule would make the grammar invalid.
        // Approach kinds are written as separate letters, "i l s", and never as "ILS".
        QTest::newRow("acronyms spelled") << withPhrases({})
                                          << QStringList{QStringLiteral("<kind> = (i l s) | (l o c) | (r nav) | (visual);"),
                                                         QStringLiteral("(cleared (<kind>) [approach] runway <runway> [approach])"),
                                                         QStringLiteral("public <say> = <instruction>+;")}
                                          << QStringList{QStringLiteral("ILS"), QStringLiteral("<callsign>")};
    }
    void grammar()
    {
        QFETCH(QStringList, strings);
        QFETCH(QStringList, contains);
        QFETCH(QStringList, lacks);
        // Stands in for the decoder's dictionary: every word is known but "zorblax". The row with
        // that word shows that only its own callsign is left out while "delta nine" stays.
        const auto known = [](const QString &w) { return w != QStringLiteral("zorblax"); };
        const auto g = SphinxRecognizer::grammar(strings, known);
        // The grammar is optional, so it is checked before it is dereferenced. QVERIFY leaves the
        // test function on failure, which keeps the lines below from reading an empty value.
        QVERIFY(g);
        // The text must open with the JSGF header and the grammar's name, on the first two lines
        // and in this order.
        QVERIFY(g->startsWith(QStringLiteral("#JSGF V1.0;\ngrammar ptt;\n")));
        for (const QString &c : contains)
            QVERIFY2(g->contains(c), qPrintable(c + QStringLiteral(" in\n") + *g));
        for (const QString &l : lacks)
            QVERIFY2(!g->contains(l), qPrintable(l + QStringLiteral(" in\n") + *g));
    }

    // The grammar holds only numbers a controller gives, so the decoder can't settle on a
    // heading, speed or altitude nobody would say; and a line cut short is no sentence of it.
    void grammarHoldsWholeInstructions_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("held");
        QTest::addColumn<bool>("tower");
        // The line doubles as the row's name, so a failure shows the sentence itself. Rows are for
        // a seat without tower phrases unless the last argument says otherwise.
        const auto row = [](const char *line, bool held, bool tower = false) {
            QTest::newRow(line) << QString::fromLatin1(line) << held << tower;
        };
        // Numbers that must be accepted: headings 270, 095 and 360, a speed of 210, altitudes of
        // 11,000 and 4,500 feet and flight level 240. A heading takes three digits, so 95 is said
        // "zero niner five".
        row("united five turn left heading two seven zero", true);
        row("united five turn right heading zero niner five", true);
        row("united five fly heading three six zero", true);
        row("united five reduce speed to two one zero knots", true);
        row("united five descend and maintain one one thousand", true);
        row("united five descend and maintain four thousand five hundred", true);
        row("united five climb and maintain flight level two four zero", true);
        // In a hand-off the facility's name and the frequency are both optional, but the kind of
        // station is not. A frequency is three digits, "point", and one or two more, so 124.5 and
        // 132.45 both fit. "Contact los angeles" lacks the kind, and "one three three" lacks the
        // point and what follows it.
        row("united five contact tower", true);
        row("united five contact los angeles tower one three three point niner", true);
        row("united five contact socal approach one two four point five", true);
        row("united five contact los angeles center one three two point four five", true);
        row("united five contact los angeles", false);
        row("united five contact tower one three three", false);
        row("united five cleared i l s runway two four right approach", true);
        // The callsign is optional and instructions may follow one another, so a heading and an
        // altitude without an aircraft still make a whole sentence.
        row("turn left heading one eight zero maintain three thousand", true);
        // Each of these is well formed but for its number: heading 221 sits close to the allowed
        // 220, 370 is past the full circle, and 410 knots, 83,000 feet and flight level 241 aren't
        // offered either.
        row("united five fly heading two two one", false);
        row("united five turn left heading three seven zero", false);
        row("united five reduce speed to four one zero", false);
        row("united five descend and maintain eight three thousand", false);
        row("united five climb and maintain flight level two four one", false);
        // These stop short or name an aircraft outside the list. "Two zero" is one digit short of
        // a heading, a callsign alone carries no instruction, and "delta nine" isn't among the
        // callsigns given.
        row("united five fly heading two zero", false);
        row("united five turn left heading", false);
        row("united five", false);
        row("delta nine fly heading two seven zero", false);
        // At a tower seat a runway clearance is said with its runway first or last, or alone.
        row("united five runway two four left cleared for takeoff", true, true);
        row("united five cleared for takeoff runway two four left", true, true);
        row("united five cleared for takeoff", true, true);
        row("united five runway two five right line up and wait", true, true);
        row("united five line up and wait runway two five right", true, true);
        row("united five runway two four right cleared to land", true, true);
        row("united five cleared to land", true, true);
        // A runway by itself clears nothing, and it may be said before or after the clearance but
        // not both. The next row repeats an accepted sentence without the tower phrases, where it
        // must be refused.
        row("united five runway two four left", false, true);
        row("united five runway two four left cleared for takeoff runway two four left", false, true);
        row("united five runway two four left cleared for takeoff", false, false);
        // The route is optional, but "via" must be followed by at least one taxiway, and several
        // may be named, as in "bravo charlie one". Crossing always needs its runway, so "cross
        // runway" alone is refused below.
        row("united five taxi to runway two four left via alpha", true, true);
        row("united five taxi to runway two four left via bravo charlie one", true, true);
        row("united five taxi to runway two four left", true, true);
        row("united five runway two four left taxi via bravo", true, true);
        row("united five cross runway two four right", true, true);
        row("united five pushback approved", true, true);
        row("united five continue taxi", true, true);
        row("united five cross runway", false, true);
        row("united five taxi to runway two four left via", false, true);
        row("united five taxi to runway two four left", false, false);
    }
    void grammarHoldsWholeInstructions()
    {
        QFETCH(QString, line);
        QFETCH(bool, held);
        QFETCH(bool, tower);
        // "United five" is the only callsign, so a line for another aircraft must fall outside the
        // grammar. Seat phrases are added for the tower rows alone, which leaves the others with
        // just the fixed phrases.
        const QStringList strings = withPhrases({QStringLiteral("united five")})
                                    + (tower ? VoiceContext::seatPhrases(true) : QStringList());
        // Every word counts as known here, so a refusal comes from the shape of the sentence and
        // not from a gap in the dictionary.
        const auto g = SphinxRecognizer::grammar(strings, [](const QString &) { return true; });
        QVERIFY(g);
        // The sentence is checked against the grammar as text, with no audio and no model, so
        // these rows run on a machine without either.
        QCOMPARE(SphinxRecognizer::holds(*g, line), held);
    }

    void callsignForms_data()
    {
        QTest::addColumn<QString>("spoken");
        QTest::addColumn<QStringList>("forms");
        // A number said in groups must also be offered digit by digit, with 9 as both "niner" and
        // "nine": 1960 gives "nineteen sixty", "one niner six zero" and "one nine six zero".
        QTest::newRow("groups") << "american nineteen sixty"
                                << QStringList{QStringLiteral("american nineteen sixty"), QStringLiteral("american one niner six zero"),
                                               QStringLiteral("american one nine six zero")};
        // The other way round: 210 spelled as digits must also be offered grouped, as "two ten".
        QTest::newRow("digits") << "southwest two one zero"
                                << QStringList{QStringLiteral("southwest two one zero"), QStringLiteral("southwest two ten")};
        // 1200 splits into 12 and 00, and the empty second pair is said as "hundred", giving
        // "twelve hundred".
        QTest::newRow("four digits with a hundred") << "delta one two zero zero"
                                                    << QStringList{QStringLiteral("delta one two zero zero"), QStringLiteral("delta twelve hundred")};
        // Without digits there is nothing to regroup, but the callsign itself must still come
        // back, since the list may not be empty.
        QTest::newRow("no number") << "november alpha bravo" << QStringList{QStringLiteral("november alpha bravo")};
    }
    void callsignForms()
    {
        QFETCH(QString, spoken);
        QFETCH(QStringList, forms);
        const QStringList made = SphinxRecognizer::callsignForms(spoken);
        // The form passed in must stay first in the list. The loop then asks only that the
        // expected forms are present, so further forms don't fail the test.
        QCOMPARE(made.first(), spoken);
        for (const QString &f : forms)
            QVERIFY2(made.contains(f), qPrintable(made.join(QStringLiteral(" / "))));
    }

    // Readings that send the same instruction are one reading to the checks between passes and
    // rivals; those that send another aren't.
    void meaningOfAReading_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        // The verb in front of "maintain" doesn't change the altitude sent, so it must not make
        // two readings differ. The number does: 11,000 against 12,000 feet, two rows down, are two
        // meanings.
        QTest::newRow("climb and maintain, maintain") << "united five climb and maintain one one thousand"
                                                      << "united five maintain one one thousand" << true;
        QTest::newRow("descend and maintain, maintain") << "united five descend and maintain three thousand"
                                                        << "united five maintain three thousand" << true;
        QTest::newRow("another altitude") << "united five climb and maintain one one thousand"
                                          << "united five climb and maintain one two thousand" << false;
        // "One one thousand" and "one one zero" sound alike, but one is an altitude and the other
        // a heading. Taking them for the same would let a misheard line count as agreement.
        QTest::newRow("a heading, not an altitude") << "united five climb and maintain one one thousand"
                                                    << "united five fly heading one one zero" << false;
        // The aircraft is part of the meaning: the same altitude for another callsign is another
        // instruction.
        QTest::newRow("another aircraft") << "united five maintain three thousand" << "alaska three forty one maintain three thousand"
                                          << false;
        // The station and frequency are left out of a hand-off's meaning, so a short and a long
        // form agree. In the last row the word "knots" is likewise ignored.
        QTest::newRow("a hand-off, whatever it names") << "united five contact los angeles tower one three three point niner"
                                                       << "united five contact tower" << true;
        QTest::newRow("knots") << "united five reduce speed to two one zero knots" << "united five reduce speed to two one zero"
                               << true;
    }
    void meaningOfAReading()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        // Only equality between the two results is checked, so the form meaning() returns may
        // change as long as it still groups readings in this way.
        QCOMPARE(SphinxRecognizer::meaning(a) == SphinxRecognizer::meaning(b), same);
    }

    void noInstructionsNoGrammar()
    {
        // Two ways to end up with nothing to listen for: a callsign without any phrase, and
        // phrases of which no word is known. Both must give no grammar at all, not one with an
        // empty rule.
        QVERIFY(!SphinxRecognizer::grammar({QStringLiteral("alaska three forty one")}, [](const QString &) { return true; }));
        QVERIFY(!SphinxRecognizer::grammar(VoiceContext::fixedPhrases(), [](const QString &) { return false; }));
    }

    // The plain US voice says an instruction; the decoder hears the callsign and the turn.
    void hearsASpokenInstruction_data()
    {
        // Each row holds the line to be spoken, whether the seat is a tower's, and the runways to
        // listen for. An empty runway list adds no runway phrases, which leaves the grammar open
        // to any number.
        QTest::addColumn<QString>("said");
        QTest::addColumn<bool>("tower");
        QTest::addColumn<QStringList>("runways"); // the player's fields' runways
        for (const char *said : {"alaska three forty one, turn left heading one eight zero",
                                 "united five, turn right heading zero niner zero", "united five, contact tower",
                                 "united five, cleared i l s runway two four right approach",
                                 "united five, reduce speed to two one zero", "alaska three forty one, turn left heading one two zero",
                                 // An airline's one-word name the dictionary lacks, learned from its parts.
                                 "jetblue twenty seven forty seven, turn right heading two six zero",
                                 "united five, contact los angeles tower one three three point niner",
                                 "alaska three forty one, contact socal departure one two five point two",
                                 "alaska three forty one, contact los angeles center one three two point four five",
                                 "united five, climb and maintain one two thousand",
                                 // Heard right by both passes only when the live one starts from
                                 // the line's own opening (it heard a speed, and the line was refused).
                                 "united five, descend and maintain three thousand", "united five, descend and maintain five thousand",
                                 // Sent by both passes as "fly heading one one zero" (or one two
                                 // zero) while the word-exit beam was narrow.
                                 "alaska three forty one, climb and maintain one one thousand",
                                 "american one niner six zero, climb and maintain one one thousand",
                                 "jetblue twenty seven forty seven, climb and maintain one two thousand"})
            QTest::newRow(said) << QString::fromLatin1(said) << false << QStringList();
        // A tower's clearances, the runway said first as controllers do.
        for (const char *said : {"united five, runway two four left, cleared for takeoff",
                                 "alaska three forty one, runway two five right, line up and wait",
                                 "united five, runway two four right, cleared to land",
                                 "alaska three forty one, cleared for takeoff runway two five right",
                                 // and ground control's
                                 "united five, taxi to runway two four left via alpha", "alaska three forty one, cross runway two four right",
                                 "united five, pushback approved"})
            QTest::newRow(said) << QString::fromLatin1(said) << true << QStringList();
        // Held to the field's own runways. Heard against any runway number, the first two were
        // refused as unsure, and in play "runway two seven" came out as "two one" at San Diego.
        const QStringList burbank{"08", "26", "15", "33"}, sanDiego{"09", "27"},
            lasVegas{"01L", "19R", "01R", "19L", "08L", "26R", "08R", "26L"};
        // The three fields differ in difficulty. San Diego has one pair of runways, while Las
        // Vegas has two parallel pairs, so there the side has to be heard as well as the number:
        // "one niner left" against "one niner right".
        QTest::newRow("burbank one five") << "united five, runway one five, cleared to land" << true << burbank;
        QTest::newRow("san diego two seven, line up")
            << "alaska three forty one, runway two seven, line up and wait" << true << sanDiego;
        QTest::newRow("san diego two seven, land") << "united five, runway two seven, cleared to land" << true << sanDiego;
        QTest::newRow("san diego zero niner") << "united five, runway zero niner, line up and wait" << true << sanDiego;
        QTest::newRow("las vegas one niner left")
            << "united five, runway one niner left, cleared to land" << true << lasVegas;
        QTest::newRow("las vegas two six right")
            << "american one niner six zero, cross runway two six right" << true << lasVegas;
        // The runways apply without the tower phrases too: here they narrow the runway inside an
        // approach clearance given from a radar seat.
        QTest::newRow("an approach's runway") << "united five, cleared i l s runway two six left approach" << false << lasVegas;
    }
    void hearsASpokenInstruction()
    {
        QFETCH(QString, said);
        QFETCH(bool, tower);
        QFETCH(QStringList, runways);
        // A missing model or synthesizer skips the row, so the test reports nothing wrong on a
        // machine that simply lacks them.
        if (!haveModel())
            QSKIP("The pocketsphinx English model is not installed.");
        const auto audio = spoken::say(said);
        if (!audio)
            QSKIP("The speech synthesizer is not available.");
        // A new recognizer for each row, so that nothing one line taught it can help or hurt the
        // next.
        SphinxRecognizer sphinx;
        // All four callsigns are offered for every row, so the decoder has to pick the right
        // aircraft from rivals and can't get it for free.
        const QStringList callsigns{QStringLiteral("alaska three forty one"), QStringLiteral("united five"),
                                    QStringLiteral("american one niner six zero"), QStringLiteral("jetblue twenty seven forty seven")};
        QStringList context = withPhrases(callsigns) + (tower ? VoiceContext::seatPhrases(true) : QStringList());
        for (const QString &r : std::as_const(runways))
            context.append(VoiceContext::runwayPhrase(r));
        const auto heard = sphinx.hear(context, spoken::padded(*audio), audio->sampleRate());
        // The commas only shape how the synthesizer speaks the line, and the recognizer returns
        // none, so they are removed before comparing. Everything else must match word for word,
        // down to "niner" and the way a callsign's number was grouped.
        QCOMPARE(heard.text, QString(said).remove(QLatin1Char(',')));
        // A clear line heard right is trusted.
        QVERIFY(heard.confidence);
        // The confidence is optional, so it is checked before it is read. A value equal to the
        // threshold still passes, while the cut-off lines in the next test have to come out
        // strictly below it.
        QVERIFY2(*heard.confidence >= SpokenCheck::leastConfidence, qPrintable(QString::number(*heard.confidence)));
    }

    // The end of a line lost (the key let go too soon): what was heard is no whole instruction,
    // and the recognizer says it can't vouch for it.
    void lineCutShortIsNotTrusted_data()
    {
        // The share of the recording's frames that is kept, counted from its start. The words are
        // not cut at their boundaries, so the last sound may be broken off in the middle.
        QTest::addColumn<double>("kept");
        QTest::newRow("last word lost") << 0.85;
        QTest::newRow("number half said") << 0.75;
    }
    void lineCutShortIsNotTrusted()
    {
        QFETCH(double, kept);
        if (!haveModel())
            QSKIP("The pocketsphinx English model is not installed.");
        const auto audio = spoken::say(QStringLiteral("united five, turn right heading zero niner zero"));
        if (!audio)
            QSKIP("The speech synthesizer is not available.");
        // The product is cut down to a whole frame count: of 40,000 frames, 0.85 keeps 34,000 and
        // 0.75 keeps 30,000. Cutting comes before padding, or the cut would take away padding
        // instead of speech.
        std::vector<float> cut(audio->data(), audio->data() + qsizetype(double(audio->frames()) * kept));
        SphinxRecognizer sphinx;
        const auto heard = sphinx.hear(withPhrases({QStringLiteral("united five")}), spoken::padded(AudioBuffer::fromFloat(cut.data(), qsizetype(cut.size()), audio->sampleRate())),
                                       audio->sampleRate());
        // Some text must still come back. The line is to be turned down for its low confidence,
        // and an empty result or a missing confidence would pass for the wrong reason.
        QVERIFY(!heard.text.isEmpty());
        QVERIFY(heard.confidence);
        QVERIFY2(*heard.confidence < SpokenCheck::leastConfidence, qPrintable(heard.text + QStringLiteral(" ") + QString::number(*heard.confidence)));
    }

    // Without a model: no text, and the request still ends cleanly.
    void noModelNoText()
    {
        // The folder doesn't exist, so the model can't be loaded, whatever is installed. That is
        // why this test has no skip and runs everywhere.
        SphinxRecognizer sphinx(QDir::tempPath() + QStringLiteral("/no-such-model"));
        // One second of silence: 16,000 samples at 16,000 a second. The phrases are valid, so the
        // absent model is what leaves the result empty.
        std::vector<float> quiet(16000, 0.0f);
        QCOMPARE(sphinx.decode(VoiceContext::fixedPhrases(), quiet, 16000), QString());
    }
};

QTEST_MAIN(TestSphinxRecognizer)
#include "tst_sphinxrecognizer.moc"
