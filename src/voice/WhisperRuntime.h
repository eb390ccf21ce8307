#pragma once

#include "voice/ModelDownloader.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <expected>
#include <functional>
#include <optional>

// A runtime of the Whisper family of recognition models. Calls block; they are made from one
// worker thread at a time.
class WhisperRuntime
{
public:
    struct Config
    {
        QString modelFolder;
        bool download = false;
        bool load = true;
        bool prewarm = true;
        bool verbose = false;
        bool errorsOnly = true; // the runtime's own log
    };
    // The fixed English decoding settings, and the prompt tokens of one clip.
    struct Options
    {
        QString task = QStringLiteral("transcribe");
        QString language = QStringLiteral("en");
        bool detectLanguage = false;
        double temperature = 0;
        double temperatureStep = 0.2;
        int fallbacks = 5;
        int topK = 5;
        bool prefillPrompt = true;
        bool skipSpecialTokens = true;
        bool timestamps = false;
        bool wordTimestamps = false;
        bool suppressBlank = false;
        double compressionRatioThreshold = 2.4;
        double logProbThreshold = -1.0;
        double firstTokenLogProbThreshold = -1.5;
        double noSpeechThreshold = 0.6;
        double windowClipTime = 1.0;
        QList<int> promptTokens;
    };

    virtual ~WhisperRuntime() = default;
    // The variant's files for the program to fetch itself; none when download() fetches them.
    virtual std::optional<ModelListing> listing(const QString &variant) const
    {
        Q_UNUSED(variant);
        return std::nullopt;
    }
    // Fetches a model variant into `folder`; the folder that holds it.
    virtual std::expected<QString, QString> download(const QString &variant, const QString &folder,
                                                     const std::function<void(double)> &progress) = 0;
    virtual std::expected<void, QString> create(const Config &config) = 0;
    virtual bool hasTokenizer() const = 0;
    virtual QList<int> encode(const QString &text) const = 0;
    // Ids from this one on are special tokens.
    virtual int firstSpecialId() const = 0;
    // The texts of the results, in order.
    virtual std::expected<QStringList, QString> transcribe(const QString &path, const Options &options) = 0;
};

// What this computer has: no Whisper runtime can be installed here, so the model never comes
// and the live recognizer's text is used.
class NoWhisperRuntime final : public WhisperRuntime
{
public:
    static QString message() { return QStringLiteral("No speech runtime is installed on this computer."); }
    std::expected<QString, QString> download(const QString &, const QString &, const std::function<void(double)> &) override
    {
        return std::unexpected(message());
    }
    std::expected<void, QString> create(const Config &) override { return std::unexpected(message()); }
    bool hasTokenizer() const override { return false; }
    QList<int> encode(const QString &) const override { return {}; }
    int firstSpecialId() const override { return 0; }
    std::expected<QStringList, QString> transcribe(const QString &, const Options &) override
    {
        return std::unexpected(message());
    }
};
