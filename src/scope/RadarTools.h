#pragma once

#include <QWidget>

class FaceButton;
class ScopeScreen;

// The column of six keys over the top left of the radar: zoom in and out, RESET, WIDE (lit
// while the wide view is on), and the PTL and TAGS keys that step the scope settings. The
// labels follow the settings, so they stay right when a menu changes them.
class RadarTools : public QWidget
{
    Q_OBJECT
public:
    explicit RadarTools(ScopeScreen &screen, QWidget *parent = nullptr);

    // "OFF" for 0, else "3 MIN".
    static QString ptlText(qint64 minutes);
    // 0 after anything above 4, else one more.
    static qint64 nextPtl(qint64 minutes);

    FaceButton *key(const QString &objectName) const;

private:
    void refresh();

    ScopeScreen &m_screen;
    FaceButton *m_wide = nullptr;
    FaceButton *m_ptl = nullptr;
    FaceButton *m_tags = nullptr;
};
