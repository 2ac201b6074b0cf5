// send_engine.h - the send engine: one thread per port that transmits the port's send list
// (or a range of it) with the begin delay, the per-line delays, loop blocks, the whole-list
// loop and the error policy, and tells the sender window when a run has ended or restarted.
//
// The window thread calls SendStart, SendRange and SendRequestStop; SendThread is the body of
// the send thread. The engine works on a port's SendList alone: the port tells SendStart its
// card port (CanPortSendTarget), which the run keeps to its end. Pacing: a line's delay is one absolute deadline on the monotonic clock,
// counted from the start of its send call, so that the call and the loop's own work do not add
// to the gap between two sends, and the gap is never shorter than the delay.
//
// Leaves out: the window side of the notification (installed through SendSetNotifyHook).
#pragma once

#include <stdint.h>

#include <thread>

struct SendList;

constexpr uint32_t kSendSliceMs = 100;      // long waits are cut into slices to see a stop
constexpr uint32_t kSendIdleSleepMs = 10;   // retry pause, and a pass with nothing sent

// SendStart results.
enum : int {
  SEND_START_EMPTY = 0,
  SEND_START_OK = 1,  // also: a run was already active
  SEND_START_NO_THREAD = -1,
  SEND_START_NOT_ACTIVE = -2,
  // A stop gave up waiting and the stopped run has not ended yet: nothing was started.
  SEND_START_STOPPING = -3,
};

// Card port argument of SendStart and SendRange for a port that is not active.
constexpr int kSendPortNotActive = -1;

// cardPort: the port's card port number, or kSendPortNotActive.
int SendStart(SendList* list, int cardPort);
int SendRange(SendList* list, int cardPort, int a, int b);
// mode 1 (or 0): stop and wait up to about 231 ms for the run to end; whether or not it has
// ended then, the run makes no card call after this returns. mode 2: ask a running run to
// purge removed lines and restart, return at once; a stop already asked for is kept.
void SendRequestStop(SendList* list, int mode);
int SendThread(SendList* list);

// Notification of the sender window (window message 0x503), called synchronously from the send
// thread with the list lock released, after each run end and restart. listChanged is 1 when
// lines were purged or the list was replaced. Installed with an atomic exchange; returns the
// previous hook. Without a hook nothing is called.
using SendNotifyHook = void (*)(SendList* list, int listChanged);
SendNotifyHook SendSetNotifyHook(SendNotifyHook hook);

// Called on the send thread after every frame the card took (its send returned 0), with the
// run's card port and the frame image, while the run holds no lock: a trace recorder's view of
// what was sent. Installed with an atomic exchange; returns the previous hook.
using SendSentHook = void (*)(SendList* list, uint16_t cardPort, const uint8_t* frame);
SendSentHook SendSetSentHook(SendSentHook hook);
// A second hook of the same form, called right after it: the port's own view of what it sent
// (app/can hands the frames to the port's consumers as Tx). Installed with an atomic exchange.
SendSentHook SendSetSentTap(SendSentHook hook);

// The calls tests replace. startThread creates a detached thread running body(list) and
// stores its handle; false when no thread could be created. sendMsg sends one frame image
// (CANSendMsg under the exception guard); 0 = sent.
struct SendEngineSysCalls {
  bool (*startThread)(void (*body)(SendList*), SendList* list, std::thread::native_handle_type* handle);
  int (*sendMsg)(uint16_t cardPort, uint8_t* frame, uint32_t wait);
};
extern SendEngineSysCalls sendEngineSys;
extern const SendEngineSysCalls kSendEngineSysDefault;  // the real calls
void SendEngineSysRestore();                            // sendEngineSys = kSendEngineSysDefault
