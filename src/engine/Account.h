#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// A signed-in account of the web service for one purpose. The account subsystem supplies the
// real one (token in the keychain, checked with the server); this base holds a token in memory
// only and never talks to the network. Main thread only.
class Account : public QObject
{
    Q_OBJECT
public:
    enum class Purpose { online, premium };

    // The account's user as the server last confirmed it.
    struct User
    {
        QString username;
        QString displayName;
        QString email;
        QString callsign;
        bool operator==(const User &) const = default;
    };
    // What a successful sign-in gives.
    struct Session
    {
        QString token;
        User user;
        bool operator==(const Session &) const = default;
    };

    // `engineURL` is the engine's address; the web API is derived from it.
    Account(const QUrl &engineURL, Purpose purpose, QObject *parent = nullptr)
        : QObject(parent), m_base(engineURL), m_purpose(purpose) {}

    QUrl base() const { return m_base; }
    Purpose purpose() const { return m_purpose; }

    // The premium account (AI credits, career upload, news): the installed one, else a
    // signed-out one in memory.
    static Account &premiumShared();
    // Makes `account` the premium one (not owned; it must outlive its use).
    static void installPremium(Account *account);

    // The notice shown when the server no longer accepts the token.
    static QString expiryText(Purpose purpose);

    // Present while signed in.
    std::optional<QString> token() const { return m_token; }
    std::optional<User> user() const { return m_user; }
    // A token check is running.
    bool checking() const { return m_checking; }

    // Called when the player signs in or out and when the stored token is rejected, before
    // the listeners.
    std::function<void()> onChange;
    // Registered by other components, called in order after onChange. Cannot be removed.
    void addListener(std::function<void()> listener) { m_listeners.append(std::move(listener)); }

    // The line shown in the sign-in sheet.
    std::optional<QString> notice() const { return m_notice; }
    void setNotice(const std::optional<QString> &notice)
    {
        if (m_notice == notice)
            return;
        m_notice = notice;
        emit noticeChanged();
    }
    // True opens the sign-in sheet.
    bool sheetShown() const { return m_sheetShown; }
    void setSheetShown(bool shown)
    {
        if (m_sheetShown == shown)
            return;
        m_sheetShown = shown;
        emit sheetShownChanged();
    }

    // Re-checks the token with the server; this base has none to ask.
    virtual void refresh() {}
    // Records a sign-in: token and user, notice cleared, sheet closed.
    virtual void signedIn(const Session &session)
    {
        // In memory first: an answer for the old token finds it replaced.
        setToken(session.token);
        setUser(session.user);
        keepToken(session.token);
        setNotice(std::nullopt);
        setSheetShown(false);
        notify();
    }
    // The player signs out; notice and sheet stay as they are.
    virtual void signOut()
    {
        if (!m_token)
            return;
        const QString token = *m_token;
        forgetToken();
        notify();
        tellServerSignedOut(token);
    }
    // `refused` was refused, by an answer to a question asked with it: expire() when the
    // account still holds it. A sign-in made since keeps its own token.
    void expireToken(const QString &refused)
    {
        if (m_token == refused)
            expire();
    }
    // The token was refused: forget it, say why and open the sheet. Nothing without a token.
    virtual void expire()
    {
        if (!m_token)
            return;
        forgetToken();
        setNotice(expiryText(m_purpose));
        setSheetShown(true);
        notify();
    }

signals:
    void tokenChanged();
    void userChanged();
    void checkingChanged();
    void noticeChanged();
    void sheetShownChanged();

protected:
    void setToken(const std::optional<QString> &token)
    {
        if (m_token == token)
            return;
        m_token = token;
        emit tokenChanged();
    }
    void setUser(const std::optional<User> &user)
    {
        if (m_user == user)
            return;
        m_user = user;
        emit userChanged();
    }
    void setChecking(bool checking)
    {
        if (m_checking == checking)
            return;
        m_checking = checking;
        emit checkingChanged();
    }
    // onChange, then the listeners in the order they were added.
    void notify()
    {
        if (onChange)
            onChange();
        const QList<std::function<void()>> listeners = m_listeners;
        for (const std::function<void()> &listener : listeners)
            listener();
    }
    // Stores a new token where it survives a restart; this base keeps nothing.
    virtual void keepToken(const QString &token) { Q_UNUSED(token); }
    // Drops the token and the user, then deletes the stored token.
    void forgetToken()
    {
        setToken(std::nullopt);
        setUser(std::nullopt);
        dropStoredToken();
    }
    // Deletes the stored token; this base keeps nothing.
    virtual void dropStoredToken() {}
    // Tells the server the token is done with; this base has no server.
    virtual void tellServerSignedOut(const QString &token) { Q_UNUSED(token); }

private:
    QUrl m_base;
    Purpose m_purpose;
    std::optional<QString> m_token;
    std::optional<User> m_user;
    bool m_checking = false;
    std::optional<QString> m_notice;
    bool m_sheetShown = false;
    QList<std::function<void()>> m_listeners;
};
