#pragma once

#include "radar/TagDensity.h"

#include <QObject>

class SettingsStore;

// The player's persisted scope preferences. Every assignment writes its key to the settings
// store (also an unchanged value; the store coalesces the disk writes); observers hear only
// real changes. Main thread only.
class ScopeSettings : public QObject
{
    Q_OBJECT
public:
    static inline const QString kFocusKey = QStringLiteral("scopeFocus");
    static inline const QString kDensityKey = QStringLiteral("tagDensity");
    static inline const QString kPtlKey = QStringLiteral("ptlMin");
    static inline const QString kRingsKey = QStringLiteral("rangeRings");
    static constexpr qint64 kMaxPtlMin = 5;

    // Reads the four keys; a missing key or one of another type gives its default
    // (focus view on, density focus, 2 minutes, range rings on).
    explicit ScopeSettings(QObject *parent = nullptr);
    explicit ScopeSettings(SettingsStore &store, QObject *parent = nullptr);

    bool focusView() const { return m_focusView; }
    TagDensity tagDensity() const { return m_tagDensity; }
    // Minutes of predicted track line, 0…5; 0 draws none. Values outside read and set as the
    // nearest end.
    qint64 ptlMin() const { return m_ptlMin; }
    bool rangeRings() const { return m_rangeRings; }

    void setFocusView(bool on);
    void setTagDensity(TagDensity density);
    void setPtlMin(qint64 minutes);
    void setRangeRings(bool on);

signals:
    void focusViewChanged(bool on);
    void tagDensityChanged(TagDensity density);
    void ptlMinChanged(qint64 minutes);
    void rangeRingsChanged(bool on);
    // Any of the four changed.
    void changed();

private:
    SettingsStore &m_store;
    bool m_focusView = true;
    TagDensity m_tagDensity = TagDensity::Focus;
    qint64 m_ptlMin = 2;
    bool m_rangeRings = true;
};
