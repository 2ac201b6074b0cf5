// socketcan.cpp - the "socketcan" backend: a card port over a Linux SocketCAN raw socket.
//
//   1. The interface's bit rates
//   2. Counters
//   3. Backend table
//
// The socket is non-blocking and bound to the device's "Interface"; a receive thread drains it
// into the port's queue (socketcan_receive.h). The acceptance code and mask become a
// CAN_RAW_FILTER while the controller operates, beside a filter for every extended frame and
// every error class, so that those are received; out of operation the socket has an empty filter,
// so that nothing is queued that the controller would not have received. CANInit and
// CANSetBaud are refused when the interface reports a bit rate other than the one the timing
// values give (socketcan_frames.h). Where the kernel has no CAN support, socket() fails and so
// does the open; an interface that is missing or down is refused at the open, and one that goes
// down later fails sends and polls with ADS841_ERR_LINK_DOWN. Frames of every kind are received
// (classic and FD, 11- and 29-bit, remote, and error frames of every class) and sent (all but
// error frames); the controller's state is what the error frames told. Frames lost to a full
// queue or dropped by the kernel are reported as overruns; every frame keeps the kernel's
// receive time stamp.
#include <errno.h>
#include <fcntl.h>
#include <linux/can.h>
#include <linux/can/netlink.h>
#include <linux/can/raw.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <net/if.h>
#include <poll.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "ads841/backend.h"
#include "ads841/card_errors.h"
#include "ads841/socketcan_frames.h"
#include "ads841/socketcan_receive.h"
#include "plat/clock.h"

