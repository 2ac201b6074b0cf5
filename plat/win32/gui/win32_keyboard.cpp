// win32_keyboard.cpp - keyboard state and character translation of the system's, the character
// as its code page 1251 byte.
#include "plat/gui/keyboard.h"

#include "plat/win32/gui/system_names.h"

#include "plat/cp1251.h"

int16_t platGetKeyState(uint32_t vk) { return GetKeyState(static_cast<int>(vk)); }

void platGetKeyboardState(uint8_t state[256]) { GetKeyboardState(state); }

int platToAscii(uint32_t vk, uint32_t scanCode, const uint8_t state[256], char* out) {
  wchar_t text[4];
  const int n = ToUnicode(vk, scanCode, state, text, 4, 0);
  if (n != 1) return 0;
  const uint8_t byte = Cp1251FromUnicode(text[0]);
  if (!byte) return 0;
  *out = static_cast<char>(byte);
  return 1;
}
