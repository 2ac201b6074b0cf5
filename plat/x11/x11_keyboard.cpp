// x11_keyboard.cpp - key events: X key symbols turned into virtual-key codes and key messages
// with the lParam bits of the desktop design (repeat count, scan code, extended key, Alt
// context, previous state, transition), the keyboard state array, and the character of a key.
//
// Index: key symbol tables | keyboard state | key messages | characters
#include <X11/XKBlib.h>
#include <X11/keysym.h>
#include <string.h>

#include <array>
#include <deque>

#include "plat/cp1251.h"
#include "plat/gui/keyboard.h"
#include "plat/x11/x11_internal.h"

namespace {

// ---- Key symbol tables ---------------------------------------------------------------------

struct KeyMap {
  KeySym sym;
  uint8_t vk;
  bool extended;
};

// The table is searched from the top in both directions: VirtualKey goes from symbol to code, and
// platToAscii goes from code to the first entry without the extended flag. Where several symbols
// share a code, their order therefore matters. XK_Tab must stay ahead of XK_ISO_Left_Tab, or the
// reverse search for VK_TAB would start from the back-tab symbol.
constexpr KeyMap kKeyTable[] = {
    {XK_BackSpace, VK_BACK, false}, {XK_Tab, VK_TAB, false}, {XK_ISO_Left_Tab, VK_TAB, false},
    {XK_Return, VK_RETURN, false}, {XK_KP_Enter, VK_RETURN, true}, {XK_Pause, VK_PAUSE, false},
    {XK_Escape, VK_ESCAPE, false}, {XK_space, VK_SPACE, false}, {XK_Print, VK_SNAPSHOT, true},
    {XK_Prior, VK_PRIOR, true}, {XK_Next, VK_NEXT, true}, {XK_End, VK_END, true},
    {XK_Home, VK_HOME, true}, {XK_Left, VK_LEFT, true}, {XK_Up, VK_UP, true},
    {XK_Right, VK_RIGHT, true}, {XK_Down, VK_DOWN, true}, {XK_Insert, VK_INSERT, true},
    {XK_Delete, VK_DELETE, true},
    // The keypad without Num Lock gives the cursor-block codes without the extended bit.
    {XK_KP_Prior, VK_PRIOR, false}, {XK_KP_Next, VK_NEXT, false}, {XK_KP_End, VK_END, false},
    {XK_KP_Home, VK_HOME, false}, {XK_KP_Left, VK_LEFT, false}, {XK_KP_Up, VK_UP, false},
    {XK_KP_Right, VK_RIGHT, false}, {XK_KP_Down, VK_DOWN, false},
    {XK_KP_Insert, VK_INSERT, false}, {XK_KP_Delete, VK_DELETE, false},
    {XK_KP_Begin, VK_CLEAR, false},
    {XK_KP_Multiply, VK_MULTIPLY, false}, {XK_KP_Add, VK_ADD, false},
    {XK_KP_Separator, VK_SEPARATOR, false}, {XK_KP_Subtract, VK_SUBTRACT, false},
    {XK_KP_Decimal, VK_DECIMAL, false}, {XK_KP_Divide, VK_DIVIDE, true},
    {XK_Shift_L, VK_SHIFT, false}, {XK_Shift_R, VK_SHIFT, false},
    {XK_Control_L, VK_CONTROL, false}, {XK_Control_R, VK_CONTROL, true},
    {XK_Alt_L, VK_MENU, false}, {XK_Meta_L, VK_MENU, false}, {XK_Alt_R, VK_MENU, true},
    {XK_ISO_Level3_Shift, VK_MENU, true}, {XK_Caps_Lock, VK_CAPITAL, false},
    {XK_Num_Lock, VK_NUMLOCK, true}, {XK_Scroll_Lock, VK_SCROLL, false},
    {XK_Super_L, VK_LWIN, true}, {XK_Super_R, VK_RWIN, true}, {XK_Menu, VK_APPS, true},
    {XK_semicolon, VK_OEM_1, false}, {XK_equal, VK_OEM_PLUS, false},
    {XK_comma, VK_OEM_COMMA, false}, {XK_minus, VK_OEM_MINUS, false},
    {XK_period, VK_OEM_PERIOD, false}, {XK_slash, VK_OEM_2, false},
    {XK_grave, VK_OEM_3, false}, {XK_bracketleft, VK_OEM_4, false},
    {XK_backslash, VK_OEM_5, false}, {XK_bracketright, VK_OEM_6, false},
    {XK_apostrophe, VK_OEM_7, false}, {XK_less, VK_OEM_102, false},
};

// Cyrillic key symbols 0x6c0..0x6df (lower case; 0x6e0.. are the same letters in upper case)
// and 0x6a1..0x6bf, as code points.
constexpr uint16_t kCyrillicLower[32] = {
    0x044E, 0x0430, 0x0431, 0x0446, 0x0434, 0x0435, 0x0444, 0x0433, 0x0445, 0x0438, 0x0439,
    0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x044F, 0x0440, 0x0441, 0x0442, 0x0443,
    0x0436, 0x0432, 0x044C, 0x044B, 0x0437, 0x0448, 0x044D, 0x0449, 0x0447, 0x044A};
// Indexed by symbol minus 0x6A1, so 0x6A3 gives entry 2, U+0451, and its capital 0x6B3 gives entry
// 18, U+0401. Both cases are spelled out because the distance between them varies here: 0x50 for
// that pair, but 1 for U+0491 and U+0490.
constexpr uint16_t kCyrillicOther[31] = {
    0x0452, 0x0453, 0x0451, 0x0454, 0x0455, 0x0456, 0x0457, 0x0458, 0x0459, 0x045A, 0x045B,
    0x045C, 0x0491, 0x045E, 0x045F, 0x2116, 0x0402, 0x0403, 0x0401, 0x0404, 0x0405, 0x0406,
    0x0407, 0x0408, 0x0409, 0x040A, 0x040B, 0x040C, 0x0490, 0x040E, 0x040F};

uint32_t KeysymToUnicode(KeySym ks) {
  if ((ks >= 0x20 && ks <= 0x7E) || (ks >= 0xA0 && ks <= 0xFF)) return static_cast<uint32_t>(ks);
  // Symbols of the form 0x01xxxxxx carry the code point in their low 24 bits: 0x01000431 gives
  // U+0431.
  if ((ks & 0xFF000000) == 0x01000000) return static_cast<uint32_t>(ks & 0x00FFFFFF);
  if (ks >= 0x6C0 && ks <= 0x6DF) return kCyrillicLower[ks - 0x6C0];
  // The capitals reuse the lower-case table, as each lies 0x20 below its small letter: 0x6E1 picks
  // entry 1, U+0430, and gives U+0410.
  if (ks >= 0x6E0 && ks <= 0x6FF) return kCyrillicLower[ks - 0x6E0] - 0x20u;
  if (ks >= 0x6A1 && ks <= 0x6BF) return kCyrillicOther[ks - 0x6A1];
  if (ks >= XK_KP_0 && ks <= XK_KP_9) return static_cast<uint32_t>('0' + (ks - XK_KP_0));
  switch (ks) {
    case XK_BackSpace: return 8;
    case XK_Tab: case XK_ISO_Left_Tab: return 9;
    case XK_Return: case XK_KP_Enter: return 13;
    case XK_Escape: return 27;
    case XK_KP_Space: return ' ';
    case XK_KP_Multiply: return '*';
    case XK_KP_Add: return '+';
    case XK_KP_Subtract: return '-';
    case XK_KP_Decimal: return '.';
    case XK_KP_Divide: return '/';
    case XK_KP_Equal: return '=';
    default: return 0;
  }
}

// Virtual key of a key symbol (the symbol of the key's first level in the first group, so
// that letters keep their codes under every layout); 0 = none.
uint8_t VirtualKey(KeySym ks, bool* extended) {
  *extended = false;
  // Both cases of a letter give the code of the capital, so XK_c becomes 'A' + 2 = 'C'. Whether
  // the character is small or capital is settled later, in platToAscii.
  if (ks >= XK_a && ks <= XK_z) return static_cast<uint8_t>('A' + (ks - XK_a));
  if (ks >= XK_A && ks <= XK_Z) return static_cast<uint8_t>(ks);
  if (ks >= XK_0 && ks <= XK_9) return static_cast<uint8_t>(ks);
  if (ks >= XK_KP_0 && ks <= XK_KP_9) return static_cast<uint8_t>(VK_NUMPAD0 + (ks - XK_KP_0));
  if (ks >= XK_F1 && ks <= XK_F24) return static_cast<uint8_t>(VK_F1 + (ks - XK_F1));
  for (const KeyMap& k : kKeyTable) {
    if (k.sym == ks) {
      *extended = k.extended;
      return k.vk;
    }
  }
  return 0;
}

bool IsKeypadNavigation(KeySym ks) { return ks >= XK_KP_Home && ks <= XK_KP_Delete; }

// ---- Keyboard state ------------------------------------------------------------------------

void SeeCurrent() { memcpy(X11().keySeen, X11().keyState, sizeof X11().keySeen); }

// Bit 0x80 means held down and bit 0 is the lock toggle, so the masks change the first and leave
// the second alone.
void SetDown(uint32_t vk, bool down) {
  if (down) X11().keyState[vk & 0xFF] |= 0x80;
  else X11().keyState[vk & 0xFF] &= 0x7F;
}

// The generic modifier codes follow their two sides.
void UpdateGeneric() {
  // Each generic code is recomputed from both sides instead of copied from the last event; letting
  // go of one Shift while the other is held leaves VK_SHIFT down.
  SetDown(VK_SHIFT, (X11().keyState[VK_LSHIFT] | X11().keyState[VK_RSHIFT]) & 0x80);
  SetDown(VK_CONTROL, (X11().keyState[VK_LCONTROL] | X11().keyState[VK_RCONTROL]) & 0x80);
  SetDown(VK_MENU, (X11().keyState[VK_LMENU] | X11().keyState[VK_RMENU]) & 0x80);
}

// Picks the right-hand code when extended is set. Right Shift has no extended bit in the key
// table, so callers add a test for XK_Shift_R to the argument; without it both Shift keys would
// count as the left one.
uint32_t SidedVk(uint32_t vk, bool extended) {
  switch (vk) {
    case VK_SHIFT: return extended ? VK_RSHIFT : VK_LSHIFT;
    case VK_CONTROL: return extended ? VK_RCONTROL : VK_LCONTROL;
    case VK_MENU: return extended ? VK_RMENU : VK_LMENU;
    default: return vk;
  }
}

// Replaces only the toggle bit of the two lock keys and keeps their down bit. Num Lock is taken to
// be on modifier 2.
void SetToggles(unsigned xstate) {
  X11().keyState[VK_CAPITAL] = static_cast<uint8_t>((X11().keyState[VK_CAPITAL] & 0x80) | ((xstate & LockMask) ? 1 : 0));
  X11().keyState[VK_NUMLOCK] = static_cast<uint8_t>((X11().keyState[VK_NUMLOCK] & 0x80) | ((xstate & Mod2Mask) ? 1 : 0));
}

KeySym BaseKeysym(Display* dpy, KeyCode code, unsigned xstate) {
  KeySym ks = XkbKeycodeToKeysym(dpy, code, 0, 0);
  // With Num Lock the keypad gives digits.
  if (IsKeypadNavigation(ks) && (xstate & Mod2Mask)) ks = XkbKeycodeToKeysym(dpy, code, 0, 1);
  return ks;
}

}  // namespace

