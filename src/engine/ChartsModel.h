#pragma once

#include "engine/AnswerGuard.h"
#include "engine/InFlight.h"
#include "protocol/ChartItem.h"
#include "protocol/ChartOverlay.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <expected>
#include <functional>
#include <optional>

class CoreRuntime;

// The charts for the player's airfields, the ticked ones and their overlays, pulled from the
// core by the session's refresh after each snapshot: the list when the airfields change, the
// overlays when the ticks, the selection or the approach looked at change, else once a second.
class ChartsModel : public QObject
{
    Q_OBJECT
public:
    // An approach by its runway and type.
    struct Approach
    {
        QString runway;
        QString type;
        friend bool operator==(const Approach &, const Approach &) = default;
    };

    // The "charts" answer: the colour of each chart kind, and the charts in the core's order.
    struct ListData
    {
        QMap<QString, QString> colors;
        QList<ChartItem> charts;
        static std::expected<ListData, QString> decode(const QByteArray &json);
    };

    explicit ChartsModel(QObject *parent = nullptr);

    const QList<ChartItem> &list() const { return m_list; }
    const QMap<QString, QString> &colors() const { return m_colors; }
    const QSet<QString> &on() const { return m_on; }
    // Any write, even of the same ticks, makes the next refresh ask for overlays again.
    void setOn(const QSet<QString> &ids);
    void toggle(const QString &id);
    // The approach the dock shows; any write also makes the next refresh ask again.
    const std::optional<Approach> &lookingAt() const { return m_lookingAt; }
    void setLookingAt(const std::optional<Approach> &approach);
    const QList<ChartOverlay> &overlays() const { return m_overlays; }
    const QString &fieldsKey() const { return m_fieldsKey; }
    const QString &overlaysKey() const { return m_overlaysKey; }
    qint64 overlaysSec() const { return m_overlaysSec; }
    bool asking() const { return m_asking; }

    // The approach looked at as the core reads it: {"runway":…,"type":…} or "null".
    static QString lookingAtText(const std::optional<Approach> &approach);

    // Wall seconds for the bounded wait of a request in flight; the session gives its clock
    // (without one a request waits for its answer however long it takes).
    void setClock(std::function<double()> now) { m_now = std::move(now); }

    // Empties the list, ticks, overlays, approach looked at and airfields key; answers still
    // out are dropped when they come.
    virtual void reset();
    // Asks the core what is due for the airfields `fields`, the selected callsign `selected`
    // ("" for none) and world second `second`.
    virtual void update(CoreRuntime &core, const QStringList &fields, const QString &selected, qint64 second);

signals:
    void listChanged();
    void colorsChanged();
    void onChanged();
    void lookingAtChanged();
    void overlaysChanged();
    void fieldsKeyChanged();
    void overlaysKeyChanged();
    void overlaysSecChanged();
    void askingChanged();

private:
    void setList(const QList<ChartItem> &list);
    void setColors(const QMap<QString, QString> &colors);
    void setOverlays(const QList<ChartOverlay> &overlays);
    void setFieldsKey(const QString &key);
    void setOverlaysKey(const QString &key);
    void setOverlaysSec(qint64 sec);
    void setAsking(bool asking);
    // What an overlay answer must still describe to be kept: the airfields and the selection.
    QString overlayScope() const { return m_fieldsKey + QLatin1Char('\n') + m_selected; }

    QList<ChartItem> m_list;
    QMap<QString, QString> m_colors;
    QSet<QString> m_on;
    std::optional<Approach> m_lookingAt;
    QList<ChartOverlay> m_overlays;
    QString m_fieldsKey;
    QString m_overlaysKey;
    qint64 m_overlaysSec = -1;
    bool m_asking = false;

    QString m_selected;
    std::function<double()> m_now;
    AnswerGuard m_listGuard;
    AnswerGuard m_overlayGuard;
    InFlight m_overlayFlight;
};
