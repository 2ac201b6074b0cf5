// edit_internal.h - helpers shared by the text-editing files (not for other modules).
#pragma once

#include "gw/edit.h"
#include "gw/edit_state.h"

// ---- Positions and view (edit_view.cpp) ----------------------------------------------------
int EdLen(const gwWgt* w);
int EdMoving(const gwWgt* w);  // the moving end of the selection (the caret)
bool EdHasSelection(const gwWgt* w);
int EdSelStart(const gwWgt* w);
int EdSelEnd(const gwWgt* w);
// Clamps the positions, fits the shown part and sets the offsets and the text origin.
void EdSync(gwWgt* w);
// Scrolls so that the moving end is shown, then EdSync.
void EdShowMoving(gwWgt* w);
void EdHalfGlyph(gwWgt* w);
void EdLowerHalfGlyph(gwWgt* w, const char* text, int count);
void EdSelectAll(gwWgt* w);
void EdSelectWord(gwWgt* w);
void EdCaretHome(gwWgt* w);
void EdCaretEnd(gwWgt* w);
// Moves the caret to pos: extending the selection, or dropping it.
void EdMoveTo(gwWgt* w, int pos, bool extend);
// Places the caret under the pointer (Shift: extends the selection; Ctrl: selects the word).
void gwEditPlaceFromPointer(gwWgt* w, bool shift, bool ctrl);
// Redraws the field: with its caret while it is edited, else plainly; then swaps.
void EdRedraw(gwWgt* w);

// ---- Text changes (edit.cpp) ---------------------------------------------------------------
// Deletes the selection (into the working copy). false when nothing was selected.
bool EdDeleteSelection(gwWgt* w);
// Deletes count characters before (back) or after the caret, in place.
void EdDeleteAtCaret(gwWgt* w, int count, bool back);
// Inserts up to count characters of text at the caret, cut to the room that maxLength leaves.
void EdInsert(gwWgt* w, const char* text, int count);
// Ends the edit of a field being edited: commit (Enter, Tab, Ctrl+Enter) or cancel (Escape).
// false when the widget was freed by its change callback.
bool EdFinish(gwWgt* w, bool commit);
// Read-only fields end without commit: caret and view back to the start.
void EdFinishReadOnly(gwWgt* w);
// The next editable widget of the window after w, or going backward the one before it
// (wrapping at either end), or null.
gwWgt* EdNextField(gwWgt* w, bool backward);
