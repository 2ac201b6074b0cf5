// send_list.h - a port's send list: the lines (SendItem), the transmission record (SendList)
// that the port's owner keeps beside each CanPort (bound to it, SendListBindPort), and the list
// operations shared by the sender window, the script reader and writer and the send engine.
//
// Locking: `lock` (recursive) guards the links, the items' `frame`, `liveCount`, the pending
// list and the range markers. Word fields of an item and the run settings are atomics: written
// with single stores or exchanges, read without the lock.
// The send engine itself (SendStart, SendThread...) is in send_engine.h.
//
// Leaves out: nested loop blocks (a line carries at most one loopStart).
#pragma once

#include <stdint.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "ads841/ads841.h"
#include "ads841/ads841_ext.h"

constexpr int kSendDataMax = 8;

// Line states.
enum : int32_t {
  SEND_ITEM_ACTIVE = 0,    // sent; shown "E", written "U"
  SEND_ITEM_INACTIVE = 1,  // kept and shown, skipped by the engine; shown "D", written "N"
  SEND_ITEM_REMOVED = 2,   // still linked until the running engine purges it
};

// One line of a send list. Allocated zero-filled (`new SendItem{}`), owned by the list it is
// linked into and freed when it is unlinked.
struct SendItem {
  SendItem* next;
  SendItem* prev;
  std::atomic<int32_t> state;
  // The line's message, its one copy: the 11-bit identifier (the window shows it as ID8 and
  // ID3), ADS841_FRAME_REMOTE for the RTR bit, len the data length 0..8 and data[0..7] the
  // line's eight data bytes. The bytes from len on stay as they were typed (the window shows
  // them, a longer length sends them again) and are not sent; a remote line sends its bytes up
  // to len in the image, as the card interface carries them. Other flags and the time stay 0.
  Ads841Frame frame;
  std::atomic<uint32_t> delayMs;  // wait after this line was sent
  std::atomic<uint32_t> loopRemaining;  // jumps back left in the current pass of the block
  // Only on the last line of a loop block: the block's first line (possibly the line itself).
  // Always a linked line at or before this one: removals move or drop it, never leave it
  // dangling.
  std::atomic<SendItem*> loopStart;
  std::atomic<int32_t> sendFailed;  // 1: the last attempt failed under "next msg send"
  std::atomic<uint32_t> loopCount;  // jumps back per pass of the block ending here
};

// Error policies.
enum : uint32_t {
  SEND_POLICY_STOP = 0,     // "to stop"
  SEND_POLICY_RETRY = 1,    // "up to success"
  SEND_POLICY_NEXT = 2,     // "next msg send" (also any other value)
};

// stopRequest values.
enum : int32_t {
  SEND_RUN = 0,
  SEND_STOP = 1,     // also stored by the engine when a run has ended
  SEND_RESTART = 2,  // lines were removed: purge and start again
};

// The transmission part of a port. Constructed zeroed; SendListInit resets it,
// SendListDestroy stops a run, waits for the thread to leave and frees every line.
struct SendList {
  std::recursive_mutex lock;
  // The running send thread, 0 when no run is active. Recorded under `lock` before the thread
  // can clear it.
  std::atomic<std::thread::native_handle_type> sendThread{};
  std::atomic<int32_t> stopRequest{};
  std::atomic<uint64_t> passSent{};     // sent since the start of the current pass
  std::atomic<uint32_t> wait{};         // third argument of every library send
  std::atomic<uint32_t> loop{};         // whole-list run starts again at the top
  std::atomic<uint32_t> backward{};     // stored and saved only
  std::atomic<uint32_t> errorPolicy{};  // SEND_POLICY_*
  std::atomic<uint32_t> beginDelayMs{};
  int32_t liveCount = 0;  // items with state below 2
  // Bumped under `lock` whenever lines are freed or the chain is replaced: whoever keeps line
  // pointers across a release of the lock checks it before using them again.
  uint32_t generation = 0;
  SendItem* head = nullptr;
  SendItem* tail = nullptr;
  // A list loaded while a run was active; the ending run installs it.
  SendItem* pendingHead = nullptr;
  SendItem* pendingTail = nullptr;
  // "Send Selected": first and last line of the range; both null for a whole-list run.
  std::atomic<SendItem*> rangeFirst{};
  std::atomic<SendItem*> rangeLast{};
  std::atomic<uint64_t> errorCount{};  // failed sends of the current run
  // Send threads that have not yet left their body (the destroy step waits for them).
  std::atomic<int32_t> threadsAlive{};
  // Card port of the current run: taken from the port by SendStart under `lock`, before the
  // thread exists, and read by the thread under `lock`; a port reopened while an old run is
  // still ending cannot change where that run sends.
  uint16_t runPort = 0;
  // Held by the send thread around each card call together with its check of `stopRequest`,
  // and taken by SendRequestStop(SEND_STOP) after its wait: once that has returned, the run
  // never reaches the card again, whether or not its thread has ended.
  std::mutex sendGate;
};

// A list that is not linked into a port (a loaded list, the pending list).
struct SendChain {
  SendItem* head;
  SendItem* tail;
};

// ---- Lifecycle -----------------------------------------------------------------------------
void SendListInit(SendList* list);     // empty list, settings and counters 0
void SendListDestroy(SendList* list);  // stop a run, wait for its thread, free all lines

inline bool SendListRunActive(const SendList* list) { return list->sendThread.load() != 0; }

// ---- Items ---------------------------------------------------------------------------------
SendItem* SendItemCreate(const SendItem* templ);  // null when memory cannot be had
// The 10-byte image that the card sends for the line (caller holds the lock): its identifier,
// RTR bit and length, the data bytes up to the length, zeros after them.
void SendItemImage(const SendItem* item, uint8_t image[ADS841_MSG_SIZE]);
int SendItemDataLength(const SendItem* item);  // 1-based index of the last nonzero byte
inline bool SendItemRemote(const SendItem* item) { return (item->frame.flags & ADS841_FRAME_REMOTE) != 0; }

// ---- Positions and walks (caller holds the lock or accepts a stale view) ------------------
SendItem* SendListItemAt(SendList* list, int position);  // counts removed lines too
int SendListLivePosition(SendList* list, const SendItem* item);  // among live lines; 0: none
SendItem* SendListLastLive(SendList* list);
SendItem* SendListNextLive(SendItem* from, const SendItem* stop);
SendItem* SendListFirstLoopEnd(SendItem* from);

// ---- Edits ---------------------------------------------------------------------------------
int SendListInsert(SendList* list, int row, int copy);  // 1 / 0 (no memory)
int SendListRemoveAt(SendList* list, int position);     // 1: removed now; 0: marked or none
int SendListRemoveRange(SendList* list, int a, int b);  // 0-based live rows
// Asks a running run to purge the removed lines and start again; a stop already asked for
// stays (the run ends instead).
void SendListRequestRestart(SendList* list);
int SendListPurge(SendList* list);                      // caller holds the lock
void SendListReplace(SendList* list, SendChain* chain); // caller holds the lock
void SendListRecount(SendList* list);
void SendListFreeItems(SendChain* chain);
void SendChainAppend(SendChain* chain, SendItem* item);
