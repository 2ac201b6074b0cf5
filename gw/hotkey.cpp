// hotkey.cpp - the hot keys of a window for the current key-down event: the first entry whose
// key matches decides; type 2 presses its widget as a click would, type 3 hands the key to the
// widget's key handler.
#include "gw/glcontext.h"
#include "gw/input_internal.h"
#include "gw/list.h"
#include "gw/redraw.h"

namespace {

// A right-hand modifier counts as its left-hand one and the extended bit does not count, on
// both sides of the comparison: an entry given with both Ctrl bits matches either Ctrl key.
uint32_t HotKeyForm(uint32_t code) {
  const uint32_t right = code & (GW_KEY_RSHIFT | GW_KEY_RCTRL | GW_KEY_RALT);
  return (code | right >> 1) & ~GW_KEY_HOTKEY_IGNORED;
}

}  // namespace

int gwWindowHotKeys(gwWindow* window) {
  gwWindow* w = gwWindowValid(window);
  if (!w || (w->state & GW_STATE_NO_DRAW) || !w->hotKeys || !gwGLMakeCurrent(w)) return 0;
  const uint32_t code = HotKeyForm(gwTk.input.keyDown.code);
  for (gwListNode* node = w->hotKeys; node; node = node->next) {
    const gwHotKey* entry = static_cast<const gwHotKey*>(node->data);
    if (!entry || HotKeyForm(entry->key) != code) continue;
    gwWgt* target = gwWgtValid(entry->widget);
    if (entry->type != GW_HOTKEY_PRESS && entry->type != GW_HOTKEY_HANDLER) return 0;
    if (!target || !GwUsable(target)) return 1;  // the key is taken, nothing happens
    if (target->window != w) return 0;
    if (entry->type == GW_HOTKEY_PRESS) {
      gwTk.input.hotKeyWidget = target;
      return gwWgtPress(w, target, GW_PRESS_HOTKEY) != 0 ? 1 : 0;
    }
    if (!target->keyHandler) return 0;
    int r;
    {
      gwCallbackMark mark(w);
      r = target->keyHandler(target, &gwTk.input.keyDown, target->userData);
    }
    if (r == 2 && gwWgtValid(target)) gwInputRedraw(target);
    return r == 1 || r == 2 ? 1 : 0;
  }
  return 0;
}
