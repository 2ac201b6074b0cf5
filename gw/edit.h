// edit.h - text editing in editable widgets (style 0x800, the value fields): the text-edit
// state, the focus widget with its blinking caret, caret placement by pointer and keys,
// selections, scrolling of text wider than the field, the keys of a field being edited, the
// working copy with commit and cancel, read-only fields, and the clipboard.
//
// Positions are kept in the widget (scroll, visibleLength, caretIndex = the selection anchor,
// selectionExtent = the moving end minus the anchor, halfGlyph, maxLength); the pixel offsets
// the drawing reads are in the widget's gwEditState (gw/edit_state.h). The keyboard dispatch
// and the pointer handlers (gw/input.h) call in here. GUI thread only.
// Leaves out: more than one line, input methods.
#pragma once

#include <string>

#include "gw/input.h"
#include "gw/widget.h"

// The characters that end a word: " .,:-+*()/".
extern const char kGwWordDelimiters[];

// ---- Edit state (the widget code and toolkit shutdown call these) -------------------------
int gwEditCreate(gwWgt* widget);     // 1, or 0 when memory runs out
void gwEditRemeasure(gwWgt* widget); // the caption was placed again
void gwEditFree(gwWgt* widget);
void gwEditReset();                  // toolkit shutdown: drop an unfinished edit
void gwEditForget(gwWgt* widget);    // a widget being freed

// ---- Editing -------------------------------------------------------------------------------
// Makes the widget the focus widget (value fields: the unit sign goes, the value follows the
// text); returns the previous focus widget, whose edit the caller ends.
gwWgt* gwEditBegin(gwWgt* widget);
// Ends the edit, committing a working copy; 0 when the widget was freed by its onChange.
int gwEditEnd(gwWgt* widget);
// Puts the working copy into its widget and notifies; 0 when the widget was freed.
int gwEditCommit();
// Ends an edit without commit: the text it had before comes back; focus, pressed, selection,
// scroll and the edit marks are cleared.
void gwEditCancel(gwWgt* widget);
// The widget whose text is the working copy, or null.
gwWgt* gwEditBufferOwner();

// The edit path of a press (gw/input.h gwWgtPress): -1 when a change callback freed a widget
// of this window, else 1.
int gwEditPress(gwWindow* window, gwWgt* widget, int source);
void gwEditSelectAllAndShow(gwWgt* widget);   // triple click
void gwEditSelectWordAndShow(gwWgt* widget);  // double click
void gwEditDragSelect(gwWgt* widget);         // pointer motion with the button held
// Keys of a field being edited: keys that give a character / the others (1 handled).
void gwEditCharacter(gwWgt* widget, gwKeyEvent* event);
int gwEditNavigate(gwWgt* widget, gwKeyEvent* event);
// Timer 3: the caret of the focus widget.
void gwEditBlink();
// The caption changed: shown part, offsets and halfGlyph again (new caption object: from the
// start).
void gwEditRefit(gwWgt* widget, int newCaption);

// ---- Clipboard -----------------------------------------------------------------------------
// Copies the selection (or the whole text without one). 1 copied, 0 not.
int gwClipboardCopy(gwWgt* widget, PlatWnd hwnd);
// The first line of the clipboard's text (tabs as blanks), at most room characters (no limit
// when room is not positive); false when there is nothing to paste.
bool gwClipboardPaste(PlatWnd hwnd, int room, std::string* out);
