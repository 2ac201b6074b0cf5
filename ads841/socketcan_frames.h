// socketcan_frames.h - what the SocketCAN backend translates: bus timing register values to a
// bit rate, and the card's 10-byte frame image to and from a SocketCAN frame. Pure functions,
// kept in a header so that tests check them without an interface.
#pragma once

#include <linux/can.h>
#include <stdint.h>
#include <string.h>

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
