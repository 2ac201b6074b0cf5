// win32_clipboard.cpp - the system clipboard, text only: set as CF_UNICODETEXT and as CF_TEXT in
// code page 1251 with the Russian locale (CF_LOCALE), so that every program reads the same
// characters; read from CF_UNICODETEXT, which the system makes from any text on it.
#include "plat/gui/clipboard.h"

#include <string.h>
#include "plat/win32/gui/system_names.h"

#include "plat/win32/wide.h"

namespace {

constexpr LCID kCp1251Locale = 0x0419;  // Russian: its ANSI code page is 1251

bool Put(UINT format, const void* data, size_t size) {
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!memory) return false;
  memcpy(GlobalLock(memory), data, size);
  GlobalUnlock(memory);
  if (SetClipboardData(format, memory)) return true;
  GlobalFree(memory);
  return false;
}

}  // namespace

bool platClipboardSetText(const char* text) {
  if (!text || !OpenClipboard(nullptr)) return false;
  EmptyClipboard();
  const std::wstring wide = WideFromCp1251(text);
  bool ok = Put(CF_UNICODETEXT, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
  ok = Put(CF_TEXT, text, strlen(text) + 1) && ok;
  Put(CF_LOCALE, &kCp1251Locale, sizeof kCp1251Locale);
  CloseClipboard();
  return ok;
}

bool platClipboardGetText(std::string* out) {
  if (!out || !OpenClipboard(nullptr)) return false;
  bool ok = false;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const wchar_t* text = static_cast<const wchar_t*>(GlobalLock(data))) {
      *out = Cp1251FromWide(text);
      GlobalUnlock(data);
      ok = true;
    }
  }
  CloseClipboard();
  return ok;
}
