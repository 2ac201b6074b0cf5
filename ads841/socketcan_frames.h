// socketcan_frames.h - what the SocketCAN backend translates: the card's 10-byte frame image to
// and from a SocketCAN frame (and, through bit_timing.h, bus timing values to a bit rate). Pure
// functions, kept in a header so that tests check them without an interface.
#pragma once

#include <linux/can.h>
#include <stdint.h>
#include <string.h>

#include "ads841/bit_timing.h"

// A data length code above 8 travels in len8_dlc with 8 data bytes, where the interface can
// send it.
inline void CanFrameFromImage(const uint8_t* image, can_frame* frame) {
  memset(frame, 0, sizeof(*frame));
  frame->can_id = (static_cast<canid_t>(image[0]) << 3) | (image[1] >> 5);
  if (image[1] & 0x10) frame->can_id |= CAN_RTR_FLAG;
  uint8_t dlc = image[1] & 0x0F;
  frame->len = dlc > CAN_MAX_DLEN ? CAN_MAX_DLEN : dlc;
  if (dlc > CAN_MAX_DLEN) frame->len8_dlc = dlc;
  memcpy(frame->data, image + 2, CAN_MAX_DLEN);
}

// Data bytes beyond the frame's length are 0 in the image.
inline void CanImageFromFrame(const can_frame& frame, uint8_t* image) {
  canid_t id = frame.can_id & CAN_SFF_MASK;
  uint8_t len = frame.len > CAN_MAX_DLEN ? CAN_MAX_DLEN : frame.len;
  uint8_t dlc = len;
  if (len == CAN_MAX_DLEN && frame.len8_dlc > CAN_MAX_DLEN) dlc = frame.len8_dlc;
  image[0] = static_cast<uint8_t>(id >> 3);
  image[1] = static_cast<uint8_t>(((id & 7) << 5) | ((frame.can_id & CAN_RTR_FLAG) ? 0x10 : 0) |
                                  (dlc & 0x0F));
  memset(image + 2, 0, CAN_MAX_DLEN);
  memcpy(image + 2, frame.data, len);
}
