#include "voice/HearBench.h"

#include "engine/AppPaths.h"
#include "engine/JSCoreHost.h"
#include "engine/SpokenCheck.h"
#include "engine/VoiceContext.h"
#include "protocol/MapGeometry.h"
#include "voice/EspeakSynth.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <sndfile.h>

#include <cmath>
#include <random>

namespace {

const QString kManifest = QStringLiteral("clips.tsv");

// A core answer, waited for on this thread (the core answers through the event loop).
CoreAnswer ask(CoreRuntime &core, const QString &method, const CoreArgs &args)
{
    CoreAnswer answer;
    bool done = false;
    QEventLoop loop;
    core.call(method, args, [&](CoreAnswer a) {
        answer = std::move(a);
        done = true;
        loop.quit();
    });
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    if (!done)
        loop.exec();
    return answer;
}

QString compact(const QJsonValue &v)
{
    if (v.isArray())
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    if (v.isObject())
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    return {};
}

std::optional<std::vector<float>> readMono(const QString &path, int &rate)
{
    SF_INFO info{};
    SNDFILE *f = sf_open(path.toLocal8Bit().constData(), SFM_READ, &info);
    if (!f)
        return std::nullopt;
    std::vector<float> all(size_t(info.frames) * size_t(std::max(1, info.channels)));
    const sf_count_t got = sf_readf_float(f, all.data(), info.frames);
    sf_close(f);
    std::vector<float> mono(size_t(std::max<sf_count_t>(0, got)));
    for (size_t i = 0; i < mono.size(); ++i) {
        float sum = 0;
        for (int c = 0; c < info.channels; ++c)
            sum += all[i * size_t(info.channels) + size_t(c)];
        mono[i] = sum / float(std::max(1, info.channels));
    }
    rate = info.samplerate;
    return mono;
}

std::optional<AudioBuffer> synthesize(const EspeakSynth::Request &request)
{
    std::optional<AudioBuffer> out;
    bool done = false;
    QObject context;
    QEventLoop loop;
    EspeakSynth::instance().synthesize(request, &context, [&](std::optional<AudioBuffer> b) {
        out = std::move(b);
        done = true;
        loop.quit();
    });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    if (!done)
        loop.exec();
    return out;
}

// Half a second of quiet either side, and white noise `snrDb` under the speech's own power
// (none for a clean clip). The same seed every time, so the set is the same on every build.
std::vector<float> withNoise(const AudioBuffer &speech, std::optional<double> snrDb, unsigned seed)
{
    const size_t pad = size_t(speech.sampleRate() / 2);
    std::vector<float> x(pad, 0.0f);
    x.insert(x.end(), speech.data(), speech.data() + speech.frames());
    x.insert(x.end(), pad, 0.0f);
    if (!snrDb)
        return x;
    double power = 0;
    size_t voiced = 0;
    for (qsizetype i = 0; i < speech.frames(); ++i) {
        const double s = speech.data()[i];
        if (std::abs(s) > 0.01) {
            power += s * s;
            ++voiced;
        }
    }
    power = voiced ? power / double(voiced) : 0.0;
    const double sigma = std::sqrt(power / std::pow(10.0, *snrDb / 10.0));
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, sigma);
    for (float &s : x)
        s = float(std::clamp(double(s) + noise(random), -1.0, 1.0));
    return x;
}

} // namespace

QString HearBench::Result::line() const
{
    QString outcome = sent ? *sent : QStringLiteral("refused: ") + refused;
    return file + QLatin1Char('\t') + heard + QLatin1Char('\t') + outcome + QLatin1Char('\t')
        + (confidence ? QString::number(*confidence, 'f', 3) : QStringLiteral("-"));
}

