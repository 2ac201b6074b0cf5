// win32_dialogs.cpp - the system's message box, and closing another program's window by its
// title. Without an open window layer, or with TORVIK_MSGBOX=stderr, a box writes to standard
// error and gives its default answer, as on X11, so that it never blocks a test.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "plat/win32/gui/system_names.h"

#include "Common/clib/common_lib.h"
#include "plat/gui/message_box.h"
#include "plat/gui/window.h"
#include "plat/gui/window_close.h"
#include "plat/win32/gui/win32_internal.h"
#include "plat/win32/wide.h"

namespace {

bool UseStderr() {
  const char* mode = getenv("TORVIK_MSGBOX");
  return (mode && strcmp(mode, "stderr") == 0) || !platIsOpen();
}

constexpr unsigned kButtonsMask = 0xF;

}  // namespace

int platMessageBox(void* owner, const char* text, const char* caption, unsigned type) {
  if (UseStderr()) {
    fprintf(stderr, "[%s] %s\n", caption ? caption : "", text ? text : "");
    fflush(stderr);
    return (type & kButtonsMask) == MB_YESNO ? IDYES : IDOK;
  }
  PlatWnd w = static_cast<PlatWnd>(owner);
  HWND hwnd = platIsWindow(w) ? w->hwnd : nullptr;
  return MessageBoxW(hwnd, WideFromCp1251(text ? text : "").c_str(), WideFromCp1251(caption ? caption : "").c_str(),
                     type);
}

int WindowCloseByTitle(const char* title) {
  if (!title) return 0;
  HWND found = FindWindowW(nullptr, WideFromCp1251(title).c_str());
  if (!found) return 0;
  PostMessageW(found, WM_CLOSE, 0, 0);
  for (int waited = 0; waited < kWindowCloseWaitMs && IsWindow(found); waited += 10) Sleep(10);
  return 1;
}
