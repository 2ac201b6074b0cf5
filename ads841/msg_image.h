// msg_image.h - the card interface's 10-byte message image, packed and unpacked here only:
//   byte 0     identifier bits 10..3
//   byte 1     bits 7..5 identifier bits 2..0, bit 4 RTR, bits 3..0 data length code
//   bytes 2..9 data bytes 0..7
// The first two bytes read as one big-endian word are the message's head (a script file's raw
// identifier is written that way). Leaves out any check of the fields: a code above 8 is kept
// as it is and carries 8 data bytes.
//
// The card keeps every frame as a frame record (Ads841Frame, ads841_ext.h); the image is made
// from one and read into one here only, for classic frames with 11-bit identifiers.
#pragma once

#include <stdint.h>
#include <string.h>

#include "ads841/ads841.h"
#include "ads841/ads841_ext.h"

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

// ---- The image as a frame record -----------------------------------------------------------

// True for a frame the image can hold: a classic data or remote frame with an 11-bit identifier.
inline bool MsgImageHolds(const Ads841Frame& f) {
  return !(f.flags & (ADS841_FRAME_EXTENDED | ADS841_FRAME_ERROR | ADS841_FRAME_FD)) &&
         f.id <= ADS841_ID_STANDARD_MAX;
}

// The frame of an image: a code above 8 gives 8 data bytes and is kept in len8Dlc; a remote
// frame carries no data, its len is the length it asks for. The time is left 0.
inline void MsgImageToFrame(const uint8_t image[ADS841_MSG_SIZE], Ads841Frame* f) {
  MsgFields m = MsgImageUnpack(image);
  memset(f, 0, sizeof(*f));
  f->id = m.id;
  f->flags = m.rtr ? ADS841_FRAME_REMOTE : 0;
  f->len = static_cast<uint8_t>(MsgDataLength(m.dlc));
  if (m.dlc > kMsgDataMax) f->len8Dlc = m.dlc;
  if (!m.rtr) memcpy(f->data, m.data, f->len);
}

// The image of a frame that MsgImageHolds.
inline void MsgImageFromFrame(const Ads841Frame& f, uint8_t image[ADS841_MSG_SIZE]) {
  MsgFields m{};
  m.id = static_cast<uint16_t>(f.id);
  m.rtr = (f.flags & ADS841_FRAME_REMOTE) != 0;
  uint8_t len = f.len > kMsgDataMax ? kMsgDataMax : f.len;
  m.dlc = f.len8Dlc > kMsgDataMax && len == kMsgDataMax ? f.len8Dlc : len;
  if (!m.rtr) memcpy(m.data, f.data, len);
  MsgImagePack(m, image);
}
