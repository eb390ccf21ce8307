#pragma once

#include "account/Acknowledgements.h"

#include <QDialog>

#include <optional>

class QLabel;
class QListWidget;
class QPushButton;
class QScrollArea;
class QStackedWidget;

// The list of what the app is built with; choosing an entry shows its facts and full texts.
class AcknowledgementsView : public QDialog
{
    Q_OBJECT
public:
    // Default: the shipped file.
    explicit AcknowledgementsView(QWidget *parent = nullptr);
    AcknowledgementsView(const std::optional<Acknowledgements> &acknowledgements, QWidget *parent = nullptr);

    QListWidget *list() const { return m_list; }
    QLabel *missingLabel() const { return m_missing; }
    QPushButton *backButton() const { return m_back; }
    // Shows the detail of an item.
    void showItem(const Acknowledgements::Item &item);
    void showList();
    // The detail page's paragraphs as shown (after the facts).
    QStringList shownParagraphs() const { return m_paragraphs; }
    bool showsDetail() const;

private:
    std::optional<Acknowledgements> m_acknowledgements;
    QStackedWidget *m_pages = nullptr;
    QListWidget *m_list = nullptr;
    QLabel *m_missing = nullptr;
    QScrollArea *m_detail = nullptr;
    QPushButton *m_back = nullptr;
    QLabel *m_title = nullptr;
    QStringList m_paragraphs;
};
