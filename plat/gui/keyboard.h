// keyboard.h - keyboard state and character translation of the platform layer. The state is
// kept from the key events the loop receives (and read again from the server when a window of
// this process gains the focus), as of the last key message taken from the queue: bit 0x80 of
// a key's byte = down, bit 0x01 = toggled (Caps Lock, Num Lock, Scroll Lock).
// Leaves out: dead keys and input methods (a key gives at most one character).
#pragma once

#include <stdint.h>

// High bit set (negative) while the key is down; bit 0 = toggled.
int16_t platGetKeyState(uint32_t vk);
void platGetKeyboardState(uint8_t state[256]);
// The character of a virtual key under a keyboard state, as one code page 1251 byte:
// 1 when out holds it, 0 when the key gives no character. Ctrl with a letter gives the control
// character, as the original design's translation does.
int platToAscii(uint32_t vk, uint32_t scanCode, const uint8_t state[256], char* out);
