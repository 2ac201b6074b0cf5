// input.cpp - the input state, the callback mark, the drawing and coordinate helpers shared by
// the input files, forgetting widgets and windows, cursors, and the start-up step.
//
// Index: state | callbacks | drawing | coordinates | forgetting | start-up
#include <string.h>

#include "Common/clib/cpu.h"
#include "gw/edit.h"
#include "gw/glcontext.h"
#include "gw/input_internal.h"
#include "gw/redraw.h"
#include "gw/toolkit.h"

// ---- State ---------------------------------------------------------------------------------

gwWgt* gwPressedWidget() { return gwTk.input.pressed; }
gwWgt* gwHotWidget() { return gwTk.input.hot; }
gwWgt* gwRepeatWidget() { return gwTk.input.repeat; }
gwWgt* gwFocusWidget() { return gwTk.input.focus; }
const gwKeyEvent* gwKeyDownEvent() { return &gwTk.input.keyDown; }

// ---- Callbacks -----------------------------------------------------------------------------

gwCallbackMark::gwCallbackMark(gwWindow* w) : window(w), had(w && (w->state & GW_STATE_IN_CALLBACK)) {
  // The flag was read into had before it is set here, so a nested mark finds it set and leaves the
  // clearing to the outermost one.
  if (w) w->state |= GW_STATE_IN_CALLBACK;
}

gwCallbackMark::~gwCallbackMark() {
  if (!window || had || !gwWindowValid(window)) return;
  // The flag goes first, because gwWindowFree merely marks a window that still carries it, and the
  // free below would be put off again.
  window->state &= ~GW_STATE_IN_CALLBACK;
  // A free asked for during the callback was only marked: complete it now. A closed child
  // window keeps its platform window hidden and stays.
  const bool child = (window->style & GW_STYLE_CHILD) && window->owner;
  if ((window->state & GW_STATE_CLOSING) && (!window->hwnd || !child)) gwWindowFree(window);
}

namespace {

bool RunCallback(gwWgt* w, gwWgtActionFn fn) {
  if (!fn || fn == kGwActionNone) return true;
  {
    // The inner block ends the mark before the check below: its destructor may carry out a
    // postponed free of the window, and the widget goes with it.
    gwCallbackMark mark(w->window);
    fn(w, w->userData);
  }
  return gwWgtValid(w) != nullptr;
}

}  // namespace

bool gwRunAction(gwWgt* w) { return RunCallback(w, w->onAction); }
bool gwRunChange(gwWgt* w) { return RunCallback(w, w->onChange); }

// ---- Drawing -------------------------------------------------------------------------------

bool gwInputMakeCurrent(gwWindow* w) { return GwDrawable(w) && gwGLMakeCurrent(w); }

void gwInputSwap(gwWindow* w) {
  if (GwDrawable(w)) gwGLSys.swapBuffers(w->hdc);
}

void gwInputRedraw(gwWgt* w) {
  if (w && gwInputMakeCurrent(w->window)) gwWgtRedraw(w, GW_OP_REFRESH);
}

void gwInputFlushPending(gwWindow* w) {
  if (gwInputMakeCurrent(w) && gwWindowRedrawPending(w)) gwInputSwap(w);
}

void gwInputShowCursor(gwWindow* window, gwWgt* w, bool pressed) {
  // A pressed widget without a pressed cursor falls through to the window's cursor, not to its own
  // unpressed one.
  PlatCursor c = w ? (pressed ? w->pressedCursor : w->cursor) : 0;
  if (!c && window) c = window->cursor;
  if (!c) c = gwStandardCursor(0);
  gwInputSys.setCursor(c);
}

PlatCursor gwCursorFromCode(uint32_t code) {
  // Codes are multiples of four: 8 gives index 2 and standard cursor 1, while 6 fails this low-bit
  // test and 20 gives index 5, out of range.
  if (code & 3) return 0;
  const uint32_t index = code >> 2;
  return index >= 1 && index <= 4 ? gwStandardCursor(static_cast<int>(index) - 1) : 0;
}

// ---- Coordinates ---------------------------------------------------------------------------

bool GwAxisXLeft(const gwWgt* w) { return !(w->flags & GW_ANCHOR_LEFT); }
bool GwAxisYUp(const gwWgt* w) { return (w->flags & GW_ANCHOR_BOTTOM) != 0; }
float GwRowX(const gwWgt* w, int x) {
  // In a window 800 wide, client x 790 becomes 10 in a row counted from the right edge and stays
  // 790 in a left-anchored one.
  return GwAxisXLeft(w) ? static_cast<float>(w->window->clientWidth - x) : static_cast<float>(x);
}
float GwRowY(const gwWgt* w, int y) {
  // With a client height of 600, client y 580 becomes 20 in a bottom-anchored row.
  return GwAxisYUp(w) ? static_cast<float>(w->window->clientHeight - y) : static_cast<float>(y);
}
gwPoint GwPointer() { return gwPoint{gwTk.input.clientX, gwTk.input.clientY}; }

// ---- Forgetting ----------------------------------------------------------------------------

void gwInputForgetWidget(gwWgt* w) {
  if (!w) return;
  // The slots hold plain pointers that the pointer handlers mostly read without a validity check,
  // so a freed widget must not stay in one.
  for (gwWgt** slot : {&gwTk.input.pressed, &gwTk.input.hot, &gwTk.input.focus, &gwTk.input.repeat, &gwTk.input.hotKeyWidget})
    if (*slot == w) *slot = nullptr;
  gwEditForget(w);
}

void gwInputForgetWindow(gwWindow* window) {
  // Each occupied slot's widget is read for its window, so this has to run while the window's
  // widgets still exist.
  for (gwWgt** slot : {&gwTk.input.pressed, &gwTk.input.hot, &gwTk.input.focus, &gwTk.input.repeat, &gwTk.input.hotKeyWidget})
    if (*slot && (*slot)->window == window) *slot = nullptr;
  if (gwTk.input.keyWindow == window) gwTk.input.keyWindow = nullptr;
}

gwWindow* gwFocusWindow() { return gwTk.input.focus ? gwTk.input.focus->window : nullptr; }

// ---- Start-up ------------------------------------------------------------------------------

void gwInputStartUp() { gwKeyChooseModifierReader(OsPlatform()); }
