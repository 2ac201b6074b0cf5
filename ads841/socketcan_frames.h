// socketcan_frames.h - what the SocketCAN backend translates: the card's frame record to and
// from a SocketCAN frame (classic or FD), and, through bit_timing.h, bus timing values to a bit
// rate. Pure functions, kept in a header so that tests check them without an interface.
#pragma once

#include <linux/can.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "ads841/ads841_ext.h"
#include "ads841/bit_timing.h"

// The record of a frame read from a socket: size bytes, CAN_MTU (classic or error frame) or
// CANFD_MTU. False for any other size. An FD length that is no FD frame's is rounded up to the
// next one (the kernel never delivers one); the time is left to the caller.
inline bool CanFrameToRecord(const canfd_frame& in, size_t size, Ads841Frame* out) {
  if (size != CAN_MTU && size != CANFD_MTU) return false;
  memset(out, 0, sizeof(*out));
  canid_t id = in.can_id;
  if (id & CAN_ERR_FLAG) {
    out->flags = ADS841_FRAME_ERROR;
    out->id = id & CAN_ERR_MASK;
  } else if (id & CAN_EFF_FLAG) {
    out->flags = ADS841_FRAME_EXTENDED;
    out->id = id & CAN_EFF_MASK;
  } else {
    out->id = id & CAN_SFF_MASK;
  }
  if (size == CANFD_MTU) {
    out->flags |= ADS841_FRAME_FD;
    if (in.flags & CANFD_BRS) out->flags |= ADS841_FRAME_BRS;
    if (in.flags & CANFD_ESI) out->flags |= ADS841_FRAME_ESI;
    out->len = Ads841FdLength(Ads841FdDlc(in.len > CANFD_MAX_DLEN ? CANFD_MAX_DLEN : in.len));
  } else {
    const can_frame& classic = reinterpret_cast<const can_frame&>(in);
    out->len = classic.len > CAN_MAX_DLEN ? CAN_MAX_DLEN : classic.len;
    uint8_t code = classic.len8_dlc;
    if (out->len == CAN_MAX_DLEN && code > CAN_MAX_DLEN && code <= CAN_MAX_RAW_DLC)
      out->len8Dlc = code;
  }
  if ((id & CAN_RTR_FLAG) && !(out->flags & (ADS841_FRAME_ERROR | ADS841_FRAME_FD))) {
    out->flags |= ADS841_FRAME_REMOTE;
  } else {
    memcpy(out->data, in.data, out->len);
  }
  return true;
}

// The socket frame of a record that Ads841FrameSendable passed; returns the bytes to write
// (CAN_MTU or CANFD_MTU). A data length code above 8 travels in len8_dlc, where the interface
// can send it.
inline size_t CanFrameFromRecord(const Ads841Frame& f, canfd_frame* out) {
  memset(out, 0, sizeof(*out));
  out->can_id = f.id;
  if (f.flags & ADS841_FRAME_EXTENDED) out->can_id |= CAN_EFF_FLAG;
  if (f.flags & ADS841_FRAME_REMOTE) out->can_id |= CAN_RTR_FLAG;
  out->len = f.len;
  if (!(f.flags & ADS841_FRAME_REMOTE)) memcpy(out->data, f.data, f.len);
  if (f.flags & ADS841_FRAME_FD) {
    out->flags = static_cast<uint8_t>(((f.flags & ADS841_FRAME_BRS) ? CANFD_BRS : 0) |
                                      ((f.flags & ADS841_FRAME_ESI) ? CANFD_ESI : 0));
    return CANFD_MTU;
  }
  reinterpret_cast<can_frame*>(out)->len8_dlc = f.len8Dlc;
  return CAN_MTU;
}
