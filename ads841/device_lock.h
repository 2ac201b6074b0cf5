// device_lock.h - a device and its card port held by one process at a time.
//
// Each open device holds two byte locks on the card directory's file "devices.lock" (one for the
// device number, one for the card port number), taken by the process's own open of that file;
// the kernel releases them when the process ends in any way. Within the process the card's
// table of open ports keeps the same rule (card.cpp), since a process never conflicts with its
// own locks.
#pragma once

#include <stdint.h>

#include <string>

// 0; ADS841_ERR_BUSY (*why says which) when another process holds the device or its card port;
// ADS841_ERR_IO when the lock file cannot be used.
int DeviceLockTake(uint16_t device, uint16_t port, std::string* why);
void DeviceLockRelease(uint16_t device, uint16_t port);
