#pragma once

#include "protocol/SeatKind.h"
#include "voice/SphinxRecognizer.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class JSCoreHost;

// Hold to Talk's hearing measured on sound files: the grammar built from the spoken forms of
// the callsigns on the frequency (asked of the core, as a press does) and the runways of the
// seat's field, the live recognizer, and the game's own decision on what it heard (the core's
// reading of every reading, and the checks on how well it was heard).
class HearBench
{
public:
    // Mono 16-bit WAV of the samples; false when the file couldn't be written whole.
    static bool writeWav(const QString &path, const std::vector<float> &samples, int rate);

    struct Result
    {
        QString file;
        QString heard;
        std::optional<QString> sent; // the instructions that would go out (JSON)
        QString refused;             // why not, when they wouldn't
        std::optional<double> confidence;
        // file, heard, the JSON or "refused: <reason>", the confidence; tab-separated.
        QString line() const;
    };
    struct Tally
    {
        int right = 0;     // sent, and what was said
        int refused = 0;   // not sent (heard right or not)
        int wrongSent = 0; // sent, and not what was said
        int total() const { return right + refused + wrongSent; }
    };
    struct Tallies
    {
        std::map<QString, Tally> bySet; // "clean", "20 dB", "10 dB"
    };

    // One clip of the set: what was said, to whom, and how.
    struct Clip
    {
        QString file; // relative to the set's folder
        QString set;
        QStringList callsigns;
        QString said;
    };
    static QList<Clip> clipSet();
    // Synthesizes the set into `folder` with its manifest; the number of clips made.
    static std::expected<int, QString> makeClips(const QString &folder);

    // The seat the lines are heard at: its kind and its field.
    struct Seat
    {
        SeatKind kind = SeatKind::approach;
        QString field = QStringLiteral("KLAX");
    };
    // "approach:KLAX", "tower:KSAN", "center" (at KLAX); none for anything else.
    static std::optional<Seat> seatFrom(const QString &text);

    // Over the core script beside the program (or `coreScript`).
    explicit HearBench(const QString &coreScript = {});
    ~HearBench();
    // Why it can't run (no core, no recognizer model); empty when it can.
    QString problem() const;
    void setSeat(const Seat &seat);
    const Seat &seat() const { return m_seat; }
    // The runways of the seat's field, as the map has them.
    QStringList runways() const;

    Result hearFile(const QString &path, const QStringList &callsigns);
    Result hearSamples(const QString &name, const std::vector<float> &mono, int rate, const QStringList &callsigns);
    // The core's reading of a line said to these callsigns at the seat (no checks): JSON
    // commands or none.
    std::optional<QString> readLine(const QString &text, const QStringList &callsigns);
    std::expected<Tallies, QString> runClipSet(const QString &folder, const std::function<void(const Result &)> &each = {});

private:
    QStringList spokenForms(const QStringList &callsigns);
    QString contextJson(const QStringList &callsigns) const;

    std::unique_ptr<JSCoreHost> m_core;
    Seat m_seat;
    QHash<QString, QStringList> m_runwaysByField;
    SphinxRecognizer m_sphinx;
    QString m_problem;
};
