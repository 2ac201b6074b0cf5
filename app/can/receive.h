// receive.h - the receive thread of a port and its ring of the last 16 messages.
//
// One receive thread per port polls the card, numbers and time-stamps every message (the
// millisecond clock when taken, and the bus time from the card when it tells it), keeps the
// last 16 in the port's ring (oldest first) and tells the main window through the notify hook.
// The main thread starts and stops it; readers copy the ring under the ring lock.
//
// Each poll round takes every message the card has ready, not just one, and the main window
// is told at most once every kCanNotifyIntervalMs (a held-back notice goes out as soon as that
// time has passed), so a busy bus loses nothing to the poll rate and a slow redraw does not
// hold the thread up frame by frame.
//
// Every frame taken goes to the port's consumers (CanReceiveAddConsumer), the ring and the
// statistics first: the ring keeps the classic 11-bit frames the receive view shows and counts
// the others. A card library with the frame query delivers every kind; one with only the ten
// calls delivers classic 11-bit frames.
//
// The statistics of a run count the frames the card received from the run's start on, by the
// card's time of each frame: what it queued while receiving was off still reaches the ring and
// the other consumers but not the figures. (A card library without the timed query stamps a frame
// when it is taken, so there its queue is counted too.)
//
// Leaves out: the window side of the notification (installed through CanReceiveSetNotifyHook).
#pragma once

#include <stdint.h>

#include "app/can/port.h"

constexpr uint32_t kCanNotifyIntervalMs = 15;
constexpr uint32_t kCanPollSleepMs = 1;
// A round that reaches this many messages ends without the sleep, so the notification check
// still runs on a card that never runs dry.
constexpr int kCanRoundMax = 256;
// The thread reads the clocks when a round starts and again after this many messages: a clock
// read is a system call where the system has no fast path for it (a virtual machine), so per
// message it would cost more than taking the message does. The time of a message is then
// that of its group, a group of messages that came back to back.
constexpr int kCanClockReadEvery = 32;

// 1 when the thread runs afterwards (started now, or already running: it goes on with the
// cleared ring and numbering), 0 when the port is not active or no thread could be created.
int CanReceiveStart(CanPort* port);
// CanReceiveStart whose statistics count the frames the card received from statsFromUs (bus
// time) on: 0 counts all it holds, for a caller that opened the port for this run.
int CanReceiveStartFrom(CanPort* port, uint64_t statsFromUs);
// Asks the thread to stop. On return the thread no longer reaches the card or the consumers;
// it may still be finishing a notification of the main window.
void CanReceiveStop(CanPort* port);
// Stops the thread and waits until it has ended (before the port goes away). On the window
// thread the wait serves cross-thread sends, so a notification in progress can finish.
void CanReceiveJoin(CanPort* port);
// True while the port's thread runs and has not been asked to stop.
bool CanReceiveRunning(CanPort* port);
// Clears the receive state of a port whose thread is not running.
void CanReceiveReset(CanPort* port);

// Starts the port's statistics afresh (expected periods that were set stay) and notes the
// card's overrun count as their start; CanReceiveStart does so too.
void CanReceiveStatsRestart(CanPort* port);
// The frames the card dropped for the port since its statistics started (table: a copy of
// them); false when the card library cannot tell.
bool CanReceiveStatsOverruns(CanPort* port, const IdStatsTable& table, uint64_t* overruns);

int CanReceiveThread(CanPort* port);  // the thread body; 0
// 1 when a message was taken. It reads the clocks when receive.clockLeft is 0 (the thread sets
// it so when a round starts) and then serves kCanClockReadEvery messages with them.
int CanReceivePoll(CanPort* port);
// Stores the last frame as a new ring entry when it is a classic 11-bit frame; counts it in
// ringOthers when not.
void CanRingPush(CanPort* port);
// The last frame to every consumer, in order (the thread, after each poll that took one).
void CanReceiveDeliver(CanPort* port);

// Copies the 16 ring entries, oldest first, under the ring lock; others (may be null) := the
// frames of other kinds the ring passed over in this run.
void CanRingCopy(CanPort* port, CanFrame out[kCanRingSize], uint64_t* others = nullptr);

// Called by the receive thread, without locks, after rounds that took messages: the main
// window's notification (message 0x501, sent synchronously). Installed with an atomic
// exchange; returns the previous hook. Without a hook nothing is called.
using CanNotifyHook = void (*)();
CanNotifyHook CanReceiveSetNotifyHook(CanNotifyHook hook);

// Adds a consumer of the port's frames (see CanFrameConsumer), from any thread, also while the
// receive thread runs: it gets every frame taken from its next poll on. False when the port
// has kCanConsumersMax consumers or this one (fn and user) already.
bool CanReceiveAddConsumer(CanPort* port, CanFrameConsumer fn, void* user);
// Removes it, from any thread but the receive thread. On return the receive thread is not in
// it and never calls it again, so its state may be freed. Nothing happens when it is absent.
void CanReceiveRemoveConsumer(CanPort* port, CanFrameConsumer fn, void* user);

// A frame image the card took from a sender (the user of a port's CanPortSender: its send
// list), called on the send thread after each send: queued without a lock for the receive
// thread of the port the sender is bound to, which hands it to that port's consumers as a Tx
// frame after its next poll round. Nothing happens when no receiving port has that sender.
void CanReceiveSent(const void* sender, uint16_t cardPort, const uint8_t* image);

// The calls tests replace: startThread creates the thread running CanReceiveThread(port);
// lookupQueryFrame and lookupQueryTimed find the card library's frame and timed queries (null:
// the library has none).
struct CanReceiveSysCalls {
  bool (*startThread)(CanPort* port);
  Ads841QueryMsgTimedFn (*lookupQueryTimed)();
  Ads841QueryFrameFn (*lookupQueryFrame)();
};
extern CanReceiveSysCalls canReceiveSys;
extern const CanReceiveSysCalls kCanReceiveSysDefault;  // the real calls
void CanReceiveSysRestore();                            // canReceiveSys = kCanReceiveSysDefault
