#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <expected>
#include <functional>
#include <optional>

// The components and data the app is built with, from the acknowledgements file beside the
// binary, with the licence texts it names.
struct Acknowledgements
{
    struct Item
    {
        QString id;
        QString name;
        std::optional<QString> version;
        QString platforms;
        QString use;
        QString licence;
        std::optional<QString> copyright;
        QString url;
        std::optional<QString> note;
        std::optional<QString> text;
        QStringList files;
        bool operator==(const Item &) const = default;

        // The name, then a space and the version when there is one.
        QString heading() const { return version ? name + QLatin1Char(' ') + *version : name; }
    };
    struct Section
    {
        QString title;
        QList<Item> items;
    };

    QString intro;
    QList<Section> sections;

    static std::expected<Acknowledgements, QString> decode(const QByteArray &json);
    // The shipped file, read and decoded once per process; none when missing or broken.
    static const std::optional<Acknowledgements> &shipped();

    // The item's texts, in order: its "text", then each file's contents (via `readFile`,
    // none when missing or not UTF-8) or its missing-file line.
    static QStringList texts(const Item &item, const std::function<std::optional<QString>(const QString &name)> &readFile);
    // Each text opened by a separator line, then split at blank lines; empty pieces dropped.
    static QStringList paragraphs(const QStringList &texts);
    // A file beside the binary read as UTF-8 text.
    static std::optional<QString> readResource(const QString &name);

    static constexpr const char *missingText = "The acknowledgements are missing from this build.";
};
