// pick.cpp - the widget under a point: the window's pickable widgets rendered in OpenGL
// selection mode into a 4 x 4 pixel region around the point, each under its serial number.
// The draw routines only fill their boxes while the window's picking flag is set.
#include <GL/gl.h>

#include "gw/draw_vertex.h"
#include "gw/input_internal.h"

namespace {

constexpr int kSelectEntries = 200;
constexpr double kPickRegion = 4;  // pixels each way

bool Pickable(const gwWgt* w) { return GwUsable(w) && w->interactive && !w->notPickable; }

// The row's pixel frame multiplied onto the model-view matrix (the projection holds the pick
// matrix): x from the left edge with a left anchor, else from the right; y up from the bottom
// edge with a bottom anchor, else down from the top.
void RowFrame(const gwWindow* window, const gwWgt* head) {
  const double w = window->clientWidth, h = window->clientHeight;
  const bool left = (head->flags & GW_ANCHOR_LEFT) != 0;
  const bool bottom = (head->flags & GW_ANCHOR_BOTTOM) != 0;
  glLoadIdentity();
  glOrtho(left ? 0 : w, left ? w : 0, bottom ? 0 : h, bottom ? h : 0, -1, 1);
}

void DrawForPick(gwWgt* w) {
  glLoadName(static_cast<GLuint>(w->serial));
  if (w->drawEntry) w->drawEntry(w);
}

// First usable widget with the serial, rows from the last to the first.
gwWgt* FindSerial(gwWindow* window, GLuint serial) {
  for (gwWgt* head = window->widgetsTail; head; head = head->prevRow) {
    for (gwWgt* w = head; w; w = w->nextInRow)
      if (Pickable(w) && static_cast<GLuint>(w->serial) == serial) return w;
  }
  return nullptr;
}

}  // namespace

int gwPickHits(gwWindow* window, int x, int y, uint32_t* serials, int max) {
  gwWindow* win = gwWindowValid(window);
  if (!win || !win->hwnd) return 0;
  const double width = win->clientWidth, height = win->clientHeight;
  GLuint buffer[kSelectEntries];
  glSelectBuffer(kSelectEntries, buffer);
  glRenderMode(GL_SELECT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // The pick matrix of a 4 x 4 region centred on (x, height - y) in window coordinates (y up).
  glTranslated((width - 2.0 * x) / kPickRegion, (2.0 * y - height) / kPickRegion, 0);
  glScaled(width / kPickRegion, height / kPickRegion, 1);
  glMatrixMode(GL_MODELVIEW);
  glInitNames();
  glPushName(0);
  win->picking = 1;
  gwDrawPickArrays(true);
  // Rows from the last to the first and, in a row, the members from the last to the first
  // before the head: the first hit is the widget drawn on top.
  for (gwWgt* head = win->widgetsTail; head; head = head->prevRow) {
    if (!GwUsable(head) || head->notPickable) continue;
    RowFrame(win, head);
    for (gwWgt* m = head->rowHead; m && m != head; m = m->prevInRow)
      if (Pickable(m)) DrawForPick(m);
    if (head->interactive) DrawForPick(head);
  }
  glLoadIdentity();
  gwDrawPickArrays(false);
  win->picking = 0;
  const GLint hits = glRenderMode(GL_RENDER);
  // Hit records: name count, depth min, depth max, then the names (one here).
  int n = 0;
  const GLuint* record = buffer;
  for (GLint i = 0; i < hits && n < max; ++i) {
    if (record[0] > 0) serials[n++] = record[3];
    record += 3 + record[0];
  }
  return n;
}

gwWgt* gwPick(gwWindow* window, int x, int y) {
  uint32_t serial;
  if (gwPickHits(window, x, y, &serial, 1) < 1) return nullptr;
  return FindSerial(window, serial);
}
