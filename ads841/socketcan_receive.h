// socketcan_receive.h - the receiving side of a SocketCAN port: a thread that blocks on the
// port's socket and drains it into the port's receive queue, so that the kernel's socket buffer
// never has to hold more than a scheduler period of a busy bus.
//
// The queue holds kQueueDepth frames, each with the kernel's receive time stamp; a frame that
// finds it full is lost and counted as an overrun, as on the simulated card. Frames the kernel
// dropped before the socket was read (its buffer was full) are read with SO_RXQ_OVFL and count
// as overruns too. Frames of every kind are queued as frame records; the error frames also keep
// the port's record of its controller's state (fault_confinement.h).
#pragma once

#include <stdint.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "ads841/ads841_ext.h"
#include "ads841/backend.h"
#include "ads841/fault_confinement.h"

struct SocketReceiver {
  int fd = -1;      // the port's socket; the receiver never closes it
  int wakeFd = -1;  // eventfd that ends the thread's wait
  std::thread thread;
  std::atomic<bool> stop{false};
  std::mutex readLock;  // serialises the reads of the socket; taken before lock, never inside it
  std::mutex lock;      // the queue lock: guards everything below
  uint32_t head = 0, count = 0;
  Ads841Frame frames[kQueueDepth];  // timeUs: the kernel's receive time
  uint64_t delivered = 0;      // frames put into the queue
  uint64_t queueOverruns = 0;  // frames lost to a full queue
  uint32_t kernelDrops = 0;    // the socket's drop count as the last SO_RXQ_OVFL told it
  int pendingError = 0;        // ADS841_ERR_* of a failed read, for the next query
  ControllerErrors controller{};  // as the error frames told it
};

// Starts the thread on fd, a non-blocking socket of CAN frames (CAN_MTU or CANFD_MTU bytes each,
// with SO_TIMESTAMPNS and SO_RXQ_OVFL where the socket has them). 0, or ADS841_ERR_IO when the
// thread cannot be set up.
int SocketReceiverStart(SocketReceiver* r, int fd);
// Ends the thread; afterwards the socket may be closed.
void SocketReceiverStop(SocketReceiver* r);
// Drops everything received so far, in the queue and in the socket (CANReset).
void SocketReceiverClear(SocketReceiver* r);
// The oldest queued frame (*ready := 1); with the queue empty, after what the socket holds now
// has been read. A failed read (link down) is reported once, before the frames.
int SocketReceiverTake(SocketReceiver* r, uint8_t* ready, Ads841Frame* frame);
// Fills delivered, queued and overruns (the frames lost to the full queue and those the kernel
// dropped: the larger of the last SO_RXQ_OVFL and kernelDropsNow, the socket's count now).
void SocketReceiverCounters(SocketReceiver* r, uint32_t kernelDropsNow, Ads841PortCounters* c);
ControllerErrors SocketReceiverController(SocketReceiver* r);
