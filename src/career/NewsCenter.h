#pragma once

#include "engine/WebTransport.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class Account;
class SettingsStore;

// The web service's news: every item for the lobby's news pane, and at most one unseen popup
// item at a time over the main window. A failed fetch keeps what was there. Main thread only.
class NewsCenter : public QObject
{
    Q_OBJECT
public:
    struct Item
    {
        QString id;
        QString title;
        QString body;
        std::optional<QUrl> imageURL;
        std::optional<QString> buttonLabel;
        std::optional<QUrl> buttonURL;
        bool popup = true;
        double startsAtMs = 0; // milliseconds since 1970, within the date range
        bool operator==(const Item &) const = default;
    };

    // What the feed is built from; empty members take the process's own.
    struct Parts
    {
        SettingsStore *store = nullptr;   // the seen list; default: the process-wide store
        Account *account = nullptr;       // whose token goes along; default: the premium account
        WebTransport::Send transport;     // default: the network
        std::function<QUrl()> base;       // the web base; default: from the store's engine address
        // Runs `work` after `delay` (the hourly refresh and the next popup's second).
        std::function<void(std::chrono::milliseconds delay, QObject *context, std::function<void()> work)> schedule;
    };

    static constexpr std::chrono::milliseconds refreshEvery = std::chrono::hours(1);
    static constexpr std::chrono::milliseconds nextPopupAfter = std::chrono::seconds(1);
    static constexpr qsizetype seenLimit = 500;
    static constexpr const char *seenKey = "news.seenPopups";

    explicit NewsCenter(Parts parts, QObject *parent = nullptr);
    // Made on first use with the process's own parts.
    static NewsCenter &shared();

    const QList<Item> &items() const { return m_items; }
    const std::optional<Item> &showing() const { return m_showing; }

    // Fetches now and then every hour; only the first call starts it.
    void start();
    void fetch();
    void scheduleRound();
    // Shows the earliest unseen popup item unless one shows.
    void pickPopup();
    // The shown popup was closed: it counts as seen, and the next follows a second later.
    void markSeen();
    // Every item held now counts as seen.
    void markAllSeen();

    QStringList seenIds() const;
    // Keeps the stored order, appends new ids, and drops the oldest past the limit.
    void saveSeen(const QStringList &ids);

    static QList<Item> parseItems(const QJsonValue &items);
    static std::optional<Item> parseItem(const QJsonObject &element);
    // Only text that starts with "https://" exactly as written and parses with a host.
    static std::optional<QUrl> httpsURL(const QJsonValue &value);
    // "mac/" and the version, "mac/0" without one.
    static QString clientTag();

signals:
    void itemsChanged();
    void showingChanged();

private:
    void setShowing(const std::optional<Item> &item);

    Parts m_parts;
    QList<Item> m_items;
    std::optional<Item> m_showing;
    bool m_started = false;
};