// Rebuilds the down bits from the server's own key map, for changes that did not arrive here as
// key events. Does nothing without a display.
void X11KeyboardResync() {
  X11State& s = X11();
  if (!s.dpy) return;
  char keys[32];
  XQueryKeymap(s.dpy, keys);
  // Down bits are cleared first because the loop below only sets them; a key released unnoticed
  // would otherwise stay down.
  for (int vk = 0; vk < 256; ++vk) X11().keyState[vk] &= 0x7F;
  for (int code = 8; code < 256; ++code) {
    // The map holds one bit per key code: code 38 is bit 6 of byte 4. X key codes start at 8,
    // hence the loop's lower bound.
    if (!(keys[code / 8] & (1 << (code % 8)))) continue;
    const KeySym ks = XkbKeycodeToKeysym(s.dpy, static_cast<KeyCode>(code), 0, 0);
    bool ext;
    const uint8_t vk = VirtualKey(ks, &ext);
    if (vk) SetDown(SidedVk(vk, ext || ks == XK_Shift_R), true);
  }
  unsigned indicators = 0;
  XkbGetIndicatorState(s.dpy, XkbUseCoreKbd, &indicators);
  X11().keyState[VK_CAPITAL] = static_cast<uint8_t>((X11().keyState[VK_CAPITAL] & 0x80) | (indicators & 1));
  X11().keyState[VK_NUMLOCK] = static_cast<uint8_t>((X11().keyState[VK_NUMLOCK] & 0x80) | ((indicators >> 1) & 1));
  UpdateGeneric();
  // Key messages still queued bring their own states; without any the new state holds now.
  if (!X11KeyMessagesQueued()) SeeCurrent();
}

