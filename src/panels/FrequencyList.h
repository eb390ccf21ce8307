#pragma once

#include "engine/SeatFrequency.h"

#include <QList>
#include <QWidget>

class EngineSession;
class QAbstractButton;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class SettingsStore;
class Eyebrow;

// The foot of the traffic panel: whom else to call at the held field, each with the badge of
// who works it and the frequency, under a header that opens and closes the list. Absent,
// header and all, while there is nobody to list. The open state is one stored preference that
// every open list follows.
class FrequencyList : public QWidget
{
    Q_OBJECT
public:
    static inline const QString kOpenKey = QStringLiteral("frequencyListOpen");
    static constexpr int kMaxListHeight = 132;

    explicit FrequencyList(EngineSession &session, QWidget *parent = nullptr);

    // "SoCal Approach" → "Approach", "Los Angeles Center 20" → "Center 20", "Los Angeles
    // Tower" → "LA Tower", "San Diego Ground" → "SAN Ground".
    static QString shortLabel(const QString &label);
    // "LIVE" for a person, "KESTREL" for the persona, "AUTO" otherwise.
    static QString badge(const QString &workedBy);
    // The stored flag; open when absent or not a Boolean.
    static bool isOpen(const SettingsStore &store);

    bool open() const { return m_open; }
    // Flips the stored flag (every list follows it).
    void toggle();
    const QList<SeatFrequency> &rows() const { return m_rows; }
    QAbstractButton *header() const { return m_header; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void followStore();
    void rebuildRows();
    void fitRows();

    EngineSession &m_session;
    QList<SeatFrequency> m_rows;
    bool m_open = true;
    bool m_built = false;
    QAbstractButton *m_header = nullptr;
    Eyebrow *m_caption = nullptr;
    QLabel *m_chevron = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
};
