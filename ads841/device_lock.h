// device_lock.h - a device and its card port held by one process at a time.
//
// Each open device holds two names in the abstract socket namespace (one for the device
// number, one for the card port number), bound by sockets of the holding process; the names are
// made of the user, the card directory's path and the number. The kernel frees a name when its
// socket goes, so a process that ends in any way holds none. Unlike a lock file, a name cannot
// be removed from under its holder: deleting or replacing the card directory while a device is
// open leaves it held, and a process that makes the directory anew meets the holder there.
// Within the process the card's table of open ports keeps the same rule (card.cpp).
//
// Left out: names are not closed to other users (the namespace has no permissions); another
// user who binds one first keeps that device busy for us, but cannot use the device or read
// frames (the bus's files stay private).
#pragma once

#include <stdint.h>

#include <map>
#include <mutex>
#include <string>
#include <utility>

// The names this process holds (CardState::claims): (device, port) -> the two sockets.
struct DeviceClaims {
  std::mutex lock;
  std::map<std::pair<uint16_t, uint16_t>, std::pair<int, int>> held;
};

// 0; ADS841_ERR_BUSY (*why says which) when another process holds the device or its card port;
// ADS841_ERR_IO when the card directory or a socket cannot be had.
int DeviceLockTake(uint16_t device, uint16_t port, std::string* why);
void DeviceLockRelease(uint16_t device, uint16_t port);
