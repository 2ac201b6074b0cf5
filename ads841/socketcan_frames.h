// socketcan_frames.h - what the SocketCAN backend translates: the card's 10-byte frame image to
// and from a SocketCAN frame (and, through bit_timing.h, bus timing values to a bit rate). Pure
// functions, kept in a header so that tests check them without an interface.
#pragma once

#include <linux/can.h>
#include <stdint.h>
#include <string.h>

#include "ads841/bit_timing.h"
#include "ads841/msg_image.h"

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
