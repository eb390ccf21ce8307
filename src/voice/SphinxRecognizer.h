#pragma once

#include "voice/LiveRecognizer.h"

#include <functional>
#include <memory>
#include <optional>

// The live recognizer over pocketsphinx and its US English model, restricted to a grammar made
// from the contextual strings: an optional spoken callsign, then instructions. Audio is
// resampled to 16 kHz and decoded on a thread of the request's own; the decoder is made once
// and shared, one request at a time. At the end the line is decoded once more from the front
// end's mean over the whole line, and that reading is the final one. A line whose opening is
// clear is searched with a wide word-exit beam, and heard once more with the narrow one. Its
// confidence is 0 when the decoder never finished a sentence of the grammar (for a clear line,
// under either beam); otherwise it grows with the score gap to the nearest reading that would
// send something else. The whole readings of the live and final passes are kept: a line is
// sent only when they agree.
class SphinxRecognizer final : public LiveRecognizer
{
public:
    static QString defaultModelFolder();
    explicit SphinxRecognizer(QString modelFolder = defaultModelFolder());
    ~SphinxRecognizer() override;

    std::shared_ptr<LiveRequest> request(const QStringList &contextualStrings, int sampleRate, QObject *context,
                                         Heard heard) override;

    // The JSGF grammar for these strings, every word checked with `known` (a phrase with an
    // unknown word is left out); nothing when no instruction phrase survives.
    static std::optional<QString> grammar(const QStringList &contextualStrings,
                                          const std::function<bool(const QString &)> &known);
    // Whether the JSGF grammar takes the whole of `text` (lower-case words, one space apart).
    static bool holds(const QString &grammar, const QString &text);
    // What a reading would send: its words with numbers as digits, without the words that
    // change nothing. Readings that send the same thing are one to the checks above.
    static QStringList meaning(const QString &text);
    // A spoken callsign ("american nineteen sixty") with the other ways its number is said
    // ("american one niner six zero", "american one nine six zero"), itself first.
    static QStringList callsignForms(const QString &spoken);
    // The words instructions are read from besides the phrases: digits, tens, units, sides.
    static const QStringList &instructionWords();

    // Blocking, for tests and the benchmark: the final text of mono samples, and how sure
    // the decoder is of it.
    struct Hearing
    {
        QString text;
        std::optional<double> confidence;
        QStringList readings; // every pass's reading, the text among them
    };
    Hearing hear(const QStringList &contextualStrings, const std::vector<float> &samples, int sampleRate);
    QString decode(const QStringList &contextualStrings, const std::vector<float> &samples, int sampleRate)
    {
        return hear(contextualStrings, samples, sampleRate).text;
    }

    struct Decoder;

private:
    QString m_folder;
    std::shared_ptr<Decoder> m_decoder;
};
