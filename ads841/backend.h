// backend.h - the table of functions behind an open port, one table per kind of card ("sim",
// "socketcan"), and the controller registers the card layer hands to it.
//
// The card layer (card.cpp) keeps the controller's state machine: which call sets which
// register and which calls take the controller out of operation. A backend receives the whole
// register set after every change and carries frames; it never decides modes itself.
#pragma once

#include <stdint.h>

#include "ads841/ads841_ext.h"
#include "ads841/device_config.h"

// Receive queue depth of a port, whatever its backend. A driver buffers received frames so that
// a reader that is late by a few scheduler periods loses nothing: 4096 frames hold about 190 ms
// of a 1 Mbit/s bus at its full rate of 21,277 frames/s (47-bit frames without data), far
// beyond the 1 ms poll period plus a receive thread held up by a synchronous window
// notification (about one frame drawn, 10 to 30 ms).
constexpr uint32_t kQueueDepth = 4096;

// The controller as the calls leave it. Receiving, acknowledging and sending need it initialised
// (CANInit since the last CANReset) and in operating mode (CANSetNormal after the last register
// change).
struct ControllerRegs {
  bool initialised;
  bool operating;
  uint16_t btr0;
  uint16_t btr1;
  uint8_t acpCode;
  uint8_t acpMask;
  uint16_t outCtrl;
  uint8_t intMask;
};

// Every function returns 0 or a code of card_errors.h. state is the backend's own port record.
// close takes the port off its bus or interface: later calls on state fail with
// ADS841_ERR_NOT_OPEN, and calls still running on other threads end safely. destroy frees state
// once no thread can reach it any more.
struct CardBackend {
  const char* name;  // the registry's "Backend" value
  int (*open)(const DeviceConfig& config, void** state);
  void (*close)(void* state);
  void (*destroy)(void* state);
  // Applies a new register set. The queue of received frames is emptied when the controller is
  // no longer initialised (CANReset). A refusal leaves the previous set in force.
  int (*apply)(void* state, const ControllerRegs& regs);
  // Sends a frame that Ads841FrameSendable passed.
  int (*send)(void* state, const Ads841Frame& frame, uint32_t wait);
  // *ready := 1 and *frame := the oldest received frame of any kind, its timeUs the receive
  // time (wall-clock microseconds since the Unix epoch); or *ready := 0 when none is waiting.
  int (*query)(void* state, uint8_t* ready, Ads841Frame* frame);
  // The port's frame counters and its controller's state, for the extension calls
  // ads841PortCounters and ads841ControllerState.
  int (*counters)(void* state, Ads841PortCounters* counters);
  int (*controller)(void* state, Ads841ControllerState* controller);
};

extern const CardBackend kSimBackend;
extern const CardBackend kSocketCanBackend;
