// card_names.cpp - held names as sockets in the abstract socket namespace.
#include "ads841/card_names.h"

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

namespace {

// 64-bit FNV-1a: the card directory's path in a name of fixed length.
uint64_t PathHash(const std::string& path) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (unsigned char c : path) h = (h ^ c) * 0x100000001B3ull;
  return h;
}

// The abstract address of name; its length.
socklen_t Address(const std::string& name, sockaddr_un* address) {
  *address = sockaddr_un{};
  address->sun_family = AF_UNIX;
  memcpy(address->sun_path + 1, name.data(), name.size());  // sun_path[0] = 0: the abstract namespace
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
}

}  // namespace

// The directory's real path, so that two spellings of one directory meet.
std::string CardNamePrefix(std::string* why) {
  std::string dir = CardDirectory(why);
  if (dir.empty()) return "";
  char real[PATH_MAX];
  if (realpath(dir.c_str(), real)) dir = real;
  char prefix[64];
  snprintf(prefix, sizeof prefix, "torvik-card/%u/%016llx/", unsigned(getuid()), (unsigned long long)PathHash(dir));
  return prefix;
}

int CardNameClaim(const std::string& name, bool mark, const char* heldText, CardName* held, std::string* why) {
  *held = kNoCardName;
  int fd = socket(AF_UNIX, (mark ? SOCK_DGRAM : SOCK_STREAM) | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *why = std::string("device lock: ") + strerror(errno);
    return ADS841_ERR_IO;
  }
  sockaddr_un address;
  const socklen_t length = Address(name, &address);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
    *held = fd;
    return 0;
  }
  const int error = errno;
  close(fd);
  *why = error == EADDRINUSE ? std::string(heldText) : std::string("device lock: ") + strerror(error);
  return error == EADDRINUSE ? ADS841_ERR_BUSY : ADS841_ERR_IO;
}

// Connecting to the bound datagram socket tells, and leaves the holder as it was.
bool CardNameMarked(const std::string& name) {
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return true;  // cannot tell: no reason to wait
  sockaddr_un address;
  const socklen_t length = Address(name, &address);
  const bool marked = connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
  close(fd);
  return marked;
}

void CardNameRelease(CardName held) {
  if (held != kNoCardName) close(static_cast<int>(held));
}