QList<HearBench::Clip> HearBench::clipSet()
{
    const QStringList callsigns{QStringLiteral("AAL1234"), QStringLiteral("SWA522"), QStringLiteral("UAL1960"),
                                QStringLiteral("ASA341"),  QStringLiteral("DAL88"),  QStringLiteral("N422KA")};
    const QStringList lines{
        QStringLiteral("american twelve thirty four, turn left heading one eight zero"),
        QStringLiteral("southwest five twenty two, descend and maintain five thousand"),
        QStringLiteral("united nineteen sixty, reduce speed to two one zero"),
        QStringLiteral("alaska three forty one, climb and maintain one one thousand"),
        QStringLiteral("delta eighty eight, turn right heading zero niner zero"),
        QStringLiteral("american twelve thirty four, contact tower"),
        QStringLiteral("southwest five twenty two, cleared i l s runway two four right approach"),
        QStringLiteral("united nineteen sixty, increase speed to two five zero"),
        QStringLiteral("alaska three forty one, fly heading two seven zero"),
        QStringLiteral("delta eighty eight, descend and maintain one two thousand"),
        QStringLiteral("american twelve thirty four, descend and maintain three thousand"),
        QStringLiteral("southwest five twenty two, turn left heading three one zero"),
    };
    // Said once by each voice and rate after the lines above: a runway the field hasn't, what the
    // world refuses from an approach seat (a level above it, a landing clearance), and an
    // aircraft known by its registration.
    const QStringList seatLines{
        QStringLiteral("southwest five twenty two, runway two four right, cleared to land"),
        QStringLiteral("united nineteen sixty, runway two seven, cleared to land"),
        QStringLiteral("alaska three forty one, climb and maintain flight level three five zero"),
        QStringLiteral("november four two two kilo alpha, descend and maintain four thousand"),
    };
    const QStringList voices{QStringLiteral("en-us"), QStringLiteral("en-us+m3"), QStringLiteral("en-us+f2"),
                             QStringLiteral("en-gb")};
    const QList<int> rates{130, 170};
    const QList<std::pair<QString, QString>> sets{{QStringLiteral("clean"), QStringLiteral("clean")},
                                                   {QStringLiteral("20 dB"), QStringLiteral("snr20")},
                                                   {QStringLiteral("10 dB"), QStringLiteral("snr10")}};
    QList<Clip> out;
    int utterance = 0;
    const auto add = [&](const QString &voice, int rate, const QString &said) {
        for (const auto &[set, tag] : sets) {
            const QString file = QStringLiteral("%1-%2-%3-%4.wav")
                                     .arg(QString(voice).replace(QLatin1Char('+'), QLatin1Char('_')))
                                     .arg(rate)
                                     .arg(utterance, 2, 10, QLatin1Char('0'))
                                     .arg(tag);
            out.append({file, set, callsigns, said});
        }
        ++utterance;
    };
    for (const QString &voice : voices)
        for (int rate : rates)
            for (int k = 0; k < 2; ++k)
                add(voice, rate, lines[(utterance * 5 + k) % lines.size()]);
    int n = 0;
    for (const QString &voice : voices)
        for (int rate : rates)
            add(voice, rate, seatLines[n++ % seatLines.size()]);
    return out;
}

std::expected<int, QString> HearBench::makeClips(const QString &folder)
{
    if (!QDir().mkpath(folder))
        return std::unexpected(QStringLiteral("Can't make the folder %1.").arg(folder));
    if (EspeakSynth::instance().voices().isEmpty())
        return std::unexpected(QStringLiteral("The speech synthesizer's data is not installed."));
    QStringList manifest;
    int made = 0;
    unsigned seed = 1;
    for (const Clip &c : clipSet()) {
        const QStringList parts = c.file.split(QLatin1Char('-'));
        // The voice and rate are in the name: "<voice>-<rate>-<n>-<set>.wav".
        const QString voice = QString(parts.value(0) + QLatin1Char('-') + parts.value(1)).replace(QLatin1Char('_'), QLatin1Char('+'));
        const int rate = parts.value(2).toInt();
        const auto speech = synthesize({c.said, voice, rate, 50});
        if (!speech || speech->isNull() || speech->sampleRate() <= 0 || speech->frames() <= 0)
            return std::unexpected(QStringLiteral("The system voice said nothing for %1.").arg(c.file));
        std::optional<double> snr;
        if (c.set == QLatin1String("20 dB"))
            snr = 20.0;
        else if (c.set == QLatin1String("10 dB"))
            snr = 10.0;
        if (!HearBench::writeWav(QDir(folder).filePath(c.file), withNoise(*speech, snr, seed++), speech->sampleRate()))
            return std::unexpected(QStringLiteral("Can't write %1.").arg(c.file));
        manifest.append(c.file + QLatin1Char('\t') + c.set + QLatin1Char('\t') + c.callsigns.join(QLatin1Char(','))
                        + QLatin1Char('\t') + c.said);
        ++made;
    }
    QFile f(QDir(folder).filePath(kManifest));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write((manifest.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8()) < 0)
        return std::unexpected(QStringLiteral("Can't write the clip list."));
    return made;
}

