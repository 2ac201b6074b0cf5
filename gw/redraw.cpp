// redraw.cpp - the redraw state and queue of a window: showing, hiding and refreshing single
// widgets now or later, flushing the pending work with one swap, drawing rows in their
// anchor's projection, and the frame's widget pass.
#include "gw/redraw.h"

#include <GL/gl.h>

#include "gw/edit_state.h"
#include "gw/glcontext.h"
#include "gw/list.h"

namespace {

gwWgt* HeadOf(gwWgt* w) { return w->prevInRow ? w->rowHead : w; }

bool Shown(const gwWgt* w) { return w->visible && !w->hidden; }

bool CanDrawNow(gwWindow* win) { return !(win->state & GW_STATE_NO_DRAW) && gwGLMakeCurrent(win); }

void EmptyQueue(gwWindow* win) { gwListQueueClear(win->redrawQueue); }

// Applies the visibility change of op; false when nothing more is to be done.
bool ApplyOp(gwWgt* w, int op) {
  switch (op) {
    case GW_OP_HIDE:
      if (!w->visible) return false;
      w->visible = 0;
      return true;
    case GW_OP_SHOW:
      if (w->visible) return false;
      w->visible = 1;
      return true;
    case GW_OP_REFRESH:
    case GW_OP_REFRESH_NOW: return Shown(w);
    default: return false;
  }
}

// Work for later: the row queued when it can be drawn alone, else a full redraw.
void Defer(gwWindow* win, gwWgt* w, int op) {
  if (win->redrawState == GW_REDRAW_FULL) return;
  if (op != GW_OP_HIDE && w->drawAlone) {
    win->redrawState = GW_REDRAW_QUEUED;
    ListAddData(&win->redrawQueue, HeadOf(w));
  } else {
    win->redrawState = GW_REDRAW_FULL;
    EmptyQueue(win);
  }
}

void DrawRowMembers(gwWgt* head) {
  head->drawEntry(head);
  for (gwWgt* m = head->nextInRow; m; m = m->nextInRow)
    if (Shown(m)) m->drawEntry(m);
}

// Draws the queued rows in order and empties the queue.
void DrawQueue(gwWindow* win) {
  for (gwListNode* n = win->redrawQueue; n && n->data; n = n->next) gwWgtDrawRow(static_cast<gwWgt*>(n->data));
  EmptyQueue(win);
}

}  // namespace

void gwWgtDrawRow(gwWgt* head) {
  if (!head || !Shown(head)) return;
  gwGLRowProjection(head->window, head->flags);
  DrawRowMembers(head);
  glLoadIdentity();
}

void gwWindowDrawRows(gwWindow* win) {
  uint32_t loaded = 0xFFFFFFFF;  // the anchor whose projection is loaded
  for (gwWgt* head = win->widgetsHead; head; head = head->nextRow) {
    if (!Shown(head)) continue;
    const uint32_t anchor = head->flags & GW_ANCHOR_MASK;
    if (anchor && anchor != loaded) {
      gwGLRowProjection(win, anchor);
      loaded = anchor;
    }
    DrawRowMembers(head);
    glLoadIdentity();
  }
}

namespace {

// Applies op to the widget. Returns its window when the change is still to be drawn; null when
// nothing more is to be done (*result then says whether anything changed; a hidden window
// drops its pending work).
gwWindow* ApplyChange(gwWgt* widget, int op, int* result) {
  *result = 0;
  gwWgt* w = gwWgtValid(widget);
  if (!w || !ApplyOp(w, op)) return nullptr;
  *result = 1;
  gwWindow* win = w->window;
  if (win->state & GW_STATE_HIDDEN) {
    EmptyQueue(win);
    win->redrawState = GW_REDRAW_NONE;
    return nullptr;
  }
  return win;
}

}  // namespace

int gwWgtInvalidate(gwWgt* widget, int op) {
  int result;
  if (gwWindow* win = ApplyChange(widget, op, &result)) Defer(win, widget, op);
  return result;
}

int gwWgtRedraw(gwWgt* widget, int op) {
  int result;
  gwWindow* win = ApplyChange(widget, op, &result);
  if (!win) return result;
  gwWgt* w = widget;
  if (win->state & GW_STATE_IN_CALLBACK) {
    Defer(win, w, op);
    return 1;
  }
  if (!CanDrawNow(win)) return 1;
  if (win->redrawState == GW_REDRAW_FULL || op == GW_OP_HIDE || !w->drawAlone) gwWindowDraw(win);
  else gwWgtDrawRow(HeadOf(w));
  gwGLSys.swapBuffers(win->hdc);
  return 1;
}

int gwWindowRedrawPending(gwWindow* window) {
  gwWindow* win = gwWindowValid(window);
  if (!win || win->redrawState == GW_REDRAW_NONE) return 0;
  const int32_t state = win->redrawState;
  win->redrawState = GW_REDRAW_NONE;
  if (win->state & GW_STATE_HIDDEN) {
    EmptyQueue(win);
    return 0;
  }
  if (state != GW_REDRAW_QUEUED) {
    gwWindowDraw(win);
    return 1;
  }
  DrawQueue(win);
  return 1;
}

void gwWindowQueueFullRedraw(gwWindow* window) {
  if (gwWindowValid(window)) window->redrawState = GW_REDRAW_FULL;
}

void gwWindowDrawNow(gwWindow* window) {
  if (!gwWindowValid(window) || (window->state & GW_STATE_NO_DRAW) || !gwGLMakeCurrent(window)) return;
  gwWindowDraw(window);
  gwGLSys.swapBuffers(window->hdc);
}

void gwWgtDrawNow(gwWindow* window, gwWgt* const* widgets, int count) {
  if (count <= 0) return;
  gwGLRowProjection(window, widgets[0]->flags);
  for (int i = 0; i < count; ++i) widgets[i]->drawEntry(widgets[i]);
  glLoadIdentity();
  gwGLSys.swapBuffers(window->hdc);
}

void gwWindowFlush(gwWindow* window) {
  gwWindow* win = gwWindowValid(window);
  if (!win) return;
  if (win->state & GW_STATE_HIDDEN) {
    win->redrawState = GW_REDRAW_NONE;
    EmptyQueue(win);
    return;
  }
  if (win->state & GW_STATE_IN_CALLBACK) return;
  if (!CanDrawNow(win)) return;
  if (win->redrawState == GW_REDRAW_FULL) {
    gwWindowDraw(win);
    gwGLSys.swapBuffers(win->hdc);
    EmptyQueue(win);
    return;
  }
  win->redrawState = GW_REDRAW_NONE;
  if (!win->redrawQueue || !win->redrawQueue->data) return;
  DrawQueue(win);
  gwGLSys.swapBuffers(win->hdc);
}

void gwWgtDrawWithCaret(gwWindow* window, gwWgt* widget, int form) {
  gwWindow* win = gwWindowValid(window);
  gwWgt* w = gwWgtValid(widget);
  if (!win || !w || !CanDrawNow(win)) return;
  const bool alone = w->drawAlone != 0;
  if (form == GW_CARET_FULL || !alone) gwWindowDraw(win);
  else gwWgtDrawRow(HeadOf(w));
  gwGLRowProjection(win, HeadOf(w)->flags);
  if (w->prevInRow) {
    // The member's row head fills its box again (its picking form) before the overlay.
    win->picking = 1;
    HeadOf(w)->drawEntry(HeadOf(w));
    win->picking = 0;
  }
  if (gwEditState* e = w->editState) {
    if (e->caretEntry) e->caretEntry(e);
    else if (e->caretFn) e->caretFn(e);
  }
  glLoadIdentity();
}
