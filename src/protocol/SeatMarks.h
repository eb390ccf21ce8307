#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <expected>
#include <optional>

// The core's "seatMarks" answer: labels and outlined volumes derived from the open positions.
struct SeatMarks
{
    struct Label
    {
        QList<double> pos; // [lat, lon]
        QString text;
        std::optional<QString> sub; // a second line
        bool mine = false;

        friend bool operator==(const Label &, const Label &) = default;
    };
    struct Volume
    {
        QList<QList<double>> pts;
        QString band;
        QList<bool> inner;

        friend bool operator==(const Volume &, const Volume &) = default;
    };

    QList<Label> labels;
    QList<Volume> volumes;

    static const SeatMarks &empty();
    // Strict: every key required except a label's `sub`.
    static std::expected<SeatMarks, QString> fromJson(const QByteArray &json);

    friend bool operator==(const SeatMarks &, const SeatMarks &) = default;
};
