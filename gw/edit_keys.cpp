// edit_keys.cpp - the keys of a field being edited: keys that give a character (typing,
// deleting, the control characters of the clipboard and of ending the edit) and the keys that
// give none (caret movement, Insert with Shift or Ctrl); the read-only form of both; and the
// clipboard copy and paste.
//
// Index: character keys | navigation keys | clipboard
#include <stdlib.h>
#include <string.h>

#include <new>

#include "Common/clib/common_lib.h"
#include "Common/clib/text_helpers.h"
#include "gw/edit_internal.h"
#include "gw/input_internal.h"
#include "gw/redraw.h"

namespace {

// Ctrl with a letter arrives as that letter's place in the alphabet: A is 1, C is 3, V is 22, W is
// 23, X is 24. These compare with the event's character, while the navigation keys go by key
// number.
enum : int {
  kCtrlA = 1, kCtrlC = 3, kBackspace = 8, kTab = 9, kCtrlEnter = 10, kEnter = 13,
  kCtrlV = 22, kCtrlW = 23, kCtrlX = 24, kEscape = 27, kFirstPrintable = 32, kDelete = 127,
};

bool Held(const gwKeyEvent* ev, uint32_t bits) { return (ev->code & bits) != 0; }

void Copy(gwWgt* w) { gwClipboardCopy(w, w->window ? w->window->hwnd : nullptr); }

// The selection goes first so that its length counts as room: with maxLength 10 and 3 of 8
// characters selected, 5 may come in. In a full field the room is 0, which gwClipboardPaste takes
// as no limit; EdInsert then makes the final cut and adds nothing.
void Paste(gwWgt* w) {
  const int limit = w->maxLength > 0 ? w->maxLength : 0;
  std::string text;
  EdDeleteSelection(w);
  // Deleting may first commit another field's working copy, and that field's change callback can
  // free this widget.
  if (!gwWgtValid(w)) return;
  if (!gwClipboardPaste(w->window->hwnd, limit > 0 ? limit - EdLen(w) : 0, &text)) return;
  EdInsert(w, text.data(), static_cast<int>(text.size()));
  if (gwWgtValid(w)) EdLowerHalfGlyph(w, text.data(), static_cast<int>(text.size()));
}

// Tab, Ctrl+Enter, Enter and Escape. false when the field is gone.
bool Finish(gwWgt* w, int c) {
  // Taken before the edit ends, because the change callback may free w and the window is still
  // needed for the Tab step.
  gwWindow* window = w->window;
  if (w->style & GW_WSTYLE_READ_ONLY) {
    EdFinishReadOnly(w);
  } else if (!EdFinish(w, c != kEscape)) {
    return false;
  }
  if (c == kCtrlEnter) EdCaretHome(w);
  EdRedraw(w);
  if (c == kTab && gwWindowValid(window)) {
    // Shift comes from the stored key-down event, as only the character is passed in here. When no
    // other usable field exists the result is null and Tab just ends the edit.
    if (gwWgt* next = EdNextField(w, Held(&gwTk.input.keyDown, GW_KEY_SHIFT))) {
      gwEditBegin(next);
      EdCaretEnd(next);
      EdRedraw(next);
    }
  }
  return true;
}

// The read-only form: select, copy and end; nothing changes the text.
void ReadOnlyCharacter(gwWgt* w, int c) {
  // Cases that return skip the redraw below: copying changes nothing on screen, and Finish redraws
  // by itself. Ctrl+X only copies here.
  switch (c) {
    case kCtrlA: EdSelectAll(w); break;
    case kCtrlW: EdSelectWord(w); break;
    case kCtrlC:
    case kCtrlX: Copy(w); return;
    case kTab: case kCtrlEnter: case kEnter: case kEscape: Finish(w, c); return;
    default: return;
  }
  EdRedraw(w);
}

}  // namespace

// ---- Character keys ------------------------------------------------------------------------

void gwEditCharacter(gwWgt* w, gwKeyEvent* ev) {
  const int c = ev->character;
  // repeat counts the extra presses of a held key, so a single press gives 1.
  const int count = ev->repeat + 1;
  if (w->style & GW_WSTYLE_READ_ONLY) return ReadOnlyCharacter(w, c);
  switch (c) {
    case kCtrlA:
      EdSelectAll(w);
      break;
    case kCtrlC:
      Copy(w);
      return;
    case kCtrlX:
      // With nothing selected, Ctrl+X deletes backward like Backspace and leaves the clipboard
      // alone.
      if (!EdHasSelection(w)) {
        EdDeleteAtCaret(w, count, true);
        break;
      }
      Copy(w);
      EdDeleteSelection(w);
      break;
    case kBackspace:
    case kDelete: {
      const bool back = c == kBackspace;
      const bool cut = !back && Held(ev, GW_KEY_SHIFT);
      // The selection uses up one press: with repeat 2 the count is 3, so the selection goes and
      // then two more characters.
      if (EdHasSelection(w)) {
        if (cut) Copy(w);
        EdDeleteSelection(w);
        if (!gwWgtValid(w)) return;
        // A held key goes on deleting, except after a cut.
        if (!cut && count > 1) EdDeleteAtCaret(w, count - 1, back);
      } else {
        EdDeleteAtCaret(w, count, back);
      }
      break;
    }
    case kTab:
    case kCtrlEnter:
    case kEnter:
    case kEscape:
      Finish(w, c);
      return;
    case kCtrlW:
      EdSelectWord(w);
      break;
    case kCtrlV:
      Paste(w);
      break;
    default: {
      if (c < kFirstPrintable) return;
      EdDeleteSelection(w);
      if (!gwWgtValid(w)) return;
      const int limit = w->maxLength > 0 ? w->maxLength : 0x100000;
      const int room = limit - EdLen(w);
      // Cut before the run is built: at maxLength 5 with 4 characters present, a count of 3 gives
      // n = 1. A full field still reaches the redraw, since a selection may just have been
      // deleted.
      const int n = count < room ? count : room;
      if (n <= 0) break;
      std::string run(static_cast<size_t>(n), static_cast<char>(c));
      EdInsert(w, run.data(), n);
      if (gwWgtValid(w)) EdLowerHalfGlyph(w, run.data(), 1);
      break;
    }
  }
  if (gwWgtValid(w)) EdRedraw(w);
}

