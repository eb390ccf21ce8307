#pragma once

#include <QString>
#include <QUrl>

class SettingsStore;

// Where the web API lives: derived from the engine's address, so switching the "engineURL"
// override moves every web client with it.
class WebBase
{
public:
    // The web API base: "http" only for a "ws" engine on this computer, "https" otherwise; no
    // user information (it would ride on every request), path, query or fragment.
    static QUrl httpBase(const QUrl &engineURL);
    // httpBase of the override in `store`, else of the built-in server.
    static QUrl fromSettings(const SettingsStore &store);
    // `base` followed by "/" and `path` (given without a leading "/").
    static QUrl join(const QUrl &base, const QString &path);
    // The client tag of every account request: "mac/" and the version ("mac/dev" without one).
    // A wire value: the server tells clients apart by it.
    static QString clientTag();
    static constexpr const char *clientHeader = "X-Quillfield-Client";
};