namespace {

// ---- 1. The interface's bit rates ----------------------------------------------------------

// Bit rates within this many parts per thousand count as equal (666,666 against 666,667).
const uint32_t kRateTolerancePermille = 10;
// How long a send with the wait flag waits for room in the interface's transmit queue.
const uint64_t kSendWaitUs = 100000;
const int kNetlinkTimeoutMs = 200;
// The socket buffer asked for: room for a burst of about the port queue's depth while the
// receive thread waits for the processor (a CAN frame takes about 1 KiB of buffer in the
// kernel). Without CAP_NET_ADMIN the system's limit (net.core.rmem_max) caps it.
const int kSocketBufferBytes = 4 << 20;

struct BitRates {
  uint32_t nominal;  // 0 where the interface has none (vcan) or it cannot be read
  uint32_t data;     // of FD frames' data phase; 0 likewise
};

// Bit rates of a CAN interface through rtnetlink.
BitRates InterfaceBitRates(int ifindex) {
  int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
  if (fd < 0) return BitRates{0, 0};
  struct {
    nlmsghdr header;
    ifinfomsg info;
  } request{};
  request.header.nlmsg_len = NLMSG_LENGTH(sizeof(ifinfomsg));
  request.header.nlmsg_type = RTM_GETLINK;
  request.header.nlmsg_flags = NLM_F_REQUEST;
  request.info.ifi_family = AF_UNSPEC;
  request.info.ifi_index = ifindex;
  BitRates rates{0, 0};
  alignas(nlmsghdr) char buffer[16384];
  pollfd pfd{fd, POLLIN, 0};
  ssize_t n = -1;
  if (send(fd, &request, request.header.nlmsg_len, 0) >= 0 && poll(&pfd, 1, kNetlinkTimeoutMs) > 0)
    n = recv(fd, buffer, sizeof(buffer), 0);
  close(fd);
  if (n <= 0) return rates;
  int left = static_cast<int>(n);
  // The netlink walking macros compare the header's unsigned length with the signed rest.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"
  for (nlmsghdr* h = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(h, left);
       h = NLMSG_NEXT(h, left)) {
    if (h->nlmsg_type != RTM_NEWLINK) continue;
    auto* info = static_cast<ifinfomsg*>(NLMSG_DATA(h));
    int attrLen = static_cast<int>(IFLA_PAYLOAD(h));
    for (rtattr* a = IFLA_RTA(info); RTA_OK(a, attrLen); a = RTA_NEXT(a, attrLen)) {
      if (a->rta_type != IFLA_LINKINFO) continue;
      int infoLen = static_cast<int>(RTA_PAYLOAD(a));
      for (rtattr* li = static_cast<rtattr*>(RTA_DATA(a)); RTA_OK(li, infoLen);
           li = RTA_NEXT(li, infoLen)) {
        if (li->rta_type != IFLA_INFO_DATA) continue;
        int dataLen = static_cast<int>(RTA_PAYLOAD(li));
        for (rtattr* d = static_cast<rtattr*>(RTA_DATA(li)); RTA_OK(d, dataLen);
             d = RTA_NEXT(d, dataLen)) {
          if (RTA_PAYLOAD(d) < sizeof(can_bittiming)) continue;
          uint32_t rate = static_cast<const can_bittiming*>(RTA_DATA(d))->bitrate;
          if (d->rta_type == IFLA_CAN_BITTIMING) rates.nominal = rate;
          if (d->rta_type == IFLA_CAN_DATA_BITTIMING) rates.data = rate;
        }
      }
    }
  }
#pragma GCC diagnostic pop
  return rates;
}

bool RatesMatch(uint32_t a, uint32_t b) {
  uint64_t diff = a > b ? a - b : b - a;
  return diff * 1000 <= static_cast<uint64_t>(b) * kRateTolerancePermille;
}

// ---- 2. Backend table ----------------------------------------------------------------------

struct SocketPort {
  // Shared by sends and polls, exclusive for register changes and closing, so the socket is
  // never closed under a call that uses it.
  std::shared_mutex lock;
  int fd = -1;
  int ifindex = 0;
  ControllerRegs regs{};
  std::atomic<uint64_t> sent{0};
  std::atomic<uint64_t> taken{0};
  SocketReceiver receiver;
};

SocketPort* AsPort(void* state) { return static_cast<SocketPort*>(state); }

bool Operating(const SocketPort* p) {
  return p->fd >= 0 && p->regs.initialised && p->regs.operating;
}

// The acceptance filter for standard frames (classic and FD) and one for every extended frame,
// and every error class, while the controller operates; nothing otherwise.
int SetFilter(int fd, const ControllerRegs& regs) {
  can_filter filters[2];
  filters[0].can_id = static_cast<canid_t>(regs.acpCode) << 3;
  filters[0].can_mask = (static_cast<canid_t>(~regs.acpMask & 0xFF) << 3) | CAN_EFF_FLAG;
  filters[1].can_id = CAN_EFF_FLAG;
  filters[1].can_mask = CAN_EFF_FLAG;
  bool on = regs.initialised && regs.operating;
  can_err_mask_t errors = on ? CAN_ERR_MASK : 0;
  return setsockopt(fd, SOL_CAN_RAW, CAN_RAW_FILTER, on ? filters : nullptr,
                    on ? sizeof(filters) : 0) == 0 &&
                 setsockopt(fd, SOL_CAN_RAW, CAN_RAW_ERR_FILTER, &errors, sizeof(errors)) == 0
             ? 0
             : ADS841_ERR_IO;
}

int SocketOpen(const DeviceConfig& config, void** state) {
  if (config.interfaceName.empty() || config.interfaceName.size() >= IFNAMSIZ)
    return ADS841_ERR_NO_DEVICE;
  int fd = socket(PF_CAN, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, CAN_RAW);
  if (fd < 0) return ADS841_ERR_IO;
  ifreq ifr{};
  memcpy(ifr.ifr_name, config.interfaceName.c_str(), config.interfaceName.size() + 1);
  sockaddr_can addr{};
  addr.can_family = AF_CAN;
  ControllerRegs closed{};
  if (ioctl(fd, SIOCGIFINDEX, &ifr) < 0 || SetFilter(fd, closed) != 0) {
    close(fd);
    return ADS841_ERR_NO_DEVICE;
  }
  addr.can_ifindex = ifr.ifr_ifindex;
  // A socket binds to a down interface without complaint and then fails its first call; the
  // open is the place where the caller can tell the user.
  if (ioctl(fd, SIOCGIFFLAGS, &ifr) < 0 || !(ifr.ifr_flags & IFF_UP)) {
    close(fd);
    return ADS841_ERR_LINK_DOWN;
  }
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) < 0) {
    close(fd);
    return ADS841_ERR_IO;
  }
  // Receive time stamps, the kernel's drop count with every frame, FD frames.
  const int on = 1;
  const int size = kSocketBufferBytes;
  if (setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof(on)) != 0 ||
      setsockopt(fd, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof(on)) != 0 ||
      setsockopt(fd, SOL_CAN_RAW, CAN_RAW_FD_FRAMES, &on, sizeof(on)) != 0) {
    close(fd);
    return ADS841_ERR_IO;
  }
  if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof(size)) != 0)
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
  SocketPort* port = new SocketPort;
  if (SocketReceiverStart(&port->receiver, fd) != 0) {
    delete port;
    close(fd);
    return ADS841_ERR_IO;
  }
  port->fd = fd;
  port->ifindex = addr.can_ifindex;
  *state = port;
  return 0;
}

void SocketClose(void* state) {
  SocketPort* port = AsPort(state);
  std::unique_lock<std::shared_mutex> guard(port->lock);
  SocketReceiverStop(&port->receiver);
  if (port->fd >= 0) close(port->fd);
  port->fd = -1;
}