// ---- Navigation keys -----------------------------------------------------------------------

int gwEditNavigate(gwWgt* w, gwKeyEvent* ev) {
  const uint32_t number = GwKeyNumber(ev->code);
  const bool shift = Held(ev, GW_KEY_SHIFT), ctrl = Held(ev, GW_KEY_CTRL);
  const int count = ev->repeat + 1;
  const char* text = w->text ? w->text : "";
  const int m = EdMoving(w);
  switch (number) {
    case GW_KEYNUM_HOME:
      EdCaretHome(w);
      break;
    case GW_KEYNUM_END:
      EdCaretEnd(w);
      break;
    case GW_KEYNUM_LEFT: {
      int pos = m;
      // Each step starts from where the last one ended, and the caret moves once afterwards: from
      // 5 with repeat 2, plain Left ends at 2. The test on pos stops a held key at the start of
      // the text.
      for (int i = 0; i < count && pos > 0; ++i)
        pos -= ctrl ? TextWordLeft(text + pos, pos, kGwWordDelimiters) : 1;
      EdMoveTo(w, pos, shift);
      break;
    }
    case GW_KEYNUM_RIGHT: {
      int pos = m;
      const int len = EdLen(w);
      for (int i = 0; i < count && pos < len; ++i)
        pos += ctrl ? TextWordRight(text + pos, kGwWordDelimiters) : 1;
      EdMoveTo(w, pos, shift);
      break;
    }
    case GW_KEYNUM_INSERT:
      if (shift && ctrl) return 0;
      if (shift) {
        // Consumed without pasting, so a read-only field keeps its text and the key does not reach
        // the hot keys.
        if (w->style & GW_WSTYLE_READ_ONLY) return 1;
        Paste(w);
      } else if (ctrl) {
        Copy(w);
      } else {
        return 0;
      }
      break;
    // A one-line field has no use for these, yet they are consumed while it is edited.
    case GW_KEYNUM_PAGE_UP:
    case GW_KEYNUM_PAGE_DOWN:
    case GW_KEYNUM_UP:
    case GW_KEYNUM_DOWN:
      return 1;
    default:
      // A modifier alone is consumed; other keys go on to the hot keys.
      return (ev->code & ~(GW_KEY_MODIFIERS | GW_KEY_EXTENDED)) == 0 ? 1 : 0;
  }
  // Only the paste can have lost the widget by this point.
  if (!gwWgtValid(w)) return 0;
  EdRedraw(w);
  return 1;
}

// ---- Clipboard -----------------------------------------------------------------------------

namespace {

constexpr const char* kClipboardWhere = "clipboard data";

}  // namespace

int gwClipboardCopy(gwWgt* w, PlatWnd hwnd) {
  static_cast<void>(hwnd);
  const char* text = w->text ? w->text : "";
  // Building the string can throw when memory runs out; that is reported and counts as not copied.
  try {
    std::string part = EdHasSelection(w)
                           ? std::string(text + EdSelStart(w), static_cast<size_t>(EdSelEnd(w) - EdSelStart(w)))
                           : std::string(text);
    return gwInputSys.clipboardSetText(part.c_str()) ? 1 : 0;
  } catch (const std::bad_alloc&) {
    ReportError(kClipboardWhere, CLIB_ERR_ALLOC);
    return 0;
  }
}

bool gwClipboardPaste(PlatWnd hwnd, int room, std::string* out) {
  static_cast<void>(hwnd);
  std::string all;
  try {
    if (!gwInputSys.clipboardGetText(&all) || all.empty()) return false;
  } catch (const std::bad_alloc&) {
    ReportError(kClipboardWhere, CLIB_ERR_ALLOC);
    return false;
  }
  // The cut to room comes before the search for the first line, so the result can be shorter than
  // room: with room 4, "ab", a line break and "cd" gives "ab".
  if (room > 0 && all.size() > static_cast<size_t>(room)) all.resize(static_cast<size_t>(room));
  // The first line: the leading run of printable characters and tabs.
  const int n = TextPrintableLength(all.c_str());
  // Text that begins with a line break has no first line to give; out is left untouched, as in
  // every failing case.
  if (n <= 0) return false;
  all.resize(static_cast<size_t>(n));
  TextTabsToSpaces(all.data());
  *out = std::move(all);
  return true;
}
