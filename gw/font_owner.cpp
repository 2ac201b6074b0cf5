// font_owner.cpp - fonts and their owner windows: the window state fonts ask about, and what
// the window code and start-up ask of the fonts (default source at start-up, the window's
// default font, building a pending font, releasing the window's font).
// Leaves out: anything about widgets' font slots (the widget code holds and drops them).
#include "gw/font.h"
#include "gw/font_sys.h"
#include "gw/glcontext.h"
#include "gw/window.h"

bool gwFontOwnerHasContext(const gwWindow* window) {
  return window != nullptr && window->hdc != nullptr;
}

bool gwFontOwnerCanDraw(const gwWindow* window) {
  return window != nullptr && (window->state & GW_STATE_NO_DRAW) == 0;
}

bool gwFontOwnerMakeCurrent(gwWindow* window) { return gwGLMakeCurrent(window) != 0; }

gwWindow* gwFontCurrentWindow() { return gwCurrentWindow(); }

gwFont** gwFontWindowSlot(gwWindow* window) { return &window->font; }

void gwFontStartUp() { gwSetDefaultFontSource(kFontSourceSmall); }

void gwWindowFontSelectDefault(gwWindow* window) { gwWindowSetFont(window, nullptr, kFontTypeBitmap); }

int gwWindowFontBuildPending(gwWindow* window) { return gwFontRealize(window->font, 1) != nullptr; }

void gwWindowFontRelease(gwWindow* window) { gwFontDrop(&window->font); }