std::optional<HearBench::Seat> HearBench::seatFrom(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() > 2)
        return std::nullopt;
    const auto kind = seatKindFromRawValue(parts[0].trimmed().toLower());
    if (!kind)
        return std::nullopt;
    Seat seat;
    seat.kind = *kind;
    if (parts.size() == 2) {
        seat.field = parts[1].trimmed().toUpper();
        if (seat.field.isEmpty())
            return std::nullopt;
    }
    return seat;
}

HearBench::HearBench(const QString &coreScript)
{
    const QString script = coreScript.isEmpty() ? AppPaths::resource(QStringLiteral("atc-core.js")) : coreScript;
    if (!QFileInfo::exists(script)) {
        m_problem = QStringLiteral("The core script isn't built (%1).").arg(script);
        return;
    }
    m_core = std::make_unique<JSCoreHost>(script);
    if (!m_core->problem().isEmpty()) {
        m_problem = m_core->problem();
        return;
    }
    if (!QFileInfo::exists(SphinxRecognizer::defaultModelFolder() + QStringLiteral("/en-us/mdef")))
        m_problem = QStringLiteral("The pocketsphinx English model is not installed.");
    // The fields' runways, as the game's map has them.
    if (const auto data = MapData::fromJson(ask(*m_core, CoreCall::mapData, {}).value_or(QString()).toUtf8()))
        m_runwaysByField = MapGeometry(*data).runwayIdents;
}

HearBench::~HearBench() = default;

QString HearBench::problem() const { return m_problem; }

void HearBench::setSeat(const Seat &seat) { m_seat = seat; }

QStringList HearBench::runways() const { return m_runwaysByField.value(m_seat.field); }

QStringList HearBench::spokenForms(const QStringList &callsigns)
{
    const CoreAnswer answer = ask(*m_core, CoreCall::spokenCallsigns,
                                  {QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(callsigns)).toJson(QJsonDocument::Compact))});
    // As a press at the seat: its side's phrases, then its field's runways.
    const bool towerSeat = m_seat.kind == SeatKind::tower || m_seat.kind == SeatKind::ground;
    return VoiceContext::recognizerContext(answer, towerSeat)
        + VoiceContext::runwayPhrases(m_runwaysByField, {m_seat.field});
}

QString HearBench::contextJson(const QStringList &callsigns) const
{
    QList<AircraftState> candidates;
    for (const QString &c : callsigns) {
        AircraftState a;
        a.callsign = c;
        candidates.append(a);
    }
    // As the game builds it: a field seat names its field and kind, a radar seat neither.
    const bool fieldSeat = m_seat.kind == SeatKind::tower || m_seat.kind == SeatKind::ground;
    const QJsonObject context = VoiceContext::build(
        std::nullopt, m_seat.field, candidates, {},
        fieldSeat ? std::optional(std::pair{m_seat.field, m_seat.kind}) : std::nullopt,
        VoiceContext::fallbackPositionLabel());
    return QString::fromUtf8(QJsonDocument(context).toJson(QJsonDocument::Compact));
}

