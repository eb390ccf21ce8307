#pragma once

#include <QObject>
#include <QString>

#include <optional>

// Which app-wide sheet the main window should present; asked for from menus and buttons anywhere.
class AppSheets : public QObject
{
    Q_OBJECT
public:
    enum class Sheet { Feedback };

    static AppSheets &shared();
    static QString text(Sheet sheet);

    std::optional<Sheet> shown() const { return m_shown; }
    // Storing the value already held notifies nobody.
    void setShown(std::optional<Sheet> sheet);

signals:
    void shownChanged();

private:
    std::optional<Sheet> m_shown;
};
