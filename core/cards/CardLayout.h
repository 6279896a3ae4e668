#pragma once

// What a host asks of a card's layout before it puts the card in a window, from the JSON alone:
// does a list want the card's full height, and does the card grow with its window instead of
// scrolling (a list that fills, a big text, stat or timer at "fill" size in a card without a
// list, a round live-camera bubble, a canvas that fills).
//
// Containers are the arrays under "row", "column", "grid" and "children", in that order; a
// missing layout, or one that is not an object, answers false.

#include "core/json/JSONValue.h"

namespace merrowby::CardLayout {

// A list with "height" "fill", not inside an inset column; tabs are not searched.
bool wantsFill(const JSONValue* layout);
// A text, stat or timer with "size" "fill", not inside a list.
bool fillsText(const JSONValue* layout);
// A list anywhere, tabs included.
bool containsList(const JSONValue* layout);
// A canvas with "height" "fill", not inside a list.
bool fillsCanvas(const JSONValue* layout);
// The card takes its window's height: wantsFill, else fillsText without any list, else a live
// camera bubble, else fillsCanvas.
bool growsWithWindow(const JSONValue* layout);

} // namespace merrowby::CardLayout