// Counts only the queued messages that carry a keyboard snapshot, which X11KeyEvent attaches to
// the ones it queues.
size_t X11KeyMessagesQueued() {
  size_t n = 0;
  for (const X11Queued& q : X11().local) n += q.keys.has_value();
  return n;
}

// keyState runs ahead with the events, while keySeen is what the program may ask about. Copying
// the snapshot of the message being taken keeps the two in step: if Shift was released after a
// letter but before the letter's message is handled, the handler still sees Shift down.
void X11KeyMessageTaken(const std::array<uint8_t, 256>& keys) {
  memcpy(X11().keySeen, keys.data(), sizeof X11().keySeen);
}

// Once no snapshot is left in the queue, nothing else would bring keySeen up to date, so it takes
// the current state here.
void X11KeyMessagesDropped() {
  if (!X11KeyMessagesQueued()) SeeCurrent();
}

// ---- Key messages --------------------------------------------------------------------------

bool X11KeyEvent(XEvent* ev, PlatWindow* w) {
  X11State& s = X11();
  XKeyEvent& key = ev->xkey;
  const bool press = ev->type == KeyPress;
  const KeySym ks = BaseKeysym(s.dpy, static_cast<KeyCode>(key.keycode), key.state);
  bool extended;
  const uint8_t vk = VirtualKey(ks, &extended);
  if (!vk) return true;
  const uint32_t sided = SidedVk(vk, extended || ks == XK_Shift_R);
  X11().vkKeycode[vk] = static_cast<uint8_t>(key.keycode);
  // Must be read before SetDown below overwrites the bit; it is what tells an auto-repeated press
  // from a first one.
  const bool wasDown = (X11().keyState[sided] & 0x80) != 0;
  SetToggles(key.state);
  // The event's modifier state describes the moment before the key, so the press of a lock key
  // itself has to flip the toggle that SetToggles has just written.
  if (press && vk == VK_CAPITAL) X11().keyState[VK_CAPITAL] ^= 1;
  if (press && vk == VK_NUMLOCK) X11().keyState[VK_NUMLOCK] ^= 1;
  SetDown(sided, press);
  if (sided != vk) UpdateGeneric();
  else SetDown(vk, press);

  // When the last Alt is released its down bit is already cleared, so the second condition keeps
  // that release an Alt message. Ctrl together with Alt is not treated as a system key.
  const bool alt = (X11().keyState[VK_MENU] & 0x80) != 0 || (!press && vk == VK_MENU);
  const bool ctrl = (X11().keyState[VK_CONTROL] & 0x80) != 0;
  const bool sys = (alt && !ctrl) || vk == VK_F1 + 9;  // F10 is a system key as well
  // Repeat count 1 sits in the low word and the key code less 8 in bits 16 to 23: key code 38
  // gives 30, so bits starts as 0x001E0001.
  uint32_t bits = 1u | (static_cast<uint32_t>((key.keycode - 8) & 0xFF) << 16);
  if (extended) bits |= KEY_EXTENDED;
  // Tests Alt and not sys, so that F10 pressed alone is a system key without the Alt context bit.
  if (alt && !ctrl) bits |= KEY_ALT_DOWN;
  if (press && wasDown) bits |= KEY_WAS_DOWN;
  if (!press) bits |= KEY_WAS_DOWN | KEY_RELEASED;
  const uint32_t msg = press ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  X11Queue(w, msg, vk, static_cast<intptr_t>(bits));
  // Relies on the message just queued being the last in the local queue; nothing may be queued
  // between these two steps. The snapshot includes this key's own change.
  std::array<uint8_t, 256>& after = X11().local.back().keys.emplace();
  memcpy(after.data(), X11().keyState, sizeof X11().keyState);
  return true;
}

