#pragma once

#include "radar/PictureScale.h"
#include "radar/ScopeCamera.h"

#include <QColor>
#include <QImage>
#include <QMargins>
#include <QPoint>
#include <QSizeF>
#include <QTransform>

#include <functional>
#include <optional>

class QPainter;

// The layers of a view that follow only the camera (a radar map, an airport's surfaces), kept
// as one picture painted for one camera and shown for the cameras near it while the camera
// moves: slid by whole pixels for a pan, scaled for a zoom. It is painted anew, exactly, when
// a pan or a zoom out starts (a zoom in by input scales the picture at rest as far as it stays
// sharp, a glide in up to a zoom step), whenever the moved picture would leave part of the view
// bare or be stretched too far, and on the frame the camera settles on, so a still view never
// shows a moved picture. A glide out is painted once, for the view it ends on. The last picture
// of a whole view is kept aside when another is painted, and shown again when the camera comes
// back to that view (a zoom in and out again) while nothing but the camera has changed.
// One per view. Main thread only.
class CameraPicture
{
public:
    // Paints the layers for a camera (the one drawn, or where its glide ends) through its
    // plane → picture transform over a picture of the given size in points (the view and the
    // margin painted around it while the camera moves).
    using Paint = std::function<void(QPainter &, const ScopeCamera &, const QTransform &, QSizeF)>;

    // An opaque colour makes the picture opaque, filled with it and copied over whatever the
    // painter holds; without one (or with a translucent one) the picture starts transparent
    // and is blended.
    void setFill(std::optional<QColor> fill);

    // Draws the layers for `camera` over a view of `size` points. `current` is false when
    // anything but the camera has changed since the picture was painted. `glideTo` is where a
    // running camera glide is heading; none while the camera follows input or holds still. A
    // glide ends on the first frame drawn without it; a move by input ends on the second frame
    // in a row that repeats the camera (frames also come between two steps of a drag).
    void draw(QPainter &painter, QSizeF size, const ScopeCamera &camera, const std::optional<ScopeCamera> &glideTo,
              bool current, const Paint &paint);

    // Whether the last frame showed a picture painted for its camera; after a move by input it
    // takes kSettleFrames frames with the camera held.
    bool settled() const { return !m_lastGliding && m_stillFrames >= kSettleFrames; }

    // How often the picture was painted whole (a cache miss each).
    int builds() const { return m_builds; }
    // How often the picture of a view at rest, kept aside when another was painted, was taken
    // back in place of painting that view again.
    int reuses() const { return m_reuses; }
    // How often a panning picture was scrolled: what it still showed kept, only the strips the
    // pan exposed painted.
    int scrolls() const { return m_scrolls; }

    // How far a moving picture may be stretched or shrunk before it is painted anew.
    static constexpr double kMaxStretch = 2;
    // Magnified by more than this, a moving picture's pixels are blended. Blending costs a
    // frame about three times what picking pixels does; below this the doubled pixels don't
    // show in a picture that moves, and a glide in by a zoom step blends only its last frames.
    static constexpr double kSharpStretch = 1.3;
    // How far a glide in magnifies the picture it starts from (the radar tools zoom by 1.4).
    static constexpr double kGlideStretch = 1.5;
    // Points of picture painted beyond each edge of the view while the camera moves by input.
    static constexpr double kPanMargin = 160;
    // A zoom out by input also paints enough to cover a further zoom out to this fraction.
    static constexpr double kZoomOutReach = 0.7;
    // Frames in a row with an unchanged camera after which a move by input has stopped.
    static constexpr int kSettleFrames = 2;
    // Points of the kept part painted again beside each strip a scroll exposes: map labels
    // whose anchor lay beyond the old picture reach this far back into it.
    static constexpr double kScrollOverlap = 120;
    // Rows of a zooming view scaled and copied at a time: a band stays in the cache between.
    static constexpr int kBandRows = 32;

private:
    // Where the picture goes on the view for `camera` (picture points → view points), or none
    // when it would not cover the view or would be stretched too far.
    std::optional<QTransform> placement(const ScopeCamera &camera, QSizeF size) const;
    // Whether the view a glide ends on holds every view on its way from `camera` (a glide out),
    // close enough to be scaled.
    bool glideEndCovers(const ScopeCamera &camera, const ScopeCamera &end, QSizeF size) const;
    QMargins motionMargin(const ScopeCamera &camera, const std::optional<ScopeCamera> &glideTo, bool zoomingOut,
                          QSizeF size, double ratio) const;
    void repaint(const ScopeCamera &camera, QSizeF size, double ratio, QPoint dpi, QMargins margin, const Paint &paint);
    // Moves a panning picture by whole device pixels so that `camera` sits in its middle again,
    // painting only what comes into it; false (and nothing changed) when it can't.
    bool scroll(const ScopeCamera &camera, QSizeF size, const Paint &paint);

    std::optional<QColor> m_fill;
    QImage m_image;
    QImage m_spare; // the other buffer of a scroll
    PictureScale m_scale;
    quint32 m_blank = 0;       // the pixel the picture is filled with before painting
    bool m_blankStale = true;  // m_scale has not marked where the picture is blank since it changed
    QImage m_band;  // rows of the view, the picture scaled to its pixels while the camera zooms
    bool m_valid = false;
    bool m_exact = false;  // painted for a camera at rest, without margin
    bool m_forGlideEnd = false; // painted for the view a running glide ends on
    ScopeCamera m_camera;  // the camera it was painted for
    QSizeF m_size;
    double m_ratio = 0;
    QPoint m_dpi;          // logical dots per inch, across and down
    QMargins m_margin;     // device pixels beyond each edge of the view
    // The last picture of a whole view (no margin) before the one painted after it; valid while
    // nothing but the camera has changed since.
    struct Rest
    {
        QImage image;
        PictureScale scale; // holding the picture's blank runs
        bool blankStale = true;
        ScopeCamera camera;
        QSizeF size;
        double ratio = 0;
        QPoint dpi;
        quint32 blank = 0;
        bool valid = false;
    } m_rest;
    std::optional<ScopeCamera> m_lastCamera;
    bool m_lastGliding = false;
    int m_stillFrames = kSettleFrames;
    int m_builds = 0;
    int m_scrolls = 0;
    int m_reuses = 0;
};