void SocketDestroy(void* state) {
  SocketClose(state);
  delete AsPort(state);
}

int SocketApply(void* state, const ControllerRegs& regs) {
  SocketPort* port = AsPort(state);
  std::unique_lock<std::shared_mutex> guard(port->lock);
  if (port->fd < 0) return ADS841_ERR_NOT_OPEN;
  if (regs.initialised) {
    uint32_t rate = InterfaceBitRates(port->ifindex).nominal;
    if (rate != 0 && !RatesMatch(Sja1000BitRate(regs.btr0, regs.btr1), rate))
      return ADS841_ERR_TIMING;
  }
  if (int rc = SetFilter(port->fd, regs)) return rc;
  if (!regs.initialised) SocketReceiverClear(&port->receiver);
  port->regs = regs;
  return 0;
}

// With the wait flag a full transmit queue is waited for (up to kSendWaitUs); without it the
// send fails at once. An FD frame on an interface without FD (its MTU is CAN_MTU) is refused
// by the kernel with EINVAL.
int SocketSend(void* state, const Ads841Frame& record, uint32_t wait) {
  SocketPort* port = AsPort(state);
  std::shared_lock<std::shared_mutex> guard(port->lock);
  if (port->fd < 0) return ADS841_ERR_NOT_OPEN;
  if (!Operating(port)) return ADS841_ERR_STATE;
  canfd_frame frame;
  size_t size = CanFrameFromRecord(record, &frame);
  uint64_t deadline = platMicroseconds() + kSendWaitUs;
  while (true) {
    if (write(port->fd, &frame, size) == static_cast<ssize_t>(size)) {
      port->sent.fetch_add(1, std::memory_order_relaxed);
      return 0;
    }
    if (errno == ENETDOWN) return ADS841_ERR_LINK_DOWN;
    if (errno == EINVAL) return ADS841_ERR_ARGUMENT;
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOBUFS) return ADS841_ERR_IO;
    if (!wait || platMicroseconds() >= deadline) return ADS841_ERR_TX_FULL;
    pollfd pfd{port->fd, POLLOUT, 0};
    poll(&pfd, 1, 1);  // ENOBUFS is not signalled by poll: retry at least every millisecond
  }
}

int SocketQuery(void* state, uint8_t* ready, Ads841Frame* frame) {
  SocketPort* port = AsPort(state);
  std::shared_lock<std::shared_mutex> guard(port->lock);
  if (port->fd < 0) return ADS841_ERR_NOT_OPEN;
  *ready = 0;
  if (!Operating(port)) return 0;
  if (int rc = SocketReceiverTake(&port->receiver, ready, frame)) return rc;
  if (*ready) port->taken.fetch_add(1, std::memory_order_relaxed);
  return 0;
}

// ---- 2. Counters ---------------------------------------------------------------------------

// delivered and queued are the port's queue's; overruns are the frames lost to the full queue
// and those the kernel dropped because the socket's buffer was full; taken and sent count the
// port's own calls; unacknowledged stays 0.
int SocketCounters(void* state, Ads841PortCounters* counters) {
  SocketPort* port = AsPort(state);
  std::shared_lock<std::shared_mutex> guard(port->lock);
  if (port->fd < 0) return ADS841_ERR_NOT_OPEN;
  uint32_t meminfo[SK_MEMINFO_VARS] = {};
  socklen_t size = sizeof(meminfo);
  if (getsockopt(port->fd, SOL_SOCKET, SO_MEMINFO, meminfo, &size) != 0) return ADS841_ERR_IO;
  *counters = Ads841PortCounters{};
  SocketReceiverCounters(&port->receiver, meminfo[SK_MEMINFO_DROPS], counters);
  counters->taken = port->taken.load(std::memory_order_relaxed);
  counters->sent = port->sent.load(std::memory_order_relaxed);
  return 0;
}

// The state the interface's error frames told, and its data bit rate.
int SocketController(void* state, Ads841ControllerState* controller) {
  SocketPort* port = AsPort(state);
  std::shared_lock<std::shared_mutex> guard(port->lock);
  if (port->fd < 0) return ADS841_ERR_NOT_OPEN;
  ControllerErrors c = SocketReceiverController(&port->receiver);
  *controller = Ads841ControllerState{c.state, c.tec, c.rec, InterfaceBitRates(port->ifindex).data,
                                      c.errorFrames};
  return 0;
}

}  // namespace

// ---- 3. Backend table ----------------------------------------------------------------------

extern const CardBackend kSocketCanBackend = {
    "socketcan", SocketOpen,  SocketClose,    SocketDestroy,    SocketApply,
    SocketSend,  SocketQuery, SocketCounters, SocketController,
};
