// socketcan_receive.cpp - the receive thread of a SocketCAN port and its queue.
//
//   1. Reading the socket
//   2. The thread
//   3. The port's calls
//
// The thread reads the socket one batch at a time under the read lock, and so does a query that
// finds the queue empty, so the order of frames is the socket's and a read error (a link that
// went down) reaches the first query after it, whoever read it. The queue lock is held only to
// queue a batch that was read and to take a frame: a query never waits for a system call of
// the thread (where system calls are slow, as in a virtual machine, that wait cost more than
// the frame). The thread waits for the socket without either lock.
#include "ads841/socketcan_receive.h"

#include <errno.h>
#include <linux/can.h>
#include <poll.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ads841/card_errors.h"
#include "ads841/socketcan_frames.h"
#include "plat/clock.h"

namespace {

// Frames read per system call; the lock is held for one call.
constexpr unsigned kBatch = 64;

// ---- 1. Reading the socket -----------------------------------------------------------------

struct Batch {
  canfd_frame frames[kBatch];
  iovec data[kBatch];
  alignas(cmsghdr) char control[kBatch][CMSG_SPACE(sizeof(timespec)) + CMSG_SPACE(sizeof(uint32_t))];
  mmsghdr messages[kBatch];
};

void Prepare(Batch& b) {
  for (unsigned i = 0; i < kBatch; ++i) {
    b.data[i] = iovec{&b.frames[i], sizeof(b.frames[i])};
    msghdr& m = b.messages[i].msg_hdr;
    m = msghdr{};
    m.msg_iov = &b.data[i];
    m.msg_iovlen = 1;
    m.msg_control = b.control[i];
    m.msg_controllen = sizeof(b.control[i]);
  }
}

// The receive time (the wall clock now when the kernel gave none) and the socket's drop count.
void ReadControl(msghdr& m, uint64_t* timeUs, SocketReceiver& r) {
  *timeUs = 0;
  for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
    if (c->cmsg_level != SOL_SOCKET) continue;
    if (c->cmsg_type == SCM_TIMESTAMPNS) {
      timespec ts;
      memcpy(&ts, CMSG_DATA(c), sizeof(ts));
      *timeUs = static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
    } else if (c->cmsg_type == SO_RXQ_OVFL) {
      uint32_t drops;
      memcpy(&drops, CMSG_DATA(c), sizeof(drops));
      if (drops > r.kernelDrops) r.kernelDrops = drops;
    }
  }
  if (*timeUs == 0) *timeUs = platWallMicroseconds();
}

// Queues a frame of any kind; an error frame also tells the controller's state.
void Take(SocketReceiver& r, const canfd_frame& frame, size_t size, uint64_t timeUs) {
  Ads841Frame record;
  if (!CanFrameToRecord(frame, size, &record)) return;
  record.timeUs = timeUs;
  if (record.flags & ADS841_FRAME_ERROR) FaultConfinementRead(&r.controller, record);
  if (r.count == kQueueDepth) {
    ++r.queueOverruns;
    return;
  }
  r.frames[(r.head + r.count) % kQueueDepth] = record;
  ++r.count;
  ++r.delivered;
}

// Reads one batch of what the socket holds and queues it (or drops it, without keep). True
// when the batch was full (more may wait). A failed read is kept for the next query. Caller
// holds the read lock, not the queue lock.
bool ReadBatch(SocketReceiver& r, bool keep) {
  static thread_local Batch b;
  Prepare(b);
  int n = recvmmsg(r.fd, b.messages, kBatch, MSG_DONTWAIT, nullptr);
  std::lock_guard<std::mutex> guard(r.lock);
  if (n < 0) {
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
      r.pendingError = errno == ENETDOWN ? ADS841_ERR_LINK_DOWN : ADS841_ERR_IO;
    return false;
  }
  for (int i = 0; keep && i < n; ++i) {
    uint64_t timeUs;
    ReadControl(b.messages[i].msg_hdr, &timeUs, r);
    Take(r, b.frames[i], b.messages[i].msg_len, timeUs);
  }
  return n == static_cast<int>(kBatch);
}

// ---- 2. The thread -------------------------------------------------------------------------

// Blocks until the socket has something (or fails, or the receiver stops), then reads it in
// batches, letting queries in between batches.
void Run(SocketReceiver* r) {
  pollfd wait[2] = {{r->fd, POLLIN, 0}, {r->wakeFd, POLLIN, 0}};
  while (!r->stop.load(std::memory_order_acquire)) {
    bool more;
    {
      std::lock_guard<std::mutex> read(r->readLock);
      more = ReadBatch(*r, true);
    }
    if (!more) poll(wait, 2, -1);
  }
}

}  // namespace

// ---- 3. The port's calls -------------------------------------------------------------------

int SocketReceiverStart(SocketReceiver* r, int fd) {
  r->fd = fd;
  r->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (r->wakeFd < 0) return ADS841_ERR_IO;
  try {
    r->thread = std::thread(Run, r);
  } catch (...) {
    close(r->wakeFd);
    r->wakeFd = -1;
    return ADS841_ERR_IO;
  }
  return 0;
}

void SocketReceiverStop(SocketReceiver* r) {
  if (!r->thread.joinable()) return;
  r->stop.store(true, std::memory_order_release);
  uint64_t one = 1;
  while (write(r->wakeFd, &one, sizeof(one)) < 0 && errno == EINTR) {
  }
  r->thread.join();
  close(r->wakeFd);
  r->wakeFd = -1;
}

void SocketReceiverClear(SocketReceiver* r) {
  std::lock_guard<std::mutex> read(r->readLock);
  while (ReadBatch(*r, false)) {
  }
  std::lock_guard<std::mutex> guard(r->lock);
  r->head = r->count = 0;
}

int SocketReceiverTake(SocketReceiver* r, uint8_t* ready, Ads841Frame* frame) {
  std::unique_lock<std::mutex> guard(r->lock);
  if (r->count == 0) {  // a system call only when the thread has left nothing
    guard.unlock();
    {
      std::lock_guard<std::mutex> read(r->readLock);
      ReadBatch(*r, true);
    }
    guard.lock();
  }
  *ready = 0;
  if (int rc = r->pendingError) {
    r->pendingError = 0;
    return rc;
  }
  if (r->count == 0) return 0;
  *frame = r->frames[r->head];
  r->head = (r->head + 1) % kQueueDepth;
  --r->count;
  *ready = 1;
  return 0;
}

void SocketReceiverCounters(SocketReceiver* r, uint32_t kernelDropsNow, Ads841PortCounters* c) {
  std::lock_guard<std::mutex> guard(r->lock);
  c->delivered = r->delivered;
  c->queued = r->count;
  c->overruns = r->queueOverruns + (kernelDropsNow > r->kernelDrops ? kernelDropsNow : r->kernelDrops);
}

ControllerErrors SocketReceiverController(SocketReceiver* r) {
  std::lock_guard<std::mutex> guard(r->lock);
  return r->controller;
}