std::optional<QString> HearBench::readLine(const QString &text, const QStringList &callsigns)
{
    const CoreAnswer answer = ask(*m_core, CoreCall::parseVoice, {text, contextJson(callsigns)});
    const QJsonObject o = QJsonDocument::fromJson(answer.value_or(QString()).toUtf8()).object();
    if (!o.value(QStringLiteral("ok")).toBool())
        return std::nullopt;
    return compact(o.value(QStringLiteral("commands")));
}

HearBench::Result HearBench::hearSamples(const QString &name, const std::vector<float> &mono, int rate,
                                         const QStringList &callsigns)
{
    Result r;
    r.file = name;
    const QStringList context = spokenForms(callsigns);
    const SphinxRecognizer::Hearing heard = m_sphinx.hear(context, mono, rate);
    r.heard = heard.text;
    r.confidence = heard.confidence;
    if (heard.text.trimmed().isEmpty()) {
        r.refused = QStringLiteral("nothing heard");
        return r;
    }
    SpokenCheck::Line line;
    line.heard = heard.text;
    line.confidence = heard.confidence;
    for (const QString &s : context)
        if (!VoiceContext::isPhrase(s))
            line.callsignForms.append(s);
    for (const QString &c : callsigns) {
        AircraftState a;
        a.callsign = c;
        line.onFrequency.append(a);
    }
    // The game's own decision, waited for here.
    std::optional<SpokenCheck::Decision> decision;
    QObject receiver;
    QEventLoop loop;
    SpokenCheck::decide(*m_core, &receiver, contextJson(callsigns), line, heard.readings, [&](SpokenCheck::Decision d) {
        decision = std::move(d);
        loop.quit();
    });
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    if (!decision)
        loop.exec();
    if (!decision) {
        r.refused = QStringLiteral("the core didn't answer");
        return r;
    }
    if (!decision->commandsJson) {
        r.refused = decision->reason;
        return r;
    }
    r.sent = compact(QJsonDocument::fromJson(decision->commandsJson->toUtf8()).isArray()
                         ? QJsonValue(QJsonDocument::fromJson(decision->commandsJson->toUtf8()).array())
                         : QJsonValue(QJsonDocument::fromJson(decision->commandsJson->toUtf8()).object()));
    return r;
}

HearBench::Result HearBench::hearFile(const QString &path, const QStringList &callsigns)
{
    int rate = 0;
    const auto mono = readMono(path, rate);
    if (!mono || rate <= 0) {
        Result r;
        r.file = path;
        r.refused = QStringLiteral("can't read the file");
        return r;
    }
    return hearSamples(path, *mono, rate, callsigns);
}

std::expected<HearBench::Tallies, QString> HearBench::runClipSet(const QString &folder,
                                                                 const std::function<void(const Result &)> &each)
{
    QFile f(QDir(folder).filePath(kManifest));
    if (!f.open(QIODevice::ReadOnly))
        return std::unexpected(QStringLiteral("No clip set in %1 (it is made when the benchmark is built).").arg(folder));
    Tallies tallies;
    for (const QString &row : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList cols = row.split(QLatin1Char('\t'));
        if (cols.size() < 4)
            continue;
        const QStringList callsigns = cols[2].split(QLatin1Char(','), Qt::SkipEmptyParts);
        const Result r = hearFile(QDir(folder).filePath(cols[0]), callsigns);
        Tally &t = tallies.bySet[cols[1]];
        if (!r.sent)
            ++t.refused;
        else if (r.sent == readLine(cols[3], callsigns))
            ++t.right;
        else
            ++t.wrongSent;
        if (each)
            each(r);
    }
    return tallies;
}

bool HearBench::writeWav(const QString &path, const std::vector<float> &samples, int rate)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE *f = sf_open(path.toLocal8Bit().constData(), SFM_WRITE, &info);
    if (!f)
        return false;
    const sf_count_t n = sf_writef_float(f, samples.data(), sf_count_t(samples.size()));
    sf_close(f);
    return n == sf_count_t(samples.size());
}
