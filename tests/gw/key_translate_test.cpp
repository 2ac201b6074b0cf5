// Key translation: key numbers, character keys, modifier bits of both readers, the extended
// bit, repeat counts, characters, and the release of modifier keys.
#include <gtest/gtest.h>
#include <string.h>

#include "Common/clib/cpu.h"
#include "gw/input.h"
#include "gw/input_calls.h"

namespace {

// Stands for the keyboard: indexed by virtual key, with 0x80 meaning held. The replaced input
// calls below all work from it.
uint8_t gKeys[256];

struct KeyTranslate : ::testing::Test {
  void SetUp() override {
    memset(gKeys, 0, sizeof gKeys);
    // A held key is reported through the sign bit, as GetKeyState does, so the result is negative
    // while the key is down.
    gwInputSys.getKeyState = [](uint32_t vk) -> int16_t { return (gKeys[vk & 0xFF] & 0x80) ? -0x8000 : 0; };
    gwInputSys.getKeyboardState = [](uint8_t s[256]) { memcpy(s, gKeys, 256); };
    // Letters give themselves in lower case, Ctrl+letter the control character.
    gwInputSys.toAscii = [](uint32_t vk, uint32_t, const uint8_t s[256], char* out) {
      // Apart from letters, only Return yields a character. Space therefore expects character 0 in
      // the table below, and the 127 for Delete has to come from the translation itself.
      if (vk < 'A' || vk > 'Z') return vk == VK_RETURN ? (*out = '\r', 1) : 0;
      *out = static_cast<char>((s[VK_CONTROL] & 0x80) ? vk - 'A' + 1 : vk - 'A' + 'a');
      return 1;
    };
    // The modifier reader is global state. It is set here and again in TearDown, so the test that
    // picks the 9X reader cannot affect the others.
    gwKeyChooseModifierReader(OS_PLATFORM_NT);
  }
  void TearDown() override {
    gwInputSysRestore();
    gwKeyChooseModifierReader(OS_PLATFORM_NT);
  }
  // The table does not derive one key from another, so a test must hold both the sided key and the
  // generic one where the reader may ask for either.
  static void Hold(uint32_t vk) { gKeys[vk] = 0x80; }
};

TEST_F(KeyTranslate, CodesOfKeysWithModifiers) {
  // A code is the key number, shifted up by 8 for named keys, plus flag bits. Left with the left
  // Shift is 0x1300 + 0x10000 + 0x400000 for the extended bit = 0x411300; left Ctrl adds 0x40000,
  // right Ctrl 0x80000 and left Alt 0x100000. Unused entries of held are 0 and are skipped.
  struct Case {
    uint32_t vk;
    intptr_t lParam;
    uint32_t held[2];
    int result;
    uint32_t code;
    int character;
    int repeat;
  } const cases[] = {
      {'O', 1, {VK_LCONTROL, VK_CONTROL}, 1, 0x4004F, 15, 0},
      {'O', 1, {VK_RCONTROL, VK_CONTROL}, 1, 0x8004F, 15, 0},
      {'X', 1, {VK_LMENU, VK_MENU}, 1, 0x100058, 'x', 0},
      {VK_RETURN, 1, {}, 1, 0x1B00, '\r', 0},
      {VK_ESCAPE, 1, {}, 1, 0x1900, 0, 0},
      {VK_DELETE, 3 | KEY_WAS_DOWN | KEY_EXTENDED, {}, 1, 0x401800, 127, 3},
      {VK_LEFT, 1 | KEY_EXTENDED, {VK_LSHIFT, VK_SHIFT}, 1, 0x411300, 0, 0},
      {VK_F1 + 11, 1, {}, 1, 0x0C00, 0, 0},
      {VK_NUMPAD0 + 9, 1, {}, 1, 37u << 8, 0, 0},
      {VK_DIVIDE, 1 | KEY_EXTENDED, {}, 1, 0x402A00, 0, 0},
      {VK_SPACE, 1, {}, 1, 0x20, 0, 0},
      {VK_OEM_7, 1, {}, 1, VK_OEM_7, 0, 0},
      {'A', 5, {}, 1, 'A', 'a', 0},  // repeat count only for a key already down
      {VK_SHIFT, 1, {VK_LSHIFT, VK_SHIFT}, 1, 0x10000, 0, 0},  // a modifier alone
      {VK_CAPITAL, 1, {}, 0, 0, 0, 0},
      {VK_DECIMAL, 1, {}, 0, 0, 0, 0},
      {VK_OEM_102, 1, {}, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    memset(gKeys, 0, sizeof gKeys);
    for (uint32_t vk : c.held)
      if (vk) Hold(vk);
    // The event starts with junk, so the rows that expect result 0 also prove that a refused key
    // clears every field.
    gwKeyEvent ev{0xDEAD, 9, 9};
    EXPECT_EQ(gwKeyTranslateDown(&ev, c.vk, c.lParam), c.result) << "vk " << c.vk;
    EXPECT_EQ(ev.code, c.code) << "vk " << c.vk;
    EXPECT_EQ(ev.character, c.character) << "vk " << c.vk;
    EXPECT_EQ(ev.repeat, c.repeat) << "vk " << c.vk;
  }
}

TEST_F(KeyTranslate, GenericReaderSetsBothSides) {
  gwKeyChooseModifierReader(OS_PLATFORM_9X);
  Hold(VK_CONTROL);
  Hold(VK_LCONTROL);
  gwKeyEvent ev;
  ASSERT_EQ(gwKeyTranslateDown(&ev, 'S', 1), 1);
  // The 9X reader does not tell the sides apart, so one held Ctrl sets both bits: 0x40000 +
  // 0x80000 + 0x53.
  EXPECT_EQ(ev.code, 0xC0053u);
}

TEST_F(KeyTranslate, ReleaseOfAModifierLeavesTheSideStillHeld) {
  gwKeyEvent ev;
  gwKeyTranslateUp(&ev, VK_SHIFT, 1 | KEY_WAS_DOWN | KEY_RELEASED);
  // The release does not say which Shift went up, so both side bits are reported, 0x10000 +
  // 0x20000. With the right one still held below, its 0x20000 is left out.
  EXPECT_EQ(ev.code, 0x30000u);
  Hold(VK_RSHIFT);
  gwKeyTranslateUp(&ev, VK_SHIFT, 1 | KEY_WAS_DOWN | KEY_RELEASED);
  EXPECT_EQ(ev.code, 0x10000u);
  // Other keys are released without modifier bits.
  Hold(VK_LCONTROL);
  gwKeyTranslateUp(&ev, VK_RETURN, 1 | KEY_EXTENDED | KEY_WAS_DOWN | KEY_RELEASED);
  // The held Ctrl would add 0x40000 to a key press. The release carries only the key number and
  // the extended bit, and its repeat stays 0 although the key was down.
  EXPECT_EQ(ev.code, 0x401B00u);
  EXPECT_EQ(ev.repeat, 0);
}

}  // namespace
