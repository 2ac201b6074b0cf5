// edit.cpp - the text-edit state of editable widgets, the focus widget, the working copy with
// commit and cancel, beginning and ending an edit, the press on a field, the caret blink, and
// the changes to the text (insertion and deletion).
//
// Index: edit state | working copy | begin, end, commit, cancel | press | blink | text changes
#include <new>
#include <string>

#include "Common/clib/common_lib.h"
#include "gw/edit_internal.h"
#include "gw/input_internal.h"
#include "gw/redraw.h"
#include "gw/theme.h"
#include "gw/value_field.h"
#include "gw/toolkit.h"

namespace {

constexpr int kWorkingSlack = 129;       // the working copy's room beyond the text
constexpr int kUnlimitedLength = 0x100000;  // maxLength 0


// The caret routine through its guard: a routine that throws gives way to the theme's.
void GuardedCaret(gwEditState* e) {
  try {
    if (e->caretFn) e->caretFn(e);
  } catch (...) {
    e->caretFn = gwThemeDefault()->caret;
    if (e->caretFn) e->caretFn(e);
  }
}

void ClearMarks(gwWgt* w) {
  w->pressed = 0;
  w->selectionExtent = 0;
  w->scroll = 0;
  if (gwEditState* e = w->editState) {
    e->active = e->caretVisible = 0;
    e->caretOffset = e->anchorOffset = 0;
  }
}

}  // namespace

// ---- Edit state ----------------------------------------------------------------------------

int gwEditCreate(gwWgt* w) {
  if (w->editState) return 1;
  gwEditState* e = new (std::nothrow) gwEditState{};
  if (!e) return 0;
  e->caretFn = gwThemeDefault()->caret;
  e->caretEntry = GuardedCaret;
  w->editState = e;
  gwEditRefit(w, 1);
  return 1;
}

void gwEditRemeasure(gwWgt* w) {
  if (w->editState) gwEditRefit(w, 0);
}

void gwEditFree(gwWgt* w) {
  gwEditForget(w);
  delete w->editState;
  w->editState = nullptr;
}

void gwEditRefit(gwWgt* w, int newCaption) {
  if (newCaption) {
    w->caretIndex = w->selectionExtent = w->scroll = 0;
    if (gwEditState* e = w->editState) e->caretOffset = e->anchorOffset = 0;
  }
  EdHalfGlyph(w);
  if (w->editState) EdShowMoving(w);
}

void gwEditForget(gwWgt* w) {
  if (gwTk.edit.owner == w) {
    // The widget takes its own text back; the working copy goes.
    w->text = gwTk.edit.saved;
    xstrRelease(gwTk.edit.copy);
    gwTk.edit = gwEditBuffer{};
  }
  if (gwTk.input.focus == w) gwTk.input.focus = nullptr;
}

void gwEditReset() {
  if (gwTk.edit.owner) gwEditForget(gwTk.edit.owner);
  gwTk.edit = gwEditBuffer{};
}

gwWgt* gwEditBufferOwner() { return gwTk.edit.owner; }

// ---- Working copy --------------------------------------------------------------------------

namespace {

// Makes the widget's text the working copy with room for extra more characters. false when
// memory runs out (the change is then dropped).
bool WorkingCopy(gwWgt* w, int extra) {
  // One working copy at a time: another field's changes are committed first.
  if (gwTk.edit.owner && gwTk.edit.owner != w) {
    gwEditCommit();
    if (!gwWgtValid(w)) return false;
  }
  const int len = EdLen(w);
  if (gwTk.edit.owner == w) {
    const XstrHeader* h = xstrHeader(gwTk.edit.copy);
    if (h && h->capacity > len + extra) return true;
    if (!__xstrAlloc(&gwTk.edit.copy, static_cast<size_t>(len + extra + kWorkingSlack))) return false;
    w->text = gwTk.edit.copy;
    return true;
  }
  xstr copy = nullptr;
  if (!__xstrAlloc(&copy, static_cast<size_t>(len + extra + kWorkingSlack))) return false;
  xstrCopy(copy, w->text);
  gwTk.edit = gwEditBuffer{copy, w, w->text};
  w->text = copy;
  return true;
}

// Puts text into the widget's caption object as it is (no placement).
void SetTextInPlace(gwWgt* w, const std::string& text) {
  if (xstrHeader(w->text) && xstrHeader(w->text)->marker == kXstrMarkerHeap) xstrCopy(w->text, text.c_str());
  else xstrAssign(&w->text, text.c_str());
}

bool Notify(gwWgt* w) {
  if (w->onChange && w->onChange != kGwActionNone) {
    gwWindow* window = w->window;
    if (!gwRunChange(w)) return false;
    if (gwInputMakeCurrent(window)) {
      if (!w->drawAlone) window->redrawState = GW_REDRAW_FULL;
      if (gwWindowRedrawPending(window)) gwInputSwap(window);
    }
    return true;
  }
  gwValueParse(w, 1);
  gwValueFormat(w, nullptr);
  return true;
}

}  // namespace

