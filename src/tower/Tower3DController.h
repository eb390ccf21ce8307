#pragma once

#include "protocol/AircraftState.h"
#include "tower/Tower3D.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QWebEnginePage;
class QWebEngineProfile;
class QWidget;
class SettingsStore;
class Tower3DFiles;

// One 3D tower view of an airfield: a web page on a profile of its own, served by the qf3d
// scheme, with the traffic, the selection, the hour and the camera pushed to it and the
// player's picks coming back. Until the page says "ready" nothing is sent to it.
class Tower3DController : public QObject
{
    Q_OBJECT
public:
    // The camera starts from "tower3dView" (the cab when missing or unknown). Loads the page.
    Tower3DController(const QString &icao, SettingsStore &store, QObject *parent = nullptr);
    ~Tower3DController() override;

    static inline const QString kViewKey = QStringLiteral("tower3dView");
    static inline const QString kHandlerName = QStringLiteral("quillfield3d");
    // Aircraft this far from the field or nearer are sent to the page.
    static constexpr double kRangeNm = 14;

    QString icao() const { return m_icao; }
    bool ready() const { return m_ready; }
    Tower3D::View view() const { return m_view; }
    // Stores the camera under "tower3dView" on every call; observers hear only of a change.
    // Tells the page once it is ready.
    void setView(Tower3D::View view);

    // The page's view (null in a build without the web engine); whoever shows it takes it.
    QWidget *webView() const;
    QWebEnginePage *page() const;

    // The player picked an aircraft in the page (none: no aircraft).
    std::function<void(const std::optional<QString> &callsign)> onSelect = [](const std::optional<QString> &) {};

    // One frame: the traffic near the field, then the selection and the hour when they changed.
    // Nothing while the page is not ready or still busy with the previous traffic.
    void push(const QList<AircraftState> &aircraft, const std::optional<QString> &selectedCallsign, double hour);
    // Hands one message to the page; `done` runs once, when the page has taken it.
    void send(const QJsonObject &message, std::function<void()> done = {});
    // One message from the page; bodies without a string "type" are ignored.
    void receive(const QJsonValue &body);

    bool inFlight() const { return m_inFlight; }
    // The page is loading (first, again or after a reopen) and has not said "ready" yet.
    bool loading() const { return m_loading; }

    // The page's render process ended (crashed, was killed or never started): the view shows
    // nothing until the player opens it again. Nothing is pushed meanwhile.
    bool stopped() const { return m_stopped; }
    // A fresh page in the same view; it says "ready" again once loaded.
    void reopen();

    static QJsonObject trafficItem(const AircraftState &aircraft);
    // Great-circle distance in nautical miles.
    static double distanceNm(double lat1, double lon1, double lat2, double lon2);
    // The page address for an airfield.
    static QUrl pageUrl(const QString &icao);

signals:
    void viewChanged();
    void readyChanged();
    // Every "ready" of a page, also after a reload or a reopen.
    void pageReady();
    void stoppedChanged();
    // A line the page logged (already written to the system log).
    void pageLogged(const QString &text);

protected:
    virtual void sendView(Tower3D::View view);

private:
    void makePage();
    void evaluate(const QString &script, std::function<void()> done);
    void sendText(const QString &json, std::function<void()> done);

    QString m_icao;
    SettingsStore &m_store;
    bool m_ready = false;
    Tower3D::View m_view = Tower3D::View::tower;
    // Outer none: nothing sent yet; inner none: sent "no selection".
    std::optional<std::optional<QString>> m_sentSelected;
    double m_sentHour = -1;
    bool m_inFlight = false;
    bool m_stopped = false;
    bool m_loading = false; // the page is (re)loading: nothing reaches it until it says "ready"
    quint64 m_generation = 0; // a traffic message's answer counts only for its own page and turn

    QWebEngineProfile *m_profile = nullptr;
    QPointer<QWebEnginePage> m_page;
    QPointer<QWidget> m_webView;
    Tower3DFiles *m_files = nullptr;
    QObject *m_channel = nullptr;
};
