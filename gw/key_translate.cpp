// key_translate.cpp - key messages (virtual key and lParam bits) turned into the toolkit's key
// events, the modifier readers, and the platform call table of the input code.
#include "Common/clib/cpu.h"
#include "gw/input.h"
#include "gw/input_calls.h"
#include "plat/gui/clipboard.h"
#include "plat/gui/keyboard.h"

// Turns a key message into a gwKeyEvent: a code that packs key number, character key and modifier
// bits, plus a repeat count and a character. Both translate functions build the code from the same
// two key classifiers and read the keyboard through the gwInputSys table, which starts as a copy
// of this constant one. Held modifiers come from a reader picked by platform; key-down adds them
// to the code, while key-up uses them to work out which side was let go.
const gwInputSysCalls kGwInputSysDefault = {
    .getCursorPos = platGetCursorPos,
    .windowFromPoint = platWindowFromPoint,
    .setCapture = platSetCapture,
    .releaseCapture = platReleaseCapture,
    .getCapture = platGetCapture,
    .setCursor = platSetCursor,
    .getActiveWindow = platGetActiveWindow,
    .getKeyState = platGetKeyState,
    .getKeyboardState = platGetKeyboardState,
    .toAscii = platToAscii,
    .sendMessage = platSendMessage,
    .tickCount = platTickCount,
    .clipboardSetText = platClipboardSetText,
    .clipboardGetText = platClipboardGetText,
};
gwInputSysCalls gwInputSys = kGwInputSysDefault;

void gwInputSysRestore() { gwInputSys = kGwInputSysDefault; }

namespace {

// Key numbers of the named virtual keys; 0 for every other key.
uint32_t KeyNumber(uint32_t vk) {
  if (vk >= VK_F1 && vk <= VK_F12) return GW_KEYNUM_F1 + (vk - VK_F1);
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) return GW_KEYNUM_PAD0 + (vk - VK_NUMPAD0);
  switch (vk) {
    case VK_TAB: return GW_KEYNUM_TAB;
    case VK_BACK: return GW_KEYNUM_BACKSPACE;
    case VK_PRIOR: return GW_KEYNUM_PAGE_UP;
    case VK_NEXT: return GW_KEYNUM_PAGE_DOWN;
    case VK_HOME: return GW_KEYNUM_HOME;
    case VK_END: return GW_KEYNUM_END;
    case VK_LEFT: return GW_KEYNUM_LEFT;
    case VK_UP: return GW_KEYNUM_UP;
    case VK_RIGHT: return GW_KEYNUM_RIGHT;
    case VK_DOWN: return GW_KEYNUM_DOWN;
    case VK_INSERT: return GW_KEYNUM_INSERT;
    case VK_DELETE: return GW_KEYNUM_DELETE;
    case VK_ESCAPE: return GW_KEYNUM_ESCAPE;
    case VK_PAUSE: return GW_KEYNUM_PAUSE;
    case VK_RETURN: return GW_KEYNUM_ENTER;
    case VK_MULTIPLY: return GW_KEYNUM_PAD_MULTIPLY;
    case VK_ADD: return GW_KEYNUM_PAD_ADD;
    case VK_SEPARATOR: return GW_KEYNUM_SEPARATOR;
    case VK_SUBTRACT: return GW_KEYNUM_PAD_SUBTRACT;
    case VK_DIVIDE: return GW_KEYNUM_PAD_DIVIDE;
    default: return 0;
  }
}

// Character keys keep their virtual key in bits 0-7: space, 0-9 and A-Z with the codes
// between them, and the punctuation keys.
bool IsCharacterKey(uint32_t vk) {
  // None of these keys has a key number, so a code carries either a number in the bits from 8 up
  // or a virtual key in bits 0-7, not both.
  return vk == VK_SPACE || (vk >= '0' && vk <= 'Z') || (vk >= VK_OEM_1 && vk <= VK_OEM_3) ||
         (vk >= VK_OEM_4 && vk <= VK_OEM_7);
}

