// Hold to Talk end to end over the real core script and the local engine: at the busiest
// position with the relief over, a line spoken by the system voice ("<callsign>, turn left
// heading one eight zero") goes through the capture as if the player said it; the live
// recognizer hears it, the engine turns the aircraft, the voice log keeps the call and the
// pilot's readback is spoken after.
#include "SpokenWav.h"
#include "RadioRoad.h"
#include "VoiceTestKit.h"

#include "../common/CoreAsk.h"
#include "engine/SessionRoadKit.h"
#include "voice/AppleVoice.h"
#include "voice/HoldToTalk.h"
#include "voice/HostedSpeech.h"
#include "voice/SphinxRecognizer.h"
#include "voice/VoiceLog.h"
#include "voice/WavFileCapture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSignalSpy>

#include <cmath>

using namespace voicekit;

namespace {

QSet<QString> dictionaryWords()
{
    QSet<QString> words;
    QFile f(SphinxRecognizer::defaultModelFolder() + QStringLiteral("/cmudict-en-us.dict"));
    if (!f.open(QIODevice::ReadOnly))
        return words;
    while (!f.atEnd()) {
        const QByteArray line = f.readLine();
        words.insert(QString::fromUtf8(line.left(line.indexOf(' '))));
    }
    return words;
}

double headingGap(double a, double b)
{
    const double d = std::fmod(std::abs(a - b), 360.0);
    return d > 180 ? 360 - d : d;
}
} // namespace

