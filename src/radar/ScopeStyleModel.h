#pragma once

#include "radar/ScopeStyle.h"

#include <QObject>

class SettingsStore;

// Holds the one scope style every scope reads. Every write saves at once to the settings
// store, which coalesces the disk writes of a slider drag. Main thread only.
class ScopeStyleModel : public QObject
{
    Q_OBJECT
public:
    static inline const QString kKey = QStringLiteral("scopeStyle");

    // The shared model over the app's settings store, made on first use.
    static ScopeStyleModel &shared();

    // A model over `store`, loaded from it (tests and previews).
    explicit ScopeStyleModel(SettingsStore &store, QObject *parent = nullptr);

    const ScopeStyle &style() const { return m_style; }
    // Whole-value write: saved always, observers told only when some field differs.
    void setStyle(const ScopeStyle &style);
    // One-field writes (the panel's sliders and palette buttons): saved and always announced.
    void setMap(double v) { setField(&ScopeStyle::map, v); }
    void setMine(double v) { setField(&ScopeStyle::mine, v); }
    void setOther(double v) { setField(&ScopeStyle::other, v); }
    void setCharts(double v) { setField(&ScopeStyle::charts, v); }
    void setHistory(double v) { setField(&ScopeStyle::history, v); }
    void setPalette(ScopeStyle::Palette p);
    // Back to the standard look (a whole-value write).
    void reset() { setStyle(ScopeStyle::standard()); }

    // The stored style, or the standard look when none is stored or it does not read back.
    static ScopeStyle load(const SettingsStore &store);
    // Stores the style; a style that cannot be written as JSON stores nothing.
    static void save(SettingsStore &store, const ScopeStyle &style);

signals:
    void styleChanged(const ScopeStyle &style);

private:
    void setField(double ScopeStyle::*field, double v);

    SettingsStore &m_store;
    ScopeStyle m_style;
};
