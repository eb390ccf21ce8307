#pragma once

#include <QHash>
#include <QString>

// The data-tag slot (0 … 15) each aircraft had in the last frames that drew its tag. One lives
// as long as its scope screen and goes to every frame; only the tag layout reads and writes it,
// and writing it never asks for a redraw.
// (Qt reserves the word "slots", so the field is named for what it holds.)
class TagSlots
{
public:
    QHash<QString, int> remembered;
    // The share of each of those tags covered by the tags placed before it, when its slot was
    // last chosen: a tag that keeps its slot through a zoom keeps whether it shows.
    QHash<QString, double> crowded;
};
