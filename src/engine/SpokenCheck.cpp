/*
 * Decides whether a heard line may be sent, by having the core read each distinct wording of it
 * and then testing the results. decide parses the main wording first, readNext parses the others
 * one after another into line.otherReadings, and refusal runs only when none is left, because it
 * compares them all. Matching of spoken text rests on normalized, which folds number words into
 * digit strings so that different ways of saying one number become equal. Apart from constant word
 * tables nothing is kept between calls: the line and the decision travel by value through the
 * callbacks.
 */
#include "engine/SpokenCheck.h"

#include "engine/ParsedCommands.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// Test contains() before value(): a missing word also gives 0, and zero is a real entry here. The
// radio forms niner, tree and fife share the digits of nine, three and five.
const QHash<QString, int> &units()
{
    static const QHash<QString, int> map{
        {QStringLiteral("zero"), 0}, {QStringLiteral("one"), 1},   {QStringLiteral("two"), 2},
        {QStringLiteral("three"), 3}, {QStringLiteral("four"), 4}, {QStringLiteral("five"), 5},
        {QStringLiteral("six"), 6},   {QStringLiteral("seven"), 7}, {QStringLiteral("eight"), 8},
        {QStringLiteral("nine"), 9},  {QStringLiteral("niner"), 9}, {QStringLiteral("tree"), 3},
        {QStringLiteral("fife"), 5},
    };
    return map;
}
const QHash<QString, int> &teens()
{
    static const QHash<QString, int> map{
        {QStringLiteral("ten"), 10},      {QStringLiteral("eleven"), 11},  {QStringLiteral("twelve"), 12},
        {QStringLiteral("thirteen"), 13}, {QStringLiteral("fourteen"), 14}, {QStringLiteral("fifteen"), 15},
        {QStringLiteral("sixteen"), 16},  {QStringLiteral("seventeen"), 17}, {QStringLiteral("eighteen"), 18},
        {QStringLiteral("nineteen"), 19},
    };
    return map;
}
// Holds only the leading digit, so digitsOf can add the following unit or a 0: forty gives 4,
// which becomes 41 or 40.
const QHash<QString, int> &tens()
{
    static const QHash<QString, int> map{
        {QStringLiteral("twenty"), 2}, {QStringLiteral("thirty"), 3},  {QStringLiteral("forty"), 4},
        {QStringLiteral("fifty"), 5},  {QStringLiteral("sixty"), 6},   {QStringLiteral("seventy"), 7},
        {QStringLiteral("eighty"), 8}, {QStringLiteral("ninety"), 9},
    };
    return map;
}

// Counts hundred and thousand too, so that they stay inside a run and digitsOf can turn them into
// zeros.
bool isNumberWord(const QString &w)
{
    return units().contains(w) || teens().contains(w) || tens().contains(w) || w == QLatin1String("hundred")
        || w == QLatin1String("thousand");
}

// A word in capitals ("UPS") is said, and heard, letter by letter, as the recognizer's grammar has it.
QStringList wordsOf(const QString &text)
{
    static const QRegularExpression split(QStringLiteral("[^A-Za-z0-9]+"));
    QStringList out;
    for (const QString &w : text.split(split, Qt::SkipEmptyParts)) {
        // A token with a digit in it, such as A320, fails this test and stays whole as a320; so
        // does a single capital.
        const bool letters = w.size() > 1 && std::all_of(w.begin(), w.end(), [](QChar c) { return c.isUpper(); });
        if (!letters) {
            out.append(w.toLower());
            continue;
        }
        for (QChar c : w)
            out.append(QString(c.toLower()));
    }
    return out;
}

// Runs of number words as one digit string each; other words as they are.
QStringList normalized(const QString &text)
{
    const QStringList words = wordsOf(text);
    QStringList out;
    for (qsizetype i = 0; i < words.size();) {
        if (!isNumberWord(words[i])) {
            out.append(words[i++]);
            continue;
        }
        qsizetype j = i;
        while (j < words.size() && isNumberWord(words[j]))
            ++j;
        const auto digits = SpokenCheck::digitsOf(words.mid(i, j - i));
        // A run that gives no number, such as one starting with hundred, stays as one token of
        // words joined by spaces, so the digit checks in refusal pass over it.
        out.append(digits ? *digits : words.mid(i, j - i).join(QLatin1Char(' ')));
        i = j;
    }
    return out;
}

QString callsignOf(const QJsonObject &command) { return command.value(QStringLiteral("callsign")).toString(); }

// Two readings send the same when their commands are the same JSON (key order aside).
bool sameCommands(const std::optional<QString> &a, const QString &b)
{
    // A reading without commands counts as different, which blocks the line. The order of commands
    // within an array matters.
    return a && QJsonDocument::fromJson(a->toUtf8()) == QJsonDocument::fromJson(b.toUtf8());
}

