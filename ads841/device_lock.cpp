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

// Binds name: the socket, or -1 with *rc and *why set.
int Claim(const std::string& name, const char* heldText, int* rc, std::string* why) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *rc = ADS841_ERR_IO;
    *why = std::string("device lock: ") + strerror(errno);
    return -1;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  memcpy(address.sun_path + 1, name.data(), name.size());  // sun_path[0] = 0: the abstract namespace
  const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) return fd;
  const int error = errno;
  close(fd);
  *rc = error == EADDRINUSE ? ADS841_ERR_BUSY : ADS841_ERR_IO;
  *why = error == EADDRINUSE ? std::string(heldText) : std::string("device lock: ") + strerror(error);
  return -1;
}

}  // namespace

int DeviceLockTake(uint16_t device, uint16_t port, std::string* why) {
  const std::string prefix = NamePrefix(why);
  if (prefix.empty()) return ADS841_ERR_IO;
  DeviceClaims& c = Card().claims;
  std::lock_guard<std::mutex> guard(c.lock);
  int rc = 0;
  const int deviceFd = Claim(prefix + "device/" + std::to_string(device), "device open in another process", &rc, why);
  if (deviceFd < 0) return rc;
  const int portFd = Claim(prefix + "port/" + std::to_string(port), "card port open in another process", &rc, why);
  if (portFd < 0) {
    close(deviceFd);
    return rc;
  }
  c.held[{device, port}] = {deviceFd, portFd};
  return 0;
}

void DeviceLockRelease(uint16_t device, uint16_t port) {
  DeviceClaims& c = Card().claims;
  std::lock_guard<std::mutex> guard(c.lock);
  auto it = c.held.find({device, port});
  if (it == c.held.end()) return;
  close(it->second.first);
  close(it->second.second);
  c.held.erase(it);
}