class TestHoldToTalkStandIn : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!runtimeBuilt())
            QSKIP("The core script and local engine are not built.");
        if (EspeakSynth::instance().voices().isEmpty())
            QSKIP("The speech synthesizer's data is not installed.");
        if (!QFileInfo::exists(SphinxRecognizer::defaultModelFolder() + QStringLiteral("/en-us/mdef")))
            QSKIP("The pocketsphinx English model is not installed.");
    }

    void spokenTurnIsFlown()
    {
        QTemporaryDir dir;
        const QString wav = dir.filePath(QStringLiteral("said.wav"));
        RadioRoad radio;
        SettingsStore logStore(dir.filePath(QStringLiteral("log.json")));
        VoiceLog log(logStore, dir.filePath(QStringLiteral("VoiceLog")));
        SphinxRecognizer sphinx;
        HostedSpeech hosted;
        HoldToTalk *ptt = nullptr;
        Road road([&](SessionParts &p) {
            radio.install(p);
            p.pushToTalk = [&]() -> PushToTalk * {
                HoldToTalk::Parts parts;
                parts.capture = [&] { return std::make_unique<WavFileCapture>(wav); };
                parts.live = &sphinx;
                parts.engines = [&] { return QList<SpeechEngine *>{&hosted}; };
                parts.log = &log;
                parts.tempFolder = dir.path();
                // What is heard is under test here, not how long a loaded machine takes to decode it:
                // a final cut short reads as a partial.
                parts.liveCatchUpMs = 60000;
                ptt = new HoldToTalk(std::move(parts));
                return ptt;
            };
        });
        QVERIFY(ptt);
        road->onVoiceLogClose = [&](const std::optional<QString> &id, const std::optional<QString> &parsed,
                                    const QString &result, bool sent) { log.close(id, parsed, result, sent); };
        radio.startDevice();

        QVERIFY(road.seatedAtTheBusiest());

        // One of the player's flying aircraft whose spoken callsign the recognizer's dictionary
        // knows, taken from the relieved controller. The recognizer mishears some lines, and is
        // unsure of others: neither is sent, and the line is said to another aircraft (at most three).
        const QSet<QString> known = dictionaryWords();
        std::optional<AircraftState> target;
        QString spoken, said, expected;
        QSet<QString> tried;
        qint64 lengthMs = 0;
        qsizetype voicedBefore = 0;
        std::unique_ptr<QSignalSpy> answered;
        for (int attempt = 0; attempt < 3; ++attempt) {
            QVERIFY(waitFor([&] {
                QList<AircraftState> mine;
                QJsonArray callsigns;
                for (const AircraftState &a : road->aircraft())
                    if (road->mySectorIds().contains(a.ownerSectorId) && flying(a) && !tried.contains(a.id)) {
                        mine.append(a);
                        callsigns.append(a.callsign);
                    }
                // Their spoken forms in one call, as the press asks for them.
                const CoreAnswer answer = askCore(*road.core, QStringLiteral("spokenCallsigns"),
                                                  {QString::fromUtf8(QJsonDocument(callsigns).toJson(QJsonDocument::Compact))});
                const QJsonArray forms = QJsonDocument::fromJson(answer.value_or(QString()).toUtf8()).array();
                for (qsizetype i = 0; i < mine.size() && i < forms.size(); ++i) {
                    const QString form = forms[i].toString();
                    const QStringList words = form.split(QLatin1Char(' '), Qt::SkipEmptyParts);
                    // Plain words only: a spelled-out acronym ("UPS") reads differently to each side.
                    const auto plain = [&](const QString &w) { return (w.size() == 1 || w != w.toUpper()) && known.contains(w.toLower()); };
                    if (!words.isEmpty() && std::all_of(words.begin(), words.end(), plain)) {
                        target = mine[i];
                        spoken = form;
                        return true;
                    }
                }
                return false;
            }));
            tried.insert(target->id);
            QVERIFY(road.takeFromRelieved(*target));

            // The plain US voice says the line; it becomes the "microphone".
            said = spoken + QStringLiteral(", turn left heading one eight zero");
            const auto voice = spoken::say(said);
            QVERIFY(voice);
            QVERIFY(spoken::writeWav(wav, spoken::padded(*voice), voice->sampleRate()));
            lengthMs = qint64(1000.0 * (voice->frames() + voice->sampleRate()) / voice->sampleRate());

            answered = std::make_unique<QSignalSpy>(road.session.get(), &EngineSession::commandAnswered);
            voicedBefore = radio.noting->voiced.size();
            QSignalSpy played(ptt, &HoldToTalk::inputEnded);
            road->beginTalking(target);
            QVERIFY(waitFor([&] { return ptt->state() == PushToTalk::State::listening; }));
            // Held until the whole line has gone in, however long a busy machine takes, then let go.
            QVERIFY(waitFor([&] { return !played.isEmpty(); }, 60000));
            QVERIFY(waitFor([&] { return ptt->peakLevel() > 0.12f; }));
            road->finishTalking(target);
            QVERIFY(waitFor([&] { return road->heardCount() == attempt + 1; }));

            expected = said.toLower().remove(QLatin1Char(','));
            QVERIFY(road->lastHeard());
            const bool sent = road->lastHeard()->result == QStringLiteral("Sent");
            if (road->lastHeard()->text == expected && sent)
                break;
            qWarning("heard \"%s\" as \"%s\" (%s)", qPrintable(expected), qPrintable(road->lastHeard()->text),
                     qPrintable(road->lastHeard()->result));
            // Misheard, or heard right with a near rival reading ("one six zero" close behind):
            // never sent, the player is asked to say it again.
            QVERIFY2(!sent, qPrintable(road->lastHeard()->text));
            QVERIFY(waitFor([&] { return ptt->state() == PushToTalk::State::idle; }));
        }

        // Heard as said, read and sent.
        QCOMPARE(road->lastHeard()->text, expected);
        QCOMPARE(road->lastHeard()->result, QStringLiteral("Sent"));
        QVERIFY(road->lastHeard()->ok);
        QCOMPARE(ptt->lastEngine(), QStringLiteral("apple"));
        QCOMPARE(ptt->state(), PushToTalk::State::idle);

        // The engine takes a left turn to magnetic 180 (true 192 here) and the aircraft turns.
        QVERIFY(waitFor([&] { return !answered->isEmpty(); }));
        QVERIFY2(answered->first().at(1).toBool(), qPrintable(answered->first().at(2).toString()));
        constexpr double variation = 12;
        const double startGap = headingGap(target->hdgDeg, 180 + variation);
        QVERIFY(waitFor([&] {
            for (const AircraftState &a : road->aircraft())
                if (a.id == target->id) {
                    if (headingGap(a.assignedHdgDeg, 180 + variation) > 3)
                        return false;
                    const double turnedLeft = std::fmod(target->hdgDeg - a.hdgDeg + 360.0, 360.0);
                    return startGap < 10 || (turnedLeft > 3 && turnedLeft < 180);
                }
            return false;
        }, 30000));

        // The voice log keeps the clip and the call's record.
        const QStringList ids = log.callIds();
        QCOMPARE(ids.size(), qsizetype(tried.size()));
        // The call that was heard right (earlier ones were misheard and refused).
        QString base;
        QJsonObject entry;
        for (const QString &id : ids) {
            QFile json(log.folder() + QLatin1Char('/') + id + QStringLiteral(".json"));
            QVERIFY(json.open(QIODevice::ReadOnly));
            const QJsonObject e = QJsonDocument::fromJson(json.readAll()).object();
            if (e.value(QStringLiteral("used")).toString() == expected) {
                base = log.folder() + QLatin1Char('/') + id;
                entry = e;
            }
        }
        QVERIFY(!base.isEmpty());
        QVERIFY(QFileInfo(base + QStringLiteral(".m4a")).size() > 1000);
        QCOMPARE(entry.value(QStringLiteral("usedEngine")).toString(), QStringLiteral("apple"));
        QCOMPARE(entry.value(QStringLiteral("result")).toString(), QStringLiteral("sent"));
        QCOMPARE(entry.value(QStringLiteral("used")).toString(), expected);
        QVERIFY(entry.value(QStringLiteral("sent")).toBool());
        QVERIFY(entry.value(QStringLiteral("durationMs")).toInt() >= lengthMs);
        // The temporary clip is gone.
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("ptt-*")}), QStringList());

        // The pilot's readback is spoken after.
        QVERIFY(waitFor([&] {
            for (qsizetype i = voicedBefore; i < radio.noting->voiced.size(); ++i)
                if (radio.noting->voiced[i].startsWith(target->callsign + QStringLiteral(": ")))
                    return true;
            return false;
        }, 60000));
    }
};

QTEST_MAIN(TestHoldToTalkStandIn)
#include "tst_holdtotalk_standin.moc"
