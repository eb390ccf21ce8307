#pragma once

#include "career/AppUpdater.h"

#include <QDialog>
#include <QUrl>

#include <functional>

class QLabel;
class QPushButton;

// What a check for updates found, with the download page's button when a newer version has one.
class UpdateDialog : public QDialog
{
    Q_OBJECT
public:
    // `openURL` default: the desktop's browser.
    UpdateDialog(const AppUpdater::Outcome &outcome, QWidget *parent = nullptr,
                 std::function<void(const QUrl &)> openURL = {});

    QLabel *titleLabel() const { return m_title; }
    QLabel *notesLabel() const { return m_notes; }
    QPushButton *downloadButton() const { return m_download; }

private:
    QLabel *m_title = nullptr;
    QLabel *m_notes = nullptr;
    QPushButton *m_download = nullptr;
};