// Reads the readings still to read one after another, then decides.
void readNext(CoreRuntime &core, const QObject *receiver, const QString &contextJson, SpokenCheck::Line line,
              QStringList rest, SpokenCheck::Decision decision, std::function<void(SpokenCheck::Decision)> done)
{
    // The list of other readings is complete only here. Commands are set only when the checks
    // pass, so a decision with a reason carries none.
    if (rest.isEmpty()) {
        if (const auto refused = SpokenCheck::refusal(line)) {
            decision.reason = *refused;
            decision.refusedByCheck = true;
        } else {
            decision.commandsJson = line.commandsJson;
        }
        done(std::move(decision));
        return;
    }
    const QString heard = rest.takeFirst();
    // Each answer starts the next call, so the core gets one reading at a time and the list
    // shrinks by one until it is empty. The core is captured by reference and must outlive the
    // pending call; the line and the lists are copied.
    core.callAsync(CoreCall::parseVoice, {heard, contextJson}, receiver,
                   [&core, receiver, contextJson, line, rest, decision, done, heard](CoreAnswer answer) mutable {
                       const auto commands = ParsedCommands::read(answer);
                       // A failed parse is recorded without commands rather than dropped, so that
                       // refusal sees the disagreement.
                       line.otherReadings.append({heard, commands ? std::optional(*commands) : std::nullopt});
                       readNext(core, receiver, contextJson, std::move(line), std::move(rest), std::move(decision),
                                std::move(done));
                   });
}


} // namespace

QStringList SpokenCheck::normalizedWords(const QString &text) { return normalized(text); }

// Appends digits group by group instead of adding up values: three forty one gives 3, then 41, so
// 341. Leading zeros survive, which keeps zero niner zero as 090 and lets refusal count its
// digits. hundred and thousand append zeros to what is already there, so as a first word they make
// the result none.
std::optional<QString> SpokenCheck::digitsOf(const QStringList &words)
{
    if (words.isEmpty())
        return std::nullopt;
    QString out;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString &w = words[i];
        if (units().contains(w)) {
            out += QString::number(units().value(w));
        } else if (teens().contains(w)) {
            out += QString::number(teens().value(w));
        } else if (tens().contains(w)) {
            out += QString::number(tens().value(w));
            // "forty one" is one group; "forty" alone ends in a zero.
            if (i + 1 < words.size() && units().contains(words[i + 1]) && units().value(words[i + 1]) > 0) {
                // The unit is used up here, so i must step over it. A zero does not join the
                // group: eighty zero becomes 80 and then 0, giving 800.
                out += QString::number(units().value(words[i + 1]));
                ++i;
            } else {
                out += QLatin1Char('0');
            }
        } else if (w == QLatin1String("hundred") && !out.isEmpty()) {
            out += QStringLiteral("00");
        } else if (w == QLatin1String("thousand") && !out.isEmpty()) {
            out += QStringLiteral("000");
        } else {
            return std::nullopt;
        }
    }
    return out;
}

bool SpokenCheck::namesCallsign(const QString &heard, const QStringList &callsignForms)
{
    const QStringList said = normalized(heard);
    for (const QString &form : callsignForms) {
        const QStringList callsign = normalized(form);
        // An empty form would match at any position, so a form without letters or digits is
        // skipped.
        if (callsign.isEmpty() || callsign.size() > said.size())
            continue;
        // Whole tokens must match in sequence: the form "delta 88" is found in "delta eighty eight
        // heading 090", but not in "delta eight eight one", which becomes "delta 881".
        for (qsizetype at = 0; at + callsign.size() <= said.size(); ++at) {
            if (said.mid(at, callsign.size()) == callsign)
                return true;
        }
    }
    return false;
}

QString SpokenCheck::sayAgain(const QString &reason)
{
    return QStringLiteral("Say again — ") + reason;
}

void SpokenCheck::decide(CoreRuntime &core, const QObject *receiver, const QString &contextJson, Line line,
                         const QStringList &readings, std::function<void(Decision)> done)
{
    core.callAsync(CoreCall::parseVoice, {line.heard, contextJson}, receiver,
                   [&core, receiver, contextJson, line, readings, done](CoreAnswer answer) mutable {
                       Decision decision;
                       decision.answer = answer;
                       const auto commands = ParsedCommands::read(answer);
                       // When the main wording yields no commands, the others are not read. The
                       // core's error becomes the reason and refusedByCheck stays false, which
                       // tells this case from a refusal by the checks.
                       if (!commands) {
                           decision.reason = commands.error();
                           done(std::move(decision));
                           return;
                       }
                       line.commandsJson = *commands;
                       QStringList others;
                       // Blank and repeated wordings are left out, since they would cost a core
                       // call and add nothing to compare.
                       for (const QString &r : readings)
                           if (!r.trimmed().isEmpty() && r != line.heard && !others.contains(r))
                               others.append(r);
                       readNext(core, receiver, contextJson, std::move(line), others, std::move(decision), std::move(done));
                   });
}

