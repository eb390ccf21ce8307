#pragma once

#include "radar/TagSlots.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

// Places the data tags of one frame: each tag tries 16 slots around its target (two rings of
// eight directions), scored by overlap with the tags placed before it, with the target symbols,
// with the map's names and with the view's edges, and by what would make it read as another
// aircraft's (standing nearer another tagged target than its own, its leader crossing another's);
// a slot lying on a name or a tag costs as much as one read as another's.
// It keeps its remembered slot unless another is cheaper by kHysteresis or more, or the
// remembered one lies on a tag or a name, or reads wrong, where the best one doesn't. Earlier
// requests choose first.
namespace TagLayout {

struct Request
{
    QString id;   // aircraft id; one request per aircraft
    QPointF at;   // the target symbol's centre, view points
    QSizeF size;  // the tag's box, padding included
};

struct Box
{
    QRectF rect;
    int slot = 0;        // 0 … 15
    double crowded = 0;  // 0 … 1: share of the tag covered by tags placed before it
};

inline constexpr int kSlots = 16;
inline constexpr double kSymbolBox = 18;     // the symbol obstacle, centred on the target
inline constexpr double kRingGap[2] = {14, 34};
inline constexpr double kHysteresis = 180;
inline constexpr double kForeign = 400;  // nearer another tagged target than its own
inline constexpr double kCrossing = 400; // per leader crossed
// Lying on a name or on another tag beyond a touch, besides the area covered: a name is small,
// so its area alone weighed less than one step out to the outer ring, and a tag settled on it.
inline constexpr double kCovering = 400;
// How much of the map's names a tag may cover and still read as clear of them: a corner or an
// edge two points deep.
inline constexpr double kNameTouch = 40;

// The area of `box` covered by `others`, added one by one.
double coverOf(const QRectF &box, const QList<QRectF> &others);

// Slot j's box: ring j / 8, direction j % 8 clockwise from up-and-right.
QRectF slotRect(int slot, QPointF at, QSizeF size);

// Boxes in request order (boxes[i] belongs to requests[i]); `boxes` is reused. Updates `memory`
// and prunes it when it holds more than 2n + 50 entries.
// With `follow` (while the camera zooms), a tag whose slot is in `memory` keeps it and its
// crowding unscored, riding with its target instead of hunting for a new place every frame;
// the others are placed as usual among them.
// `labels`: the map's names in view points (fix, field and runway names), kept off as the
// tags are.
void place(const QList<Request> &requests, TagSlots &memory, QSizeF view, QList<Box> &boxes, bool follow = false,
           const QList<QRectF> &labels = {});

// The same within `area` of the view (the part no control covers): its edges stand for the
// view's. The requests are given back as they came.
void placeWithin(QList<Request> &requests, TagSlots &memory, const QRectF &area, QList<Box> &boxes,
                 bool follow = false, const QList<QRectF> &labels = {});

// The same, keyed by id; for a repeated id the later request's box stands.
QHash<QString, Box> layout(const QList<Request> &requests, TagSlots &memory, QSizeF view);

} // namespace TagLayout
