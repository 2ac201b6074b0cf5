// edit_state.h - the text-edit state an editable widget carries (style 0x800): where its text
// area is, where the caret and the selection anchor are, and the routine that draws the caret.
// Offsets are pixels from the text origin, measured with the font's advances.
// The record is read by drawing (value fields draw the selection, the theme draws the caret);
// text editing itself owns and changes it.
#pragma once

#include <stdint.h>

struct gwEditState;
using gwCaretFn = void (*)(gwEditState* state);

struct gwEditState {
  gwCaretFn caretEntry;   // guarded call of caretFn (the theme's routine when that faults)
  int32_t caretVisible;
  int32_t active;         // editing in progress
  float originX, originY; // text origin in the row's coordinates: the left end of the text
                          // line's bottom on screen; offsets run to the right on screen
  float visibleWidth;     // width of the text area
  float lineHeight;
  float caretOffset;      // the moving end
  float caretYOffset;
  float textWidth;        // width of the visible text
  float anchorOffset;     // the selection anchor
  gwCaretFn caretFn;      // the theme's gwDrawCaret
};
