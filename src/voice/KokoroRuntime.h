#pragma once

#include "voice/ModelDownloader.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

// A runtime of the 82M-parameter neural voice model. Calls block and are made from one worker
// thread at a time.
class KokoroRuntime
{
public:
    virtual ~KokoroRuntime() = default;
    // The model's and voices' files for the program to fetch itself before prepare(); none when
    // prepare() fetches them.
    virtual std::optional<ModelListing> listing() const { return std::nullopt; }
    // Opens a synthesizer over the model folder.
    virtual std::expected<void, QString> create(const QString &folder) = 0;
    // Fetches whatever of the model and the voices is missing into the folder, then loads them.
    virtual std::expected<void, QString> prepare(const QStringList &voiceIds) = 0;
    // A WAV file of the text in that voice.
    virtual std::expected<QByteArray, QString> synthesize(const QString &text, const QString &voiceId, float speed) = 0;
};
