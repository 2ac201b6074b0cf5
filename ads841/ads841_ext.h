// ads841_ext.h - extension calls of this card library beside the ten calls of ads841.h.
//
// Programs reach them through dlsym(RTLD_DEFAULT, name), so that another card library without
// them can still be dropped in: the inline helpers below look them up and report "not
// available" when the loaded library lacks them.
//
//   ads841PortCounters   the frame counters of an open port
//   ads841OpenFailures   why devices did not open: one line per device whose latest
//                        CANPortOpen failed
//   ads841QueryMsgTimed  CANQueryMsg with the frame's receive time
//   ads841SkippedFrames  the frames of a port's bus that the card cannot carry, by kind
#pragma once

#include <dlfcn.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct Ads841PortCounters {
  uint64_t delivered;       // frames put into the port's receive queue
  uint64_t overruns;        // frames lost because the receive queue was full
  uint64_t taken;           // frames read by CANQueryMsg
  uint64_t sent;            // frames sent by the port and acknowledged
  uint64_t unacknowledged;  // sends refused because nobody acknowledged
  uint32_t queued;          // frames waiting in the receive queue now
} Ads841PortCounters;

// Counters of the open port with that card port number (as CANPortOpen returned it). 0 on
// success; non-zero when no port of this process has that number. A SocketCAN port counts what
// a socket can tell: overruns are the frames the kernel dropped from its receive queue,
// delivered equals taken, queued and unacknowledged stay 0.
int ads841PortCounters(uint16_t port, Ads841PortCounters* counters);

// Writes into text (NUL-terminated, cut to size) one line per device whose latest CANPortOpen
// failed, in device order, each ending in '\n':
//   <device key>: "<value name>"=<value>: <reason>
// for example
//   SYSTEM\CurrentControlSet\Services\ADSDAQ\Device003: "Backend"="can": unknown backend
// A later successful open of the device removes its line. Returns the length of the whole text
// (as snprintf does), 0 when every device opened.
size_t ads841OpenFailures(char* text, size_t size);

// As CANQueryMsg, and when a frame is returned (*ready == 1) *timeUs is the time the card
// received it, in microseconds since the Unix epoch (the wall clock, CLOCK_REALTIME): on the
// simulated bus the time the frame was delivered to the port, on SocketCAN the kernel's receive
// time stamp. Frames come in the order they were received; their times follow the wall clock,
// so a clock set back in between makes a later frame's time smaller. *timeUs is left alone
// when no frame is returned.
int ads841QueryMsgTimed(uint16_t port, uint8_t* ready, uint8_t image[10], uint64_t* timeUs);

typedef struct Ads841SkippedFrames {
  uint64_t extended;  // classic frames with a 29-bit identifier (data and remote)
  uint64_t error;     // error frames the interface reported
  uint64_t fd;        // CAN FD frames, whatever their identifier
} Ads841SkippedFrames;

// The frames the open port's bus carried while the controller operated that the message image
// cannot hold (it carries classic frames with 11-bit identifiers), so the port never queued
// them. 0 on success; non-zero when no port of this process has that number. An FD frame with an
// 11-bit identifier counts only when the acceptance filter passes it; the others always. A
// simulated bus carries no such frames: its counts stay 0.
int ads841SkippedFrames(uint16_t port, Ads841SkippedFrames* skipped);

#ifdef __cplusplus
}

using Ads841QueryMsgTimedFn = int (*)(uint16_t port, uint8_t* ready, uint8_t image[10],
                                      uint64_t* timeUs);

inline bool Ads841ExtSkippedFrames(uint16_t port, Ads841SkippedFrames* skipped) {
  using Fn = int (*)(uint16_t, Ads841SkippedFrames*);
  Fn fn = reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, "ads841SkippedFrames"));
  return fn && fn(port, skipped) == 0;
}

// ads841QueryMsgTimed of the loaded card library, or null when it has none. A dlsym per call:
// look it up once (when receiving starts) and keep the pointer, not per frame.
inline Ads841QueryMsgTimedFn Ads841ExtQueryMsgTimed() {
  return reinterpret_cast<Ads841QueryMsgTimedFn>(dlsym(RTLD_DEFAULT, "ads841QueryMsgTimed"));
}

// The calls above through the loaded card library, when it has them.
inline bool Ads841ExtPortCounters(uint16_t port, Ads841PortCounters* counters) {
  using Fn = int (*)(uint16_t, Ads841PortCounters*);
  Fn fn = reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, "ads841PortCounters"));
  return fn && fn(port, counters) == 0;
}

// Calls line(text, user) for every line of ads841OpenFailures (without its '\n').
inline void Ads841ExtOpenFailures(void (*line)(const char* text, void* user), void* user) {
  using Fn = size_t (*)(char*, size_t);
  Fn fn = reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, "ads841OpenFailures"));
  if (!fn) return;
  char text[4096];
  fn(text, sizeof(text));
  for (char* at = text; *at;) {
    char* end = at;
    while (*end && *end != '\n') ++end;
    char kept = *end;
    *end = 0;
    line(at, user);
    if (!kept) break;
    at = end + 1;
  }
}
#endif
