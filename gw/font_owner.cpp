// font_owner.cpp - fonts and their owner windows: the window state fonts ask about, and the
// font entries of the window hooks (default source at start-up, the window's default font,
// building a pending font, releasing the window's font).
// Leaves out: anything about widgets' font slots (the widget code holds and drops them).
#include "gw/font.h"
#include "gw/font_sys.h"
#include "gw/glcontext.h"
#include "gw/toolkit.h"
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

namespace {

void FontStartUp() { gwSetDefaultFontSource(kFontSourceSmall); }

void FontSelectDefault(gwWindow* window) { gwWindowSetFont(window, nullptr, kFontTypeBitmap); }

int FontBuildPending(gwWindow* window) { return gwFontRealize(window->font, 1) != nullptr; }

void FontRelease(gwWindow* window) { gwFontDrop(&window->font); }

}  // namespace

void gwFontInstallHooks() {
  gwTk.hooks.fontStartUp = FontStartUp;
  gwTk.hooks.fontSelectDefault = FontSelectDefault;
  gwTk.hooks.fontBuildPending = FontBuildPending;
  gwTk.hooks.fontRelease = FontRelease;
}
