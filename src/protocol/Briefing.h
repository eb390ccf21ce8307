#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

// What the player reads about a position before taking it over. Decoded strictly: one
// missing or mis-typed key anywhere fails the whole briefing.
struct Briefing
{
    struct Piece
    {
        QString label;
        QString job;
        QString identity() const { return label; }
    };
    struct Field
    {
        QString field;
        QStringList runways;
        QString identity() const { return field; }
    };
    struct RunwayFinal { QString runway; QString final; };
    struct Arrival
    {
        QString flow;
        QStringList stars;
        QString feeder;
        QList<RunwayFinal> runways;
        QString identity() const { return flow; }
    };
    struct Departure
    {
        QString field;
        QString sid;
        QString climbTo;
        QString then;
        QString identity() const { return field + sid; }
    };
    struct Note
    {
        QString title;
        QString text;
        QStringList keys;
        QString identity() const { return title; }
    };

    QString kind;
    QString summary;
    QList<Piece> pieces;
    QList<Field> runways;
    QList<Arrival> arrivals;
    QList<Departure> departures;
    std::optional<QString> where;       // "Your airspace"; absent when missing or null
    std::optional<QList<Note>> notes;   // absent differs from an empty list

    static std::expected<Briefing, QString> decode(const QByteArray &json);
    static std::expected<Briefing, QString> fromJson(const QJsonValue &value);
};
