// can_frame.h - the application's one frame record: a frame of the card (every kind: 11- and
// 29-bit identifiers, remote, CAN FD up to 64 bytes, error frames; its bus time) with the port
// it was heard or sent on, its direction and its number in the receive run.
//
// Every consumer takes this record as it is: the receive view's ring, the identifier statistics,
// the trace recorder and formats, replay, the decoders and windows. The receive view and the
// sender window derive the identifier's two parts (bits 10..3 and 2..0) where they show them.
#pragma once

#include <stdint.h>

#include "ads841/ads841_ext.h"

enum : uint8_t { CAN_DIR_RX = 0, CAN_DIR_TX = 1 };

struct CanFrame {
  Ads841Frame frame;  // identifier, flags, length, data, bus time (frame.timeUs)
  uint32_t number;    // 1, 2, 3 ... within the receive run; 0 for a frame not numbered
  uint16_t port;      // card port that received or sent it
  uint8_t dir;        // CAN_DIR_RX or CAN_DIR_TX
  // Received frames: the millisecond clock when the receive thread took the frame, and the
  // milliseconds from the first frame of the run on (what the receive view shows; the bus time
  // is the card's and may lie before the run, the view's time is the run's own).
  uint32_t clockMs;
  uint32_t elapsedMs;
};

inline bool CanFrameIsExtended(const CanFrame& f) { return (f.frame.flags & ADS841_FRAME_EXTENDED) != 0; }
inline bool CanFrameIsClassic11(const CanFrame& f) {
  return (f.frame.flags & (ADS841_FRAME_EXTENDED | ADS841_FRAME_FD | ADS841_FRAME_ERROR)) == 0;
}
// The data length code a classic frame was sent with (0..15: above 8 it carries 8 bytes).
inline uint8_t CanFrameClassicDlc(const CanFrame& f) { return f.frame.len8Dlc ? f.frame.len8Dlc : f.frame.len; }