// Goes from checks on the whole line to checks on each command and returns the first reason found.
// A missing confidence or an empty list of callsign forms skips its check instead of failing it.
std::optional<QString> SpokenCheck::refusal(const Line &line)
{
    if (line.confidence && *line.confidence < leastConfidence)
        return QStringLiteral("not sure what was said.");
    if (!line.callsignForms.isEmpty() && !namesCallsign(line.heard, line.callsignForms))
        return QStringLiteral("no callsign on your frequency heard.");
    // The same audio heard two ways that would send different things: neither can be trusted.
    for (const Reading &r : line.otherReadings)
        if (!sameCommands(r.commandsJson, line.commandsJson))
            return QStringLiteral("heard both \"%1\" and \"%2\".").arg(line.heard, r.heard);

    // A heading or a speed is said in three digits; fewer is a number cut short (the end of the
    // line lost in noise: "heading zero niner zero" heard as "heading zero five").
    const QStringList tokens = normalized(line.heard);
    // Looks at the token after "heading" or "speed to". "heading zero five" becomes "heading 05",
    // two digits, and is refused; "heading zero niner zero" gives 090 and passes. A next token
    // that isn't all digits is passed over.
    for (qsizetype i = 0; i + 1 < tokens.size(); ++i) {
        const bool heading = tokens[i] == QLatin1String("heading");
        const bool speed = tokens[i] == QLatin1String("to") && i > 0 && tokens[i - 1] == QLatin1String("speed");
        if (!heading && !speed)
            continue;
        const QString &number = tokens[i + 1];
        const bool digits = !number.isEmpty() && std::all_of(number.begin(), number.end(), [](QChar c) { return c.isDigit(); });
        if (digits && number.size() != 3)
            return QStringLiteral("%1 %2 is cut short.").arg(heading ? QStringLiteral("heading") : QStringLiteral("speed"), number);
    }

    const QJsonDocument doc = QJsonDocument::fromJson(line.commandsJson.toUtf8());
    // A lone command object is wrapped in an array so that one loop serves both shapes.
    QJsonArray commands = doc.isArray() ? doc.array() : QJsonArray();
    if (doc.isObject())
        commands.append(doc.object());
    const QStringList words = wordsOf(line.heard);
    // Looked up in the whole line, so either word applies to each speed command in it.
    const bool increase = words.contains(QLatin1String("increase"));
    const bool reduce = words.contains(QLatin1String("reduce"));
    for (const QJsonValue &v : commands) {
        const QJsonObject c = v.toObject();
        const QString callsign = callsignOf(c);
        // Stays null for an unknown callsign, which returns below, so the speed checks can use the
        // pointer without testing it.
        const AircraftState *aircraft = nullptr;
        for (const AircraftState &a : line.onFrequency)
            if (a.callsign == callsign)
                aircraft = &a;
        if (!aircraft)
            return QStringLiteral("%1 isn't on your frequency.").arg(callsign.isEmpty() ? QStringLiteral("that aircraft") : callsign);
        // A kind other than the three below passes once its aircraft is found.
        const QString kind = c.value(QStringLiteral("kind")).toString();
        // What the seat may give and the aircraft can fly is the world's to say, in the words it
        // uses however a line is given; here only what a controller never says, heard as if said.
        if (kind == QLatin1String("heading")) {
            // A missing or non-integer value reads as 0 and is refused, so north has to be 360.
            // The message pads to three digits: 7 shows as 007.
            const int degrees = c.value(QStringLiteral("degrees")).toInt();
            if (degrees < 5 || degrees > 360 || degrees % 5 != 0)
                return QStringLiteral("heading %1 isn't one a controller gives.").arg(degrees, 3, 10, QLatin1Char('0'));
        } else if (kind == QLatin1String("speed")) {
            const int knots = c.value(QStringLiteral("knots")).toInt();
            if (knots % 5 != 0)
                return QStringLiteral("speed %1 isn't one a controller gives.").arg(knots);
            // The word said and the number heard must agree with what it flies now.
            if (aircraft->iasKts > 0 && increase && knots < aircraft->iasKts - 5)
                return QStringLiteral("\"increase\" to %1 knots, but %2 flies %3.").arg(knots).arg(callsign).arg(qRound(aircraft->iasKts));
            // Five knots of slack: at 250, "reduce" to 255 passes and to 260 is refused. A current
            // speed of zero or less skips the comparison.
            if (aircraft->iasKts > 0 && reduce && knots > aircraft->iasKts + 5)
                return QStringLiteral("\"reduce\" to %1 knots, but %2 flies %3.").arg(knots).arg(callsign).arg(qRound(aircraft->iasKts));
        } else if (kind == QLatin1String("altitude")) {
            const int feet = c.value(QStringLiteral("feet")).toInt();
            // 3500 passes, 3550 is refused.
            if (feet % 100 != 0)
                return QStringLiteral("%1 feet isn't an altitude a controller gives.").arg(feet);
        }
    }
    return std::nullopt;
}
