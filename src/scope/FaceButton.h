#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>
#include <QToolButton>

#include <optional>

// A button that draws only its own face: a rounded shape with a fill and a 1-pt outline, and
// centred on it a text (or two lines), or a glyph from the icon set. The radar tools, the
// toolbar's buttons and the menus' faces are all made of it. The face is painted once into a
// pixmap and drawn from there until something it shows changes, because the panels over the
// radar are drawn again with every frame.
class FaceButton : public QToolButton
{
    Q_OBJECT
public:
    struct Colours
    {
        QColor text;
        QColor fill;    // transparent: none
        QColor outline; // transparent: none
    };

    struct Face
    {
        QFont font;
        QFont captionFont;           // the two-line face: caption
        QFont secondFont;            // and value
        std::optional<QSize> fixed;  // a fixed frame; else the text's width plus the margins
        int margin = 14;             // left and right, around the text
        int height = 40;
        qreal radius = 10;
        qreal symbolSize = 18;
        Colours lit;
        Colours unlit;
        QColor base; // under the fill, lit or not; transparent: none (the key lies on a panel)
    };

    // The faces of the scope's controls.
    static Face toolKey();       // the radar tools' keys, 52 x 44
    static Face panelButton();   // the toolbar's panel and window buttons
    static Face speedKey();      // 38 x 32
    static Face speedMenu();     // 46 x 36, always lit
    static Face cameraSegment(); // no outline
    static Face cameraMenu();    // outlined, no fill
    static Face moreMenu();      // outlined in white, never lit
    static Face tile();          // the toolbar's leading square

    explicit FaceButton(const Face &face, QWidget *parent = nullptr);

    // The text shown; with a second line, a two-line face (caption over value).
    void setFaceText(const QString &text, const QString &secondLine = {});
    QString faceText() const { return m_text; }
    QString secondLine() const { return m_second; }
    // The glyph, shown when there is no text.
    void setSymbol(const QString &name);
    QString symbol() const { return m_symbol; }
    void setLit(bool lit);
    bool lit() const { return m_lit; }
    // What the face shows: its text, else the glyph name.
    QString shown() const { return m_text.isEmpty() ? m_symbol : m_text; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Draws the face as it stands into `painter` at `rect` (tests and the cache).
    void drawFace(QPainter &painter, const QRectF &rect) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void changed(bool resized);

    Face m_face;
    QString m_text;
    QString m_second;
    QString m_symbol;
    bool m_lit = false;
    QSize m_hint;
    QPixmap m_cache;
};
