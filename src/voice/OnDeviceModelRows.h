#pragma once

#include <QList>
#include <QWidget>

class OnDeviceModel;
class QLabel;
class QProgressBar;
class QPushButton;

// One on-device model in Settings: its title, the button its state offers (download, cancel,
// try again, delete) and its progress or failure underneath.
class OnDeviceModelRow final : public QWidget
{
    Q_OBJECT
public:
    explicit OnDeviceModelRow(OnDeviceModel &model, QWidget *parent = nullptr);

    QString buttonText() const;
    QString detailText() const; // progress or failure line; empty when none
    QString sizeText() const;   // ready: "N MB"
    // "Downloading… " + the whole percent (0.999 → 99).
    static QString progressText(double fraction);
    void press(); // the row's button

private:
    void refresh();

    OnDeviceModel &m_model;
    QLabel *m_size = nullptr;
    QPushButton *m_button = nullptr;
    QProgressBar *m_bar = nullptr;
    QLabel *m_detail = nullptr;
};

// The models Settings lists, one row each, and what they are for.
class OnDeviceModelRows final : public QWidget
{
    Q_OBJECT
public:
    // The speech model; the radio-voice model only where its runtime exists (none here).
    static QList<OnDeviceModel *> all(OnDeviceModel *radioVoiceModel = nullptr);
    static QString explanation();

    explicit OnDeviceModelRows(const QList<OnDeviceModel *> &models, QWidget *parent = nullptr);
    QList<OnDeviceModelRow *> rows() const { return m_rows; }

private:
    QList<OnDeviceModelRow *> m_rows;
};
