// panel.cpp - panels: an application widget array filled by the panel's build function in a
// layout group of its own, checked for empty slots, with the panel's bounds taken from the
// group; the update function runs on every call.
#include <stdlib.h>

#include "Common/clib/common_lib.h"
#include "gw/glcontext.h"
#include "gw/layout.h"
#include "gw/widget.h"

namespace {

constexpr int32_t kMaxSlots = 65536;
constexpr uint32_t kPanelAnchor = GW_ANCHOR_TOP | GW_ANCHOR_LEFT;

void DropArray(gwPanel* p) {
  free(p->widgets);
  p->widgets = nullptr;
}

// 1 when every slot holds a widget.
int CheckArray(const gwPanel* p) {
  try {
    if (p->desc->count > kMaxSlots) {
      LogMessage("Can't create wgts");
      return 0;
    }
    for (int32_t i = 0; i < p->desc->count; i++) {
      if (!p->widgets[i]) {
        LogMessage("Can't create wgts");
        return 0;
      }
    }
  } catch (...) {
    LogMessage("__gWgt_check_array(): exeption...");
    return 0;
  }
  return 1;
}

gwGroup* PanelGroup(gwWindow* w, gwPanel* p) {
  if (p->group) return p->group;
  gwGroup* g = gwGroupNew(w, kPanelAnchor, 1);
  if (!g) return nullptr;
  g->useCount++;
  p->group = g;
  return g;
}

}  // namespace

int gwPanelCreate(gwWindow* window, gwPanelRequest* request) {
  gwWindow* w = gwWindowValid(window);
  if (!w || !request || !request->instance || !request->desc) return 0;
  if ((w->state & GW_STATE_NO_DRAW) || !gwGLMakeCurrent(w)) return 0;
  gwPanel* p = request->instance;
  p->desc = request->desc;
  p->value = request->value;
  if (!p->widgets) {
    const int32_t count = p->desc->count < 1 ? 1 : p->desc->count;
    p->widgets = static_cast<gwWgt**>(calloc(static_cast<size_t>(count), sizeof(gwWgt*)));
    if (!p->widgets) {
      LogMessage("__gui_create_wgt_array(): Can't alloc memory");
      return 0;
    }
    gwGroup* g = PanelGroup(w, p);
    if (!g) {
      DropArray(p);
      return 0;
    }
    gwGroupReset(g, request->x, request->y);
    gwGroupSelect(g);
    if (p->desc->build) p->desc->build(w, p);
    if (!CheckArray(p)) {
      DropArray(p);
      return 0;
    }
    gwGroupFinish(g);
    p->x = g->x;
    p->y = g->y;
    p->width = g->extentWidth;
    p->height = g->extentHeight;
    p->window = w;
  }
  if (p->desc->update) p->desc->update(w, p);
  return 1;
}
