// widget_ops.cpp - what application code does to widgets after adding them, and the widget
// module's part of the window life: insertion state and its helpers, callbacks, hot keys,
// colours, moving, the toggle-box action, the layout root, re-measuring when a window is
// shown, freeing a window's widgets.
//
// Sections: insertion state - callbacks and hot keys - colours and moving - window life.
#include <new>

#include "Common/clib/common_lib.h"
#include "gw/edit.h"
#include "gw/font.h"
#include "gw/layout.h"
#include "gw/list.h"
#include "gw/redraw.h"
#include "gw/render.h"
#include "gw/render_internal.h"
#include "gw/theme.h"
#include "gw/toolkit.h"
#include "gw/widget_internal.h"

namespace {

// Only null falls back to the current window. A non-null window that fails validation gives null,
// so a stale argument does not redirect the call to another window.
gwWindow* WindowOrCurrent(gwWindow* window) { return gwWindowValid(window ? window : gwCurrentWindow()); }

gwWgt* WidgetOrLast(gwWgt* widget) { return widget ? gwWgtValid(widget) : gwWgtLastAdded(); }


}  // namespace

// ---- Insertion state -----------------------------------------------------------------------

void gwSelect(gwWindow* window, gwFont* font) {
  gwWindow* w = gwWindowValid(window);
  if (!w) return;
  gwSetCurrentWindow(w);
  gwSetCurrentFont(font ? font : w->font);
  // The insertion state stores the argument as passed: with a null font it holds null, while the
  // current font has become the window's own.
  if (w->insertion) w->insertion->font = font;
}

namespace {

void SetMasks(gwWindow* window, uint32_t bits, bool set) {
  // Bits outside GW_FRAME_MASK are dropped. A bit entered in one mask is removed from the other,
  // so the last call for a bit decides.
  bits &= GW_FRAME_MASK;
  gwWindow* w = WindowOrCurrent(window);
  uint32_t* orMask = w && w->insertion ? &w->insertion->orMask : &gwTk.widgets.orMask;
  uint32_t* clearMask = w && w->insertion ? &w->insertion->clearMask : &gwTk.widgets.clearMask;
  if (set) {
    *orMask |= bits;
    *clearMask &= ~bits;
  } else {
    *clearMask |= bits;
    *orMask &= ~bits;
  }
}

}  // namespace

void gwSetFlags(gwWindow* window, uint32_t bits) { SetMasks(window, bits, true); }
void gwClearFlags(gwWindow* window, uint32_t bits) { SetMasks(window, bits, false); }

// Null goes straight to the toolkit's pair here, whereas SetMasks first tries the current window.
// A caller that means the current window has to pass it.
void gwWgtMasks(gwWindow* window, uint32_t* orMask, uint32_t* clearMask) {
  const bool own = window && window->insertion;
  *orMask = own ? window->insertion->orMask : gwTk.widgets.orMask;
  *clearMask = own ? window->insertion->clearMask : gwTk.widgets.clearMask;
}

int gwWindowInsertionReset(gwWindow* w) {
  if (!w->insertion) {
    w->insertion = new (std::nothrow) gwInsertion{};
    if (!w->insertion) {
      ReportError("__gwLayoutDataReset", CLIB_ERR_ALLOC);
      return 0;
    }
  }
  *w->insertion = gwInsertion{};
  w->insertion->anchor = GW_ANCHOR_DEFAULT;
  return 1;
}

// Nulling the pointer makes the mask functions fall back to the toolkit's pair and lets a second
// call do nothing: gwWindowShow may have freed the state before gwWindowFree does.
void gwWindowInsertionFree(gwWindow* w) {
  delete w->insertion;
  w->insertion = nullptr;
}

// ---- Callbacks and hot keys ----------------------------------------------------------------

namespace {

// The first callback stays: fn is stored only in an empty slot, and a non-null return means it was
// not stored. Null means that fn went in, that it was null or kGwActionNone, or that there was no
// widget. User data is filled in separately, and only when the widget has none.
gwWgtActionFn SetCallback(gwWgt* widget, gwWgtActionFn gwWgt::*slot, gwWgtActionFn fn, void* userData) {
  gwWgt* w = WidgetOrLast(widget);
  if (!w) return nullptr;
  const gwWgtActionFn previous = w->*slot;
  if (userData && !w->userData) w->userData = userData;
  if (!previous && fn && fn != kGwActionNone) {
    w->*slot = fn;
    w->interactive = 1;
  }
  return previous;
}

}  // namespace

gwWgtActionFn gwWgtSetAction(gwWgt* widget, gwWgtActionFn fn, void* userData) {
  return SetCallback(widget, &gwWgt::onAction, fn, userData);
}

gwWgtActionFn gwWgtSetChange(gwWgt* widget, gwWgtActionFn fn, void* userData) {
  return SetCallback(widget, &gwWgt::onChange, fn, userData);
}