// ---- Begin, end, commit, cancel ------------------------------------------------------------

gwWgt* gwEditBegin(gwWgt* w) {
  gwWgt* previous = gwTk.input.focus;
  const int len = EdLen(w);
  if (gwValueConverts(w->format) && len > 0) {
    const unsigned char last = static_cast<unsigned char>(w->text[len - 1]);
    const bool keep = (last >= '0' && last <= '9') || (last >= 'A' && last <= 'Z') ||
                      (last >= 'a' && last <= 'z') || last == '.';
    if (!keep) {
      // The unit sign goes while the number is edited.
      SetTextInPlace(w, std::string(w->text, static_cast<size_t>(len - 1)));
      EdShowMoving(w);
    }
  }
  gwValueParse(w, 0);
  w->pressed = 1;
  if (gwEditState* e = w->editState) e->active = e->caretVisible = 1;
  gwTk.input.focus = w;
  if (!gwTimerHolder(kGwTimerCaret)) gwTimerStart(w->window, kGwTimerCaret);
  return previous;
}

int gwEditEnd(gwWgt* w) {
  w->pressed = 0;
  if (gwEditState* e = w->editState) {
    e->active = e->caretVisible = 0;
    e->anchorOffset = e->caretOffset;
  }
  w->selectionExtent = 0;
  if (gwTk.input.focus == w) gwTk.input.focus = nullptr;
  if (gwTk.edit.owner == w) return gwEditCommit();
  return 1;
}

int gwEditCommit() {
  gwWgt* w = gwTk.edit.owner;
  if (!w) return 1;
  xstr own = gwTk.edit.saved;
  if (!xstrAssign(&own, gwTk.edit.copy)) {
    // No memory for the text: the field keeps the working copy as its own.
    xstrRelease(gwTk.edit.saved);
    own = gwTk.edit.copy;
  } else {
    xstrRelease(gwTk.edit.copy);
  }
  gwTk.edit = gwEditBuffer{};
  w->text = own;
  EdSync(w);
  return Notify(w) ? 1 : 0;
}

void gwEditCancel(gwWgt* w) {
  gwEditForget(w);
  ClearMarks(w);
}

bool EdFinish(gwWgt* w, bool commit) {
  if (!commit) {
    const bool hadCopy = gwTk.edit.owner == w;
    gwEditCancel(w);
    bool formatted = false;
    if (gwValueHasUnit(w->format)) formatted = gwValueFormat(w, nullptr) != 0;
    if (hadCopy || !formatted) EdCaretHome(w);
    else EdShowMoving(w);
    return true;
  }
  const bool hadCopy = gwTk.edit.owner == w;
  if (!gwEditEnd(w)) return false;
  if (!hadCopy && !Notify(w)) return false;
  return gwWgtValid(w) != nullptr;
}

void EdFinishReadOnly(gwWgt* w) {
  gwEditCancel(w);
  EdCaretHome(w);
}

gwWgt* EdNextField(gwWgt* w, bool backward) {
  gwWindow* window = w->window;
  bool after = false;
  gwWgt* first = nullptr;
  gwWgt* previous = nullptr;
  for (gwWgt* head = window->widgetsHead; head; head = head->nextRow) {
    for (gwWgt* c = head; c; c = c->nextInRow) {
      if (c == w) {
        if (backward && previous) return previous;
        after = true;
        continue;
      }
      if (!c->editState || !GwUsable(c)) continue;
      if (after && !backward) return c;
      if (!first) first = c;
      previous = c;
    }
  }
  // Past either end: the first field, or going back, the last one.
  return backward ? previous : first;
}

// ---- Press ---------------------------------------------------------------------------------