struct ModifierKey {
  uint32_t generic, left, right;
  uint32_t leftBit, rightBit;
};
constexpr ModifierKey kModifierKeys[] = {
    {VK_SHIFT, VK_LSHIFT, VK_RSHIFT, GW_KEY_LSHIFT, GW_KEY_RSHIFT},
    {VK_CONTROL, VK_LCONTROL, VK_RCONTROL, GW_KEY_LCTRL, GW_KEY_RCTRL},
    {VK_MENU, VK_LMENU, VK_RMENU, GW_KEY_LALT, GW_KEY_RALT},
};

// The NT family tells left and right apart.
uint32_t ModifiersSided() {
  uint32_t bits = 0;
  for (const ModifierKey& m : kModifierKeys) {
    // A negative key state has its top bit set, which means the key is down; the low bit is only
    // the toggle state.
    if (gwInputSys.getKeyState(m.left) < 0) bits |= m.leftBit;
    if (gwInputSys.getKeyState(m.right) < 0) bits |= m.rightBit;
  }
  return bits;
}

// Other platforms only know the generic keys: both bits of a held modifier.
uint32_t ModifiersGeneric() {
  uint8_t state[256];
  gwInputSys.getKeyboardState(state);
  uint32_t bits = 0;
  for (const ModifierKey& m : kModifierKeys)
    if (state[m.generic] & 0x80) bits |= m.leftBit | m.rightBit;
  return bits;
}

// Accepts the generic key as well as either sided one, since a message may carry any of the three;
// null for a key that is no modifier.
const ModifierKey* ModifierOf(uint32_t vk) {
  for (const ModifierKey& m : kModifierKeys)
    if (vk == m.generic || vk == m.left || vk == m.right) return &m;
  return nullptr;
}

int Character(uint32_t vk, const uint8_t state[256]) {
  char c = 0;
  // Only a result of 1 is a single finished character; dead keys and pairs give 0. The cast keeps
  // codes above 127 positive: 0xE9 becomes 233, not -23.
  if (gwInputSys.toAscii(vk, 0, state, &c) == 1) return static_cast<uint8_t>(c);
  return vk == VK_DELETE ? 127 : 0;
}

// Sided reading applies until gwKeyChooseModifierReader is called.
uint32_t (*gModifierReader)() = ModifiersSided;

}  // namespace

void gwKeyChooseModifierReader(int platform) {
  gModifierReader = platform == OS_PLATFORM_NT ? ModifiersSided : ModifiersGeneric;
}

uint32_t gwKeyModifiers() { return gModifierReader(); }

int gwKeyTranslateDown(gwKeyEvent* out, uint32_t vk, intptr_t lParam) {
  uint8_t state[256];
  gwInputSys.getKeyboardState(state);
  uint32_t code = KeyNumber(vk) << 8 | gwKeyModifiers();
  if (IsCharacterKey(vk)) code |= vk;
  // Tested before the extended bit is added, so that bit alone can't make an event. A held
  // modifier is enough to pass, even with an unnamed key.
  if (code == 0) {
    *out = gwKeyEvent{};
    return 0;
  }
  const uint32_t bits = static_cast<uint32_t>(lParam);
  if (bits & KEY_EXTENDED) code |= GW_KEY_EXTENDED;
  out->code = code;
  // The first press gives 0; a message for a key already down gives its low 16 bits, such as 3 for
  // a count of 3.
  out->repeat = (bits & KEY_WAS_DOWN) ? static_cast<int>(bits & 0xFFFF) : 0;
  out->character = Character(vk, state);
  return 1;
}

void gwKeyTranslateUp(gwKeyEvent* out, uint32_t vk, intptr_t lParam) {
  uint8_t state[256];
  gwInputSys.getKeyboardState(state);
  uint32_t code = KeyNumber(vk) << 8;
  if (IsCharacterKey(vk)) code |= vk;
  // With both Shift keys down and the left released, the reader still reports the right, so only
  // GW_KEY_LSHIFT is added. Other held modifiers stay out of the code.
  if (const ModifierKey* m = ModifierOf(vk)) {
    // The released modifier, less the side of it that is still held.
    code |= (m->leftBit | m->rightBit) & ~gwKeyModifiers();
  }
  if (static_cast<uint32_t>(lParam) & KEY_EXTENDED) code |= GW_KEY_EXTENDED;
  out->code = code;
  out->repeat = 0;
  out->character = Character(vk, state);
}
