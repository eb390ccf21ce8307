#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// A signed-in account for one purpose. The account subsystem supplies the real one (token in
// the keychain, sign-in); this base holds a token in memory only. Main thread only.
class Account : public QObject
{
    Q_OBJECT
public:
    enum class Purpose { online, premium };

    Account(const QUrl &base, Purpose purpose, QObject *parent = nullptr)
        : QObject(parent), m_base(base), m_purpose(purpose) {}

    QUrl base() const { return m_base; }
    Purpose purpose() const { return m_purpose; }

    // Present while signed in.
    std::optional<QString> token() const { return m_token; }
    // Called when the player signs in or out and when the stored token is rejected.
    std::function<void()> onChange;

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

    // The token was refused: forget it, say why and open the sheet. Nothing without a token.
    virtual void expire()
    {
        if (!m_token)
            return;
        forgetToken();
        setNotice(expiryText());
        setSheetShown(true);
        if (onChange)
            onChange();
    }

signals:
    void tokenChanged();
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
    // Deletes the stored token and the signed-in user.
    virtual void forgetToken() { setToken(std::nullopt); }
    virtual QString expiryText() const
    {
        return QStringLiteral("Your sign-in has expired. Please sign in again.");
    }

private:
    QUrl m_base;
    Purpose m_purpose;
    std::optional<QString> m_token;
    std::optional<QString> m_notice;
    bool m_sheetShown = false;
};
