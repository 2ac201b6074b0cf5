// port.h - one card port as the monitor uses it (CanPort), its controller settings
// (CanPortSettings) with the baud table, the receive state with its ring of the last 16
// messages, and the port operations.
//
// All port operations run on the main thread. Every operation that talks to the card first
// stops the port's send and receive threads (CanPortStopThreads) and restarts nothing.
// The receive operations are in receive.h, device enumeration in device_enum.h.
//
// Leaves out: the port's send list and its engine (app/send, which binds a list to its port
// through CanPortSender); the panel state of the windows that show a port (the windows keep
// their own); the application's port slots and views (app/core/monitor_app.h).
#pragma once

#include <stdint.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "ads841/ads841_ext.h"
#include "app/can/can_frame.h"
#include "app/can/id_stats.h"

// ---- Settings and baud table ---------------------------------------------------------------

struct CanPortSettings {
  uint32_t acceptanceCode;  // low 8 bits used
  uint32_t acceptanceMask;  // low 8 bits used
  uint16_t busTiming0;
  uint16_t busTiming1;
  uint16_t outputControl;
  uint8_t interruptMask;  // changed only in its low 4 bits
  uint32_t baudIndex;     // row of kBaudTable that gave the two timing values
};

struct CanBaudRow {
  uint32_t rateKbit;
  uint16_t busTiming0;
  uint16_t busTiming1;
};

constexpr int kBaudRows = 14;
extern const CanBaudRow kBaudTable[kBaudRows];

// ---- Receive state -------------------------------------------------------------------------

constexpr int kCanRingSize = 16;
constexpr int kCanDataMax = 8;  // data bytes of a receive view row

struct CanPort;
// A consumer of a port's received frames: called by the receive thread for every frame it
// takes, in order, under the port's query lock. It must not wait for anything the receive
// thread or the thread that stops it waits for, and must not add or remove consumers or
// start or stop receiving.
using CanFrameConsumer = void (*)(CanPort* port, const CanFrame* frame, void* user);
struct CanConsumer {
  CanFrameConsumer fn;
  void* user;
};
// The ring, the statistics, a recorder, a printer and the decoders and windows that come.
constexpr int kCanConsumersMax = 8;

// The frames the port's own send list sent, on their way from the send thread (the one
// producer) to the receive thread, which hands them to the consumers as Tx frames.
constexpr uint32_t kCanSentQueueFrames = 1024;  // a power of two
struct CanSentQueue {
  std::atomic<uint64_t> head{0};  // frames pushed
  std::atomic<uint64_t> tail{0};  // frames taken
  std::atomic<uint64_t> dropped{0};  // frames that found it full
  CanFrame frames[kCanSentQueueFrames];
};

struct CanReceiveState {
  std::thread thread;            // the last receive thread; joined before the next one starts
  std::atomic<int> threadActive; // the thread "handle": 1 while the thread runs; it clears it
  std::recursive_mutex ringLock; // guards ringFull, ringCount, ring
  // Serialises the thread's card queries with start and stop, so that once CanReceiveStop has
  // returned the thread never reaches the card again (taken before ringLock, never while the
  // thread notifies the main window).
  std::mutex queryLock;
  std::atomic<uint32_t> stop;    // 0 run, 1 stop
  uint16_t queryPort;            // card port the thread queries; under queryLock
  // Written by the thread under queryLock.
  uint32_t counter;   // number of the last message taken
  uint32_t lastTime;  // clock of the last message, 0 before the first
  uint32_t elapsed;   // sum of the intervals between the messages of this run
  CanFrame last;      // the last frame taken, numbered and stamped
  uint64_t timeUs;                // bus time of the last message (kept across runs)
  // The clocks as the thread last read them, every kCanClockReadEvery messages: the
  // millisecond clock of the messages it takes, the microseconds of the statistics.
  uint32_t clockMs;
  uint64_t clockUs;
  uint32_t clockLeft;  // messages the clocks serve before the next read; 0: read at the next
  // The card library's frame query (ads841QueryFrame, every kind) and timed query
  // (ads841QueryMsgTimed), looked up when a run starts; null when the library lacks them. With
  // neither the thread takes the ten calls' CANQueryMsg.
  Ads841QueryFrameFn queryFrame;
  Ads841QueryMsgTimedFn queryTimed;
  int ringFull;   // 1 once 16 messages were stored
  int ringCount;  // next free index while the ring is not full
  CanFrame ring[kCanRingSize];  // classic 11-bit frames, oldest first
  uint64_t ringOthers;  // frames of the run the ring passed over: 29-bit, FD, error frames
  // The consumers of every frame, in the order they are called; under queryLock (the thread
  // holds it while it calls them, so a removal that has taken it knows the thread is out).
  CanConsumer consumers[kCanConsumersMax];
  int consumerCount;
  // Statistics of every identifier, fed by the thread; made by the first CanReceiveStart and
  // cleared by each later one (expected periods that were set are kept).
  std::unique_ptr<CanIdStats> stats;
  // Bus time (wall clock) when the run started: frames the card received before, while
  // receiving was off, stay out of the statistics (they still reach the ring). Under queryLock.
  uint64_t statsFromUs;
  CanSentQueue sent;  // filled while the thread runs
};

