// ads841_ext.h - extension calls of this card library beside the ten calls of ads841.h.
//
// Programs reach them through a lookup by name at run time (platGlobalSymbol), so that another
// card library without them can still be dropped in: the inline helpers below look them up and report "not
// available" when the loaded library lacks them.
//
//   ads841PortCounters     the frame counters of an open port
//   ads841OpenFailures     why devices did not open: one line per device whose latest
//                          CANPortOpen failed
//   ads841QueryMsgTimed    CANQueryMsg with the frame's receive time
//   ads841SkippedFrames    the frames of a port that CANQueryMsg passed over, by kind
//   ads841QueryFrame       the next received frame of every kind, as one frame record
//   ads841SendFrame        sends a frame record (extended, remote, FD)
//   ads841ControllerState  the port's controller: error state, error counters, data bit rate
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "plat/symbol.h"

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
  uint64_t error;     // error frames the controller reported
  uint64_t fd;        // CAN FD frames, whatever their identifier
} Ads841SkippedFrames;

// The frames of the open port that CANQueryMsg and ads841QueryMsgTimed took from the receive
// queue and passed over because the message image cannot hold them (it carries classic frames
// with 11-bit identifiers). ads841QueryFrame returns every kind and counts nothing here. 0 on
// success; non-zero when no port of this process has that number. On SocketCAN an FD frame with
// an 11-bit identifier reaches the queue only when the acceptance filter passes it, extended
// and error frames always.
int ads841SkippedFrames(uint16_t port, Ads841SkippedFrames* skipped);

// ---- The frame record ----------------------------------------------------------------------

// Flags of Ads841Frame.
enum {
  ADS841_FRAME_EXTENDED = 0x01,  // 29-bit identifier
  ADS841_FRAME_REMOTE = 0x02,    // remote request: no data, len is the length asked for
  ADS841_FRAME_ERROR = 0x04,     // error frame: id holds the error classes, data their details
  ADS841_FRAME_FD = 0x08,        // CAN FD frame
  ADS841_FRAME_BRS = 0x10,       // FD: data phase at the data bit rate
  ADS841_FRAME_ESI = 0x20,       // FD: the sender was error-passive
};

#define ADS841_FRAME_DATA_MAX 64
#define ADS841_ID_STANDARD_MAX 0x7FFu
#define ADS841_ID_EXTENDED_MAX 0x1FFFFFFFu

// One frame of any kind. An error frame is laid out as a SocketCAN error frame
// (linux/can/error.h): id holds the class bits (CAN_ERR_CRTL, CAN_ERR_ACK, CAN_ERR_BUSOFF, ...
// without CAN_ERR_FLAG), len is 8, and with CAN_ERR_CNT data bytes 6 and 7 hold the transmit
// and receive error counters. Data bytes from len on are 0.
typedef struct Ads841Frame {
  uint64_t timeUs;  // receive time, wall-clock microseconds since the Unix epoch; unused on send
  uint32_t id;      // 11 bits, or 29 with ADS841_FRAME_EXTENDED
  uint8_t flags;    // ADS841_FRAME_*
  uint8_t len;      // data bytes: 0..8, FD also 12, 16, 20, 24, 32, 48, 64
  uint8_t len8Dlc;  // a classic frame of 8 bytes sent with data length code 9..15: that code
  uint8_t reserved; // 0
  uint8_t data[ADS841_FRAME_DATA_MAX];
} Ads841Frame;

// As ads841QueryMsgTimed, for every kind of frame: *ready := 1 and *frame := the oldest received
// frame (its timeUs the receive time), or *ready := 0 when none waits. Error frames come in the
// order the controller reported them among the others. An armed fault of CANQueryMsg applies.
int ads841QueryFrame(uint16_t port, uint8_t* ready, Ads841Frame* frame);

// As CANSendMsg for a frame record (timeUs is ignored). ADS841_ERR_ARGUMENT for a frame that
// cannot be sent: an error frame, an identifier beyond its range, a length that is no frame's,
// BRS or ESI without FD, an FD remote frame; an FD frame on an interface that carries none. An
// armed fault of CANSendMsg applies.
int ads841SendFrame(uint16_t port, const Ads841Frame* frame, uint32_t wait);

// Error states of a controller, by its error counters.
enum {
  ADS841_STATE_ERROR_ACTIVE = 0,   // both counters below 96
  ADS841_STATE_ERROR_WARNING = 1,  // a counter at 96 or more
  ADS841_STATE_ERROR_PASSIVE = 2,  // a counter at 128 or more
  ADS841_STATE_BUS_OFF = 3,        // transmit counter reached 256: off the bus until a reset
};

typedef struct Ads841ControllerState {
  uint32_t state;        // ADS841_STATE_*
  uint32_t tec;          // transmit error counter (256 in bus-off on the simulated card)
  uint32_t rec;          // receive error counter
  uint32_t dataBitRate;  // bit/s of an FD frame's data phase; 0 where unknown
  uint64_t errorFrames;  // error frames the controller reported since the port opened
} Ads841ControllerState;

