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

// The models Settings lists, one row each, and what they are for. A model whose runtime isn't
// installed gets no row to download it (it could only fail): its row says so instead, and
// what stands in for it.
class OnDeviceModelRows final : public QWidget
{
    Q_OBJECT
public:
    // Which runtimes are installed.
    struct Runtimes
    {
        bool speech = false;
        bool voices = false;
        static Runtimes installed();
    };

    // The models of the installed runtimes: the radio voice's, then the speech model.
    static QList<OnDeviceModel *> all();
    static QString explanation();
    // Said when the on-device radio voices can't run here.
    static QString voicesOffExplanation();

    explicit OnDeviceModelRows(const QList<OnDeviceModel *> &models, Runtimes runtimes = Runtimes::installed(),
                               QWidget *parent = nullptr);
    QList<OnDeviceModelRow *> rows() const { return m_rows; }
    // The plain texts shown, in order (status rows and explanations), for tests and pictures.
    QStringList texts() const;

private:
    QList<OnDeviceModelRow *> m_rows;
    QStringList m_texts;
};
