#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// What the scope and the extra radar windows share: the selected aircraft and which of the
// extra windows are on screen. One instance for the process (`shared()`); each setter
// notifies only when the value changes, so two views mirroring each other never loop.
class ScopeShared : public QObject
{
    Q_OBJECT
public:
    // Window ids of the extra windows, as the App registers them.
    static inline const QString stripsId = QStringLiteral("strips");
    static inline const QString groundRadarId = QStringLiteral("ground-radar");
    static inline const QString finalRadarId = QStringLiteral("final-radar");

    explicit ScopeShared(QObject *parent = nullptr);

    // Made on first use and kept until the process ends.
    static ScopeShared &shared();

    // The `id` of the selected aircraft; none when nothing is selected.
    const std::optional<QString> &selectedId() const { return m_selectedId; }
    void setSelectedId(const std::optional<QString> &id);

    bool strips() const { return m_strips; }
    void setStrips(bool onScreen);
    bool groundRadar() const { return m_groundRadar; }
    void setGroundRadar(bool onScreen);
    bool finalRadar() const { return m_finalRadar; }
    void setFinalRadar(bool onScreen);

    // The on-screen flag of the window with that id; false for any other id.
    bool onScreen(const QString &windowId) const;
    // Sets the flag of that window; other ids change nothing.
    void setOnScreen(const QString &windowId, bool onScreen);

    // The App's open- and close-window actions, by window id. Until it sets them (and after it
    // clears them) opening and closing do nothing.
    using WindowAction = std::function<void(const QString &windowId)>;
    void setWindowActions(WindowAction open, WindowAction close);
    void openWindow(const QString &windowId) const;
    void closeWindow(const QString &windowId) const;
    // What a window toggle does: closes the window while it is on screen, else opens it.
    void toggleWindow(const QString &windowId) const;

signals:
    void selectedIdChanged();
    void stripsChanged();
    void groundRadarChanged();
    void finalRadarChanged();

private:
    void assign(bool &field, bool value, void (ScopeShared::*changed)());

    std::optional<QString> m_selectedId;
    bool m_strips = false;
    bool m_groundRadar = false;
    bool m_finalRadar = false;
    WindowAction m_open;
    WindowAction m_close;
};