// The open port's controller. On the simulated card from its controller model; on SocketCAN
// from the error frames the interface reported (state from the controller class, counters from
// data bytes 6 and 7 where CAN_ERR_CNT is set; all 0 before the first) and the data bit rate
// the interface reports. 0 on success; non-zero when no port of this process has that number.
int ads841ControllerState(uint16_t port, Ads841ControllerState* state);

#ifdef __cplusplus
}

using Ads841QueryMsgTimedFn = int (*)(uint16_t port, uint8_t* ready, uint8_t image[10],
                                      uint64_t* timeUs);
using Ads841QueryFrameFn = int (*)(uint16_t port, uint8_t* ready, Ads841Frame* frame);
using Ads841SendFrameFn = int (*)(uint16_t port, const Ads841Frame* frame, uint32_t wait);

// Data bytes of each data length code of an FD frame (a classic frame carries 8 from code 8 on).
inline constexpr uint8_t kAds841FdLengths[16] = {0, 1, 2,  3,  4,  5,  6,  7,
                                                 8, 12, 16, 20, 24, 32, 48, 64};

inline uint8_t Ads841FdLength(uint8_t dlc) { return kAds841FdLengths[dlc & 0x0F]; }

// The smallest data length code whose FD length holds len bytes (15 beyond 64).
inline uint8_t Ads841FdDlc(uint8_t len) {
  uint8_t dlc = 0;
  while (dlc < 15 && kAds841FdLengths[dlc] < len) ++dlc;
  return dlc;
}

// True for a frame a controller can send: no error frame, identifier and length in range,
// BRS and ESI only with FD, no FD remote frame, len8Dlc only with a classic length of 8.
inline bool Ads841FrameSendable(const Ads841Frame& f) {
  const uint8_t known = ADS841_FRAME_EXTENDED | ADS841_FRAME_REMOTE | ADS841_FRAME_FD |
                        ADS841_FRAME_BRS | ADS841_FRAME_ESI;
  bool fd = f.flags & ADS841_FRAME_FD;
  uint32_t idMax =
      (f.flags & ADS841_FRAME_EXTENDED) ? ADS841_ID_EXTENDED_MAX : ADS841_ID_STANDARD_MAX;
  if ((f.flags & ~known) || f.id > idMax) return false;
  if (!fd) {
    return !(f.flags & (ADS841_FRAME_BRS | ADS841_FRAME_ESI)) && f.len <= 8 &&
           (f.len8Dlc == 0 || (f.len == 8 && f.len8Dlc > 8 && f.len8Dlc <= 15));
  }
  return !(f.flags & ADS841_FRAME_REMOTE) && f.len8Dlc == 0 && f.len <= ADS841_FRAME_DATA_MAX &&
         Ads841FdLength(Ads841FdDlc(f.len)) == f.len;
}

inline bool Ads841ExtSkippedFrames(uint16_t port, Ads841SkippedFrames* skipped) {
  using Fn = int (*)(uint16_t, Ads841SkippedFrames*);
  Fn fn = reinterpret_cast<Fn>(platGlobalSymbol("ads841SkippedFrames"));
  return fn && fn(port, skipped) == 0;
}

// ads841QueryMsgTimed of the loaded card library, or null when it has none. A lookup per call:
// look it up once (when receiving starts) and keep the pointer, not per frame.
inline Ads841QueryMsgTimedFn Ads841ExtQueryMsgTimed() {
  return reinterpret_cast<Ads841QueryMsgTimedFn>(platGlobalSymbol("ads841QueryMsgTimed"));
}

// The frame calls of the loaded card library, or null when it has none. Look them up once.
inline Ads841QueryFrameFn Ads841ExtQueryFrame() {
  return reinterpret_cast<Ads841QueryFrameFn>(platGlobalSymbol("ads841QueryFrame"));
}
inline Ads841SendFrameFn Ads841ExtSendFrame() {
  return reinterpret_cast<Ads841SendFrameFn>(platGlobalSymbol("ads841SendFrame"));
}

inline bool Ads841ExtControllerState(uint16_t port, Ads841ControllerState* state) {
  using Fn = int (*)(uint16_t, Ads841ControllerState*);
  Fn fn = reinterpret_cast<Fn>(platGlobalSymbol("ads841ControllerState"));
  return fn && fn(port, state) == 0;
}

// The calls above through the loaded card library, when it has them.
inline bool Ads841ExtPortCounters(uint16_t port, Ads841PortCounters* counters) {
  using Fn = int (*)(uint16_t, Ads841PortCounters*);
  Fn fn = reinterpret_cast<Fn>(platGlobalSymbol("ads841PortCounters"));
  return fn && fn(port, counters) == 0;
}

// Calls line(text, user) for every line of ads841OpenFailures (without its '\n').
inline void Ads841ExtOpenFailures(void (*line)(const char* text, void* user), void* user) {
  using Fn = size_t (*)(char*, size_t);
  Fn fn = reinterpret_cast<Fn>(platGlobalSymbol("ads841OpenFailures"));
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