int gwWgtAddHotKey(gwWgt* widget, uint32_t key, int type) {
  gwWgt* w = WidgetOrLast(widget);
  if (!w || (type != GW_HOTKEY_PRESS && type != GW_HOTKEY_HANDLER)) return 0;
  gwHotKey* entry = new (std::nothrow) gwHotKey{key, type, w};
  if (!entry) {
    ReportError("gwWgtAddHotKey", CLIB_ERR_ALLOC);
    return 0;
  }
  // From here the window's list owns the entry, and gwWindowWidgetsFree deletes it; when the
  // append fails it is still ours to delete.
  if (!ListAppendData(&w->window->hotKeys, entry)) {
    delete entry;
    return 0;
  }
  w->hotKey = key;
  return 1;
}

// A box governs the widget before it in the row: pressed hides that widget, released shows it. A
// box with nothing before it does nothing.
void gwToggleBoxAction(gwWgt* box, void*) {
  gwWgt* w = gwWgtValid(box);
  if (!w || !w->prevInRow) return;
  gwWgtRedraw(w->prevInRow, w->pressed ? GW_OP_HIDE : GW_OP_SHOW);
}

// ---- Colours and moving --------------------------------------------------------------------

namespace {

uint32_t ApplyColor(gwWgt* w, uint32_t color) {
  w->color = color;
  w->textColor = color;
  // Bits 24 to 27 of color2 mark a relative colour. With 0xE or 0xF it is derived again from the
  // new colour with the same nibble; any other value leaves color2 as it was.
  const uint32_t shade = (w->color2 >> 24) & 0xF;
  if (shade == 0xE || shade == 0xF)
    w->color2 = gwColorResolveSecond(color, (kGwRelativeLighter26 & 0x00FFFFFF) | shade << 24);
  w->pressedTextColor = w->color2;
  return w->color2;
}

}  // namespace

uint32_t gwWgtSetColor(gwWgt* widget, uint32_t colorWord) {
  gwWgt* w = gwWgtValid(widget);
  return w ? ApplyColor(w, gwColorResolveBody(w->window, colorWord)) : 0;
}

uint32_t gwWgtResetColor(gwWgt* widget) {
  gwWgt* w = gwWgtValid(widget);
  return w ? ApplyColor(w, w->baseColor) : 0;
}

void gwWgtMove(gwWgt* widget, float x, float y) {
  gwWgt* w = widget ? gwWgtValid(widget) : nullptr;
  if (!widget) {
    gwWindow* win = gwWindowValid(gwCurrentWindow());
    w = win && win->insertion ? gwWgtValid(win->insertion->lastRowHead) : nullptr;
  }
  if (!w) return;
  // Taken before gwWgtShift changes the position. A widget at x 10 moved to 25 has dx 15, and an
  // edit origin at 14 becomes 29.
  const float dx = x - w->x, dy = y - w->y;
  gwWgtShift(w, dx, dy);
  w->originX = w->drawX = x;
  w->originY = w->drawY = y;
  if (gwEditState* e = w->editState) {
    e->originX += dx;
    e->originY += dy;
  }
}

// ---- Window life ---------------------------------------------------------------------------

namespace {

// The links are read before fn runs, so fn may free the widget it gets. Members come before their
// head, one by one, because gwWgtFree releases just a single widget.
void ForEachWidget(gwWindow* w, void (*fn)(gwWgt*)) {
  for (gwWgt* head = w->widgetsHead; head;) {
    gwWgt* nextRow = head->nextRow;
    for (gwWgt* m = head->nextInRow; m;) {
      gwWgt* next = m->nextInRow;
      fn(m);
      m = next;
    }
    fn(head);
    head = nextRow;
  }
}

void Remeasure(gwWgt* w) {
  gwWgtPlaceText(w);
  if (w->editState) gwEditRemeasure(w);
  if (w->updateHook) w->updateHook(w, 1, 0);
}

void FinishChildLayout(gwWgt* w) {
  if (w->childLayout) gwLayoutFinish(w->childLayout);
}

}  // namespace

void gwWindowLayoutFinish(gwWindow* w) {
  // Every widget is measured before the first layout is finished, and the root comes after the
  // child layouts.
  ForEachWidget(w, Remeasure);
  ForEachWidget(w, FinishChildLayout);
  if (w->layoutRoot) gwLayoutFinish(w->layoutRoot);
}

void gwWindowWidgetsFree(gwWindow* w) {
  // The window's fonts go with it: gWgtAdd must not find one of them as its current font.
  if (gwFont* current = gwCurrentFont(); current && current->owner == w) gwSetCurrentFont(nullptr);
  ForEachWidget(w, gwWgtFree);
  // gwWindowLayoutFree reads the null head as the sign that the whole layout can go, so this has
  // to run before it in gwWindowFree.
  w->widgetsHead = w->widgetsTail = nullptr;
  for (gwListNode* n = w->hotKeys; n; n = n->next) delete static_cast<gwHotKey*>(n->data);
  gwListFree(&w->hotKeys);
  gwListFree(&w->redrawQueue);
}

int gwWindowLayoutCreate(gwWindow* w) {
  if (w->layoutRoot) return 1;
  w->layoutRoot = __layoutCreate(w, 0, 0);
  return w->layoutRoot != nullptr;
}

// After showing a static window, groups that panels use stay; when the window is freed its
// widgets are already gone and everything goes.
void gwWindowLayoutFree(gwWindow* w) {
  if (w->layoutRoot && gwLayoutFree(w->layoutRoot, w->widgetsHead == nullptr)) w->layoutRoot = nullptr;
}

