// device_lock.cpp - the names of held devices and card ports in the abstract socket namespace.
#include "ads841/device_lock.h"

#include <errno.h>
#include <limits.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "ads841/card_errors.h"
#include "ads841/card_files.h"
#include "ads841/card_state.h"

namespace {

// 64-bit FNV-1a: the card directory's path in a name of fixed length.
uint64_t PathHash(const std::string& path) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (unsigned char c : path) h = (h ^ c) * 0x100000001B3ull;
  return h;
}

// The name's prefix for the card directory (its real path, so that two spellings of one
// directory meet), or "" with *why set.
std::string NamePrefix(std::string* why) {
  std::string dir = CardDirectory(why);
  if (dir.empty()) return "";
  char real[PATH_MAX];
  if (realpath(dir.c_str(), real)) dir = real;
  char prefix[64];
  snprintf(prefix, sizeof prefix, "torvik-card/%u/%016llx/", unsigned(getuid()), (unsigned long long)PathHash(dir));
  return prefix;
}

// The abstract address of name; its length.
socklen_t Address(const std::string& name, sockaddr_un* address) {
  *address = sockaddr_un{};
  address->sun_family = AF_UNIX;
  memcpy(address->sun_path + 1, name.data(), name.size());  // sun_path[0] = 0: the abstract namespace
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
}

// Binds name with a socket of type: the socket, or -1 with *rc and *why set.
int Claim(const std::string& name, int type, const char* heldText, int* rc, std::string* why) {
  int fd = socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *rc = ADS841_ERR_IO;
    *why = std::string("device lock: ") + strerror(errno);
    return -1;
  }
  sockaddr_un address;
  const socklen_t length = Address(name, &address);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) return fd;
  const int error = errno;
  close(fd);
  *rc = error == EADDRINUSE ? ADS841_ERR_BUSY : ADS841_ERR_IO;
  *why = error == EADDRINUSE ? std::string(heldText) : std::string("device lock: ") + strerror(error);
  return -1;
}

std::string InUseName(const std::string& name) { return "in-use/" + name; }

// Whether the holder of name (under prefix) has marked it in use. The mark is a bound datagram
// socket: connecting to it tells, and leaves the holder as it was.
bool MarkedInUse(const std::string& prefix, const std::string& name) {
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return true;  // cannot tell: no reason to wait
  sockaddr_un address;
  const socklen_t length = Address(prefix + InUseName(name), &address);
  const bool marked = connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
  close(fd);
  return marked;
}

// Binds the in-use mark of name into *fd unless it is there already.
void Mark(const std::string& prefix, const std::string& name, int* fd) {
  if (*fd >= 0) return;
  int rc = 0;
  std::string why;
  *fd = Claim(prefix + InUseName(name), SOCK_DGRAM, "", &rc, &why);
}

std::string DeviceName(uint16_t device) { return "device/" + std::to_string(device); }
std::string PortName(uint16_t port) { return "port/" + std::to_string(port); }

void CloseIfOpen(int fd) {
  if (fd >= 0) close(fd);
}

}  // namespace

int DeviceLockTake(uint16_t device, uint16_t port, std::string* why, bool* notInUse) {
  *notInUse = false;
  const std::string prefix = NamePrefix(why);
  if (prefix.empty()) return ADS841_ERR_IO;
  DeviceClaims& c = Card().claims;
  std::lock_guard<std::mutex> guard(c.lock);
  int rc = 0;
  const int deviceFd = Claim(prefix + DeviceName(device), SOCK_STREAM, "device open in another process", &rc, why);
  if (deviceFd < 0) {
    *notInUse = rc == ADS841_ERR_BUSY && !MarkedInUse(prefix, DeviceName(device));
    return rc;
  }
  const int portFd = Claim(prefix + PortName(port), SOCK_STREAM, "card port open in another process", &rc, why);
  if (portFd < 0) {
    close(deviceFd);
    *notInUse = rc == ADS841_ERR_BUSY && !MarkedInUse(prefix, PortName(port));
    return rc;
  }
  HeldNames& h = c.held[{device, port}];
  h = HeldNames{};
  h.prefix = prefix;
  h.device = deviceFd;
  h.port = portFd;
  return 0;
}

// A mark that could not be bound (its name still held for a moment by a holder that is just
// closing) is tried again at the next setting call.
void DeviceLockMarkInUse(uint16_t device, uint16_t port) {
  DeviceClaims& c = Card().claims;
  std::lock_guard<std::mutex> guard(c.lock);
  auto it = c.held.find({device, port});
  if (it == c.held.end()) return;
  HeldNames& h = it->second;
  Mark(h.prefix, DeviceName(device), &h.deviceInUse);
  Mark(h.prefix, PortName(port), &h.portInUse);
}

// The marks go first: a process that takes the names next must find them free to mark its own.
void DeviceLockRelease(uint16_t device, uint16_t port) {
  DeviceClaims& c = Card().claims;
  std::lock_guard<std::mutex> guard(c.lock);
  auto it = c.held.find({device, port});
  if (it == c.held.end()) return;
  CloseIfOpen(it->second.deviceInUse);
  CloseIfOpen(it->second.portInUse);
  close(it->second.device);
  close(it->second.port);
  c.held.erase(it);
}
