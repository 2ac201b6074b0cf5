// socketcan_frames.h - what the SocketCAN backend translates: bus timing register values to a
// bit rate, and the card's 10-byte frame image to and from a SocketCAN frame. Pure functions,
// kept in a header so that tests check them without an interface.
#pragma once

#include <linux/can.h>
#include <stdint.h>
#include <string.h>

#include "ads841/msg_image.h"

// The card's controller is an SJA1000 with a 16 MHz crystal. Bus timing register 0 holds the
// baud rate prescaler (bits 5..0, BRP); register 1 the two time segments (bits 3..0 TSEG1,
// bits 6..4 TSEG2). One time quantum is 2 * (BRP + 1) / 16 MHz and a bit lasts
// 1 + (TSEG1 + 1) + (TSEG2 + 1) quanta. The monitor's baud table pairs give exactly its rates,
// e.g. 0x01/0x1C: 4 us per bit, 250 kbit/s; 0x00/0x14: 1 Mbit/s.
inline uint32_t Sja1000BitRate(uint16_t btr0, uint16_t btr1) {
  const uint32_t crystalHz = 16000000;
  uint32_t brp = (btr0 & 0x3Fu) + 1;
  uint32_t quanta = 1 + ((btr1 & 0x0Fu) + 1) + (((btr1 >> 4) & 0x07u) + 1);
  return crystalHz / (2 * brp * quanta);
}

// A data length code above 8 travels in len8_dlc with 8 data bytes, where the interface can
// send it.
inline void CanFrameFromImage(const uint8_t* image, can_frame* frame) {
  MsgFields m = MsgImageUnpack(image);
  memset(frame, 0, sizeof(*frame));
  frame->can_id = m.id;
  if (m.rtr) frame->can_id |= CAN_RTR_FLAG;
  frame->len = static_cast<uint8_t>(MsgDataLength(m.dlc));
  if (m.dlc > CAN_MAX_DLEN) frame->len8_dlc = m.dlc;
  memcpy(frame->data, m.data, CAN_MAX_DLEN);
}

inline void CanImageFromFrame(const can_frame& frame, uint8_t* image) {
  MsgFields m{};
  m.id = static_cast<uint16_t>(frame.can_id & CAN_SFF_MASK);
  m.rtr = (frame.can_id & CAN_RTR_FLAG) != 0;
  uint8_t len = frame.len > CAN_MAX_DLEN ? CAN_MAX_DLEN : frame.len;
  m.dlc = len;
  if (len == CAN_MAX_DLEN && frame.len8_dlc > CAN_MAX_DLEN) m.dlc = frame.len8_dlc;
  memcpy(m.data, frame.data, len);
  MsgImagePack(m, image);
}
