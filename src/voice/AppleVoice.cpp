/*
 * Speaks a radio line with a voice, speed and pitch that all come from the hash of the line's
 * seed, so a speaker keeps the same sound from line to line. voice() works these out, hands them
 * to m_render and converts what comes back. The English voice list is built at the first pick and
 * kept from then on.
 */
#include "voice/AppleVoice.h"

#include "voice/EspeakSynth.h"
#include "voice/RadioAudio.h"

#include <algorithm>
#include <cmath>

AppleVoice::AppleVoice(const SystemVoiceList *voices, Render render, QObject *parent)
    : QObject(parent)
    , m_list(voices ? voices : &EspeakSynth::instance())
    , m_render(std::move(render))
{
    if (!m_render) {
        m_render = [](const QString &text, const QString &voice, int wpm, int pitch, QObject *context, Done done) {
            EspeakSynth::instance().synthesize({text, voice, wpm, pitch}, context, std::move(done));
        };
    }
}

QList<SystemVoice> AppleVoice::englishVoices(const QList<SystemVoice> &installed)
{
    QList<SystemVoice> english;
    for (const SystemVoice &v : installed)
        if (v.language.startsWith(QLatin1String("en")) && !v.novelty)
            english.append(v);
    QList<SystemVoice> enhanced;
    for (const SystemVoice &v : std::as_const(english))
        if (v.enhanced)
            enhanced.append(v);
    // With only 3 enhanced voices among 10, all 10 stay in use.
    QList<SystemVoice> list = enhanced.size() >= 4 ? enhanced : english;
    // pickVoice() chooses by index, so a fixed order keeps a hash on its voice however the system
    // lists them.
    std::sort(list.begin(), list.end(),
              [](const SystemVoice &a, const SystemVoice &b) { return a.identifier < b.identifier; });
    return list;
}

const QList<SystemVoice> &AppleVoice::english() const
{
    if (!m_english)
        m_english = englishVoices(m_list->voices());
    return *m_english;
}

std::optional<SystemVoice> AppleVoice::pickVoice(std::uint32_t hash, const QString &speaker) const
{
    const QList<SystemVoice> &list = english();
    if (list.isEmpty())
        return m_list->voiceFor(QStringLiteral("en-US"));
    // With 8 voices, hash 13 gives the pilot index 5 (13 % 8) and anyone else index 1 (13 % 3).
    const qsizetype n = speaker == QLatin1String("pilot") ? list.size() : std::min<qsizetype>(3, list.size());
    return list.at(qsizetype(hash % std::uint32_t(n)));
}

int AppleVoice::wordsPerMinute(double pace, std::uint32_t hash)
{
    // At a usable pace of 1, hash 0 gives rate 0.52 and 182 words a minute; hash 6 gives 0.58 and
    // 203.
    const float rate = float(VoiceLine::usablePace(pace)) * (0.52f + float(hash % 7) * 0.01f);
    return int(std::lround(175.0 * rate / 0.5));
}

int AppleVoice::pitch(std::uint32_t hash)
{
    // Hash 16 makes 2 steps: 0.9 + 0.10 = 1.0, so pitch 50. Hashes 0 to 7 share pitch 45 while
    // their rates differ.
    const double multiplier = 0.9 + double((hash / 8) % 6) * 0.05;
    return int(std::lround(50.0 * multiplier));
}

void AppleVoice::voice(const VoiceLine &line, Done done)
{
    const std::uint32_t h = stableSeedHash(line.seed);
    const std::optional<SystemVoice> v = pickVoice(h, line.speaker);
    m_render(line.spoken, v ? v->identifier : QStringLiteral("en-us"), wordsPerMinute(line.pace, h), pitch(h), this,
             [done = std::move(done)](std::optional<AudioBuffer> audio) {
                 // Audio without frames counts as a failure, so the caller has one case to handle.
                 if (!audio || audio->frames() == 0)
                     return done(std::nullopt);
                 done(RadioAudio::convert(*audio));
             });
}

void AppleVoice::stopNow()
{
    EspeakSynth::instance().stopAll();
}
