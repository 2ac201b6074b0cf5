// msg_image.h - the card interface's 10-byte message image, packed and unpacked here only:
//   byte 0     identifier bits 10..3
//   byte 1     bits 7..5 identifier bits 2..0, bit 4 RTR, bits 3..0 data length code
//   bytes 2..9 data bytes 0..7
// The first two bytes read as one big-endian word are the message's head (a script file's raw
// identifier is written that way). Leaves out any check of the fields: a code above 8 is kept
// as it is and carries 8 data bytes.
#pragma once

#include <stdint.h>
#include <string.h>

#include "ads841/ads841.h"

constexpr int kMsgDataMax = 8;

// A message as its fields.
struct MsgFields {
  uint16_t id;  // 11 bits
  bool rtr;
  uint8_t dlc;  // data length code, 0..15
  uint8_t data[kMsgDataMax];
};

// Data bytes a length code carries.
inline int MsgDataLength(uint8_t dlc) { return dlc < kMsgDataMax ? dlc : kMsgDataMax; }

// The identifier from its two parts as byte 0 and bits 7..5 of byte 1 hold them.
inline uint16_t MsgIdJoin(uint8_t id8, uint8_t id3) { return static_cast<uint16_t>((id8 << 3) | (id3 & 7)); }

inline uint16_t MsgHeadPack(uint16_t id, bool rtr, uint8_t dlc) {
  return static_cast<uint16_t>(((id & 0x7FF) << 5) | (rtr ? 0x10 : 0) | (dlc & 0x0F));
}

// The fields of a head; the data bytes are left 0.
inline MsgFields MsgHeadUnpack(uint16_t head) {
  MsgFields m{};
  m.id = static_cast<uint16_t>(head >> 5);
  m.rtr = (head >> 4) & 1;
  m.dlc = head & 0x0F;
  return m;
}

// Data bytes from the length on are 0 in the image.
inline void MsgImagePack(const MsgFields& m, uint8_t image[ADS841_MSG_SIZE]) {
  uint16_t head = MsgHeadPack(m.id, m.rtr, m.dlc);
  image[0] = static_cast<uint8_t>(head >> 8);
  image[1] = static_cast<uint8_t>(head);
  int len = MsgDataLength(m.dlc & 0x0F);
  memcpy(image + 2, m.data, static_cast<size_t>(len));
  memset(image + 2 + len, 0, static_cast<size_t>(kMsgDataMax - len));
}

// All eight data bytes as the image holds them, whatever the length code.
inline MsgFields MsgImageUnpack(const uint8_t image[ADS841_MSG_SIZE]) {
  MsgFields m = MsgHeadUnpack(static_cast<uint16_t>((image[0] << 8) | image[1]));
  memcpy(m.data, image + 2, kMsgDataMax);
  return m;
}