// ---- Port ----------------------------------------------------------------------------------

// What sends on the port from a layer above this one (the send engine's run of the port's send
// list): CanPortStopThreads calls stop(user) before it stops the receive thread, and once stop
// has returned that sender makes no card call until it is started again. Set by the port's
// owner before the port's first use; kept across close and reopen.
struct CanPortSender {
  void (*stop)(void* user);
  void* user;
};

constexpr int kCanPortNoDevice = -1;
constexpr int kCanPortDeviceOpen = 1;

struct CanPort {
  int active;      // 1 once CANInit succeeded; 0 after close
  int openState;   // kCanPortNoDevice or kCanPortDeviceOpen
  int deviceNumber;
  uint32_t cardPort;  // low 16 bits: the handle of every card call
  uint16_t hostId;
  uint16_t presetBaud;  // logged only
  CanPortSettings current;  // what the controller was last set to successfully
  CanPortSettings working;  // what the next configure or setting change applies
  CanPortSender sender;  // none while stop is null
  CanReceiveState receive;
  char* deviceName;  // the device's "DeviceName" value, or null
  int initialised;   // 1 once CanPortInit has set up the port
};

// ---- Operations (1 success, 0 failure unless said) -----------------------------------------

int CanPortInit(CanPort* port, int deviceNumber);
int CanPortOpenDevice(CanPort* port, int deviceNumber);
int CanPortConfigure(CanPort* port);  // always 1
void CanPortCloseDevice(CanPort* port);
void CanPortDestroy(CanPort* port);
void CanPortStopThreads(CanPort* port);

int CanPortInitController(CanPort* port);
int CanPortSetNormal(CanPort* port);
int CANSetBaudRate(CanPort* port, const CanPortSettings* settings);
int CanPortApplyAcp(CanPort* port, const CanPortSettings* settings);
int CanPortApplyOutCtrl(CanPort* port, const CanPortSettings* settings);

int CanPortSetAcpCode(CanPort* port, uint32_t value);
int CanPortSetAcpMask(CanPort* port, uint32_t value);
int CanPortSetIntMask(CanPort* port, uint32_t value);
int CanPortStepBaud(CanPort* port, int up);

int CanBaudFromIndex(CanPortSettings* settings, uint32_t index);
const CanBaudRow* CanBaudEntry(const CanPort* port);  // null when the index is out of the table
void CanPortDefaults(CanPortSettings* settings);

int CanPortReopenForCardPort(CanPort* port, uint32_t cardPort);

// The bit rate of the port's current bus timing values (0 when they give none).
uint32_t CanPortBitRate(const CanPort* port);
// The bit rate of an FD frame's data phase as the card reports it (0 when it reports none).
uint32_t CanPortDataBitRate(const CanPort* port);
// Frames the card dropped for this port because its receive queue was full; false when the
// loaded card library cannot tell.
bool CanPortOverruns(const CanPort* port, uint64_t* overruns);