int gwEditPress(gwWindow* window, gwWgt* w, int source) {
  const bool pointer = source != GW_PRESS_HOTKEY;
  if (w->eventMask) {
    if ((w->eventMask & ~GW_EVENT_MOTION) && !w->onDrag) {
      gwInputRedraw(w);
      return 1;
    }
    if (pointer) gwDragStart(w);
    if (!gwWgtValid(w)) return -1;
  }
  const uint32_t mods = gwKeyModifiers();
  const bool shift = (mods & GW_KEY_SHIFT) != 0, ctrl = (mods & GW_KEY_CTRL) != 0;
  if (shift && ctrl) {
    EdSelectAll(w);
  } else if (pointer) {
    gwEditPlaceFromPointer(w, shift, ctrl);
  } else {
    w->caretIndex = EdMoving(w);
    w->selectionExtent = 0;
    if (ctrl) EdSelectWord(w);
    else EdShowMoving(w);
  }
  if (gwEditState* e = w->editState) e->active = e->caretVisible = 1;
  if (gwTk.input.focus != w) {
    gwWgt* previous = gwEditBegin(w);
    if (previous && previous != w && gwWgtValid(previous)) {
      const bool here = previous->window == window;
      if (!gwEditEnd(previous)) {
        if (here) return -1;
      } else {
        gwInputRedraw(previous);
        if (!here) gwInputMakeCurrent(window);
      }
    }
    if (!gwWgtValid(w)) return -1;
  }
  EdRedraw(w);
  return 1;
}

// ---- Blink ---------------------------------------------------------------------------------

void gwEditBlink() {
  gwWgt* f = gwTk.input.focus;
  if (!f || !f->editState) return;
  gwEditState* e = f->editState;
  if (!GwUsable(f) || !e->active) {
    // Editing stops without a commit; the text typed so far stays the widget's own.
    if (gwTk.edit.owner == f) {
      xstrRelease(gwTk.edit.saved);
      gwTk.edit = gwEditBuffer{};
    }
    gwTk.input.focus = nullptr;
    ClearMarks(f);
    f->caretIndex = 0;
    return;
  }
  gwWindow* window = f->window;
  if (!gwInputMakeCurrent(window)) return;
  if (e->caretVisible) {
    if (window->state & GW_STATE_SIZE_MOVE) gwWindowDraw(window);
    gwWgtDrawWithCaret(window, f, GW_CARET_ROW);
    e->caretVisible = 0;
  } else {
    if (!f->drawAlone || (window->state & GW_STATE_SIZE_MOVE)) gwWindowDraw(window);
    else gwWgtDrawRow(f->prevInRow ? f->rowHead : f);
    e->caretVisible = 1;
  }
  gwInputSwap(window);
}

// ---- Text changes --------------------------------------------------------------------------

bool EdDeleteSelection(gwWgt* w) {
  if (!EdHasSelection(w)) return false;
  const int start = EdSelStart(w), end = EdSelEnd(w);
  if (WorkingCopy(w, 0)) {
    std::string text(w->text ? w->text : "");
    text.erase(static_cast<size_t>(start), static_cast<size_t>(end - start));
    xstrCopy(w->text, text.c_str());
  } else if (!gwWgtValid(w)) {
    return true;
  }
  w->caretIndex = start;
  w->selectionExtent = 0;
  EdShowMoving(w);
  return true;
}

void EdDeleteAtCaret(gwWgt* w, int count, bool back) {
  const int len = EdLen(w), caret = EdMoving(w);
  const int from = back ? (caret - count < 0 ? 0 : caret - count) : caret;
  const int to = back ? caret : (caret + count > len ? len : caret + count);
  if (to > from) {
    std::string text(w->text ? w->text : "");
    text.erase(static_cast<size_t>(from), static_cast<size_t>(to - from));
    SetTextInPlace(w, text);
  }
  w->caretIndex = from;
  w->selectionExtent = 0;
  EdShowMoving(w);
}

void EdInsert(gwWgt* w, const char* add, int count) {
  const int len = EdLen(w);
  const int limit = w->maxLength > 0 ? w->maxLength : kUnlimitedLength;
  if (count > limit - len) count = limit - len;
  if (count <= 0 || !WorkingCopy(w, count)) return;
  std::string text(w->text ? w->text : "");
  const int at = EdMoving(w);
  text.insert(static_cast<size_t>(at), add, static_cast<size_t>(count));
  xstrCopy(w->text, text.c_str());
  w->caretIndex = at + count;
  w->selectionExtent = 0;
  EdShowMoving(w);
}