int16_t platGetKeyState(uint32_t vk) {
  const uint8_t v = X11().keySeen[vk & 0xFF];
  // Down makes the result negative and the toggle is bit 0: a stored 0x81 returns 0x8001.
  return static_cast<int16_t>(((v & 0x80) ? 0x8000 : 0) | (v & 1));
}

void platGetKeyboardState(uint8_t state[256]) {
  for (int k = 0; k < 256; ++k) state[k] = X11().keySeen[k];
}

// ---- Characters ----------------------------------------------------------------------------

int platToAscii(uint32_t vk, uint32_t scanCode, const uint8_t state[256], char* out) {
  X11State& s = X11();
  static_cast<void>(scanCode);
  if (!s.dpy || !out || vk > 255 || vk == VK_DELETE) return 0;
  // The key last seen producing this code is preferred; before any such press, the code is turned
  // back into a symbol and the server is asked for its key.
  KeyCode code = X11().vkKeycode[vk];
  if (!code) {
    KeySym ks = 0;
    if ((vk >= '0' && vk <= '9') || vk == VK_SPACE) ks = vk;
    else if (vk >= 'A' && vk <= 'Z') ks = XK_a + (vk - 'A');
    else if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) ks = XK_KP_0 + (vk - VK_NUMPAD0);
    else
      for (const KeyMap& k : kKeyTable)
        if (k.vk == vk && !k.extended) { ks = k.sym; break; }
    if (ks) code = XKeysymToKeycode(s.dpy, ks);
  }
  if (!code) return 0;
  XkbStateRec xkb{};
  // Only the layout group is taken from the server. Modifiers and locks come from the caller's
  // array, which may describe an earlier moment.
  XkbGetState(s.dpy, XkbUseCoreKbd, &xkb);
  const bool shift = (state[VK_SHIFT] & 0x80) != 0;
  const bool caps = (state[VK_CAPITAL] & 1) != 0;
  const bool ctrl = (state[VK_CONTROL] & 0x80) != 0;
  const bool alt = (state[VK_MENU] & 0x80) != 0;
  // A key without a symbol in the active group falls back to the first group.
  KeySym base = XkbKeycodeToKeysym(s.dpy, code, xkb.group, 0);
  if (!base) base = XkbKeycodeToKeysym(s.dpy, code, 0, 0);
  KeySym lower, upper;
  XConvertCase(base, &lower, &upper);
  int level = shift ? 1 : 0;
  if (lower != upper && caps) level ^= 1;  // Caps Lock shifts letters only
  // For the keypad Num Lock alone chooses between digit and cursor symbol, overriding Shift.
  if (IsKeypadNavigation(base) || (base >= XK_KP_0 && base <= XK_KP_9))
    level = (state[VK_NUMLOCK] & 1) ? 1 : 0;
  KeySym ks = XkbKeycodeToKeysym(s.dpy, code, xkb.group, level);
  if (!ks) ks = XkbKeycodeToKeysym(s.dpy, code, 0, level);
  uint32_t cp = KeysymToUnicode(ks);
  if (ctrl && !alt) {
    // Ctrl with a letter or one of @[\]^_ gives the control character, Ctrl+Enter the line
    // feed; other keys nothing.
    const uint32_t latin = KeysymToUnicode(XkbKeycodeToKeysym(s.dpy, code, 0, 0));
    // The letter comes from the first group, so Ctrl+C gives 99 - 97 + 1 = 3 under a Cyrillic
    // layout too.
    if (latin >= 'a' && latin <= 'z') cp = latin - 'a' + 1;
    else if (latin >= '@' && latin <= '_') cp = latin & 0x1F;
    else if (cp == 13) cp = 10;
    else if (cp != 8 && cp != 27) cp = 0;
  }
  if (cp == 0) return 0;
  // A character with no place in code page 1251 yields no output, and the return value 0 says so.
  const uint8_t b = Cp1251FromUnicode(cp);
  if (b == 0) return 0;
  *out = static_cast<char>(b);
  return 1;
}
