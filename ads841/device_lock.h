// device_lock.h - a device and its card port held by one process at a time.
//
// Each open device holds two names (card_names.h: one for the device number, one for the card
// port number); the names are made of the user, the card directory's path and the number. The
// system frees a name when its holder goes, so a process that ends in any way holds none. Unlike a lock file, a name cannot
// be removed from under its holder: deleting or replacing the card directory while a device is
// open leaves it held, and a process that makes the directory anew meets the holder there.
// Within the process the card's table of open ports keeps the same rule (card.cpp).
//
// Trial opens. An enumeration opens every device and closes it at once, so every process that
// starts holds each device for a moment, and two that start together would find each other's
// devices busy. A trial open and an open for good are the same call; only what follows tells
// them apart: a port opened for good is set up (CANInit and the other setting calls) at once,
// a trial open is closed before any of that. So the first setting call marks the device and
// card port in use, with a second name each ("in-use/..."), and an open that finds a name held
// by a holder without that mark waits for it, a short bounded while (kTrialOpenWait), before it
// reports the device busy. A device used elsewhere is busy at once; one opened elsewhere and
// not set up is busy after the wait. A shared lock for enumerating would not do: the library
// cannot tell at the open which kind it is, and the port search keeps the device it wants open.
//
// Left out: names are not closed to other users (the namespace has no permissions); another
// user who binds one first keeps that device busy for us, but cannot use the device or read
// frames (the bus's files stay private).
#pragma once

#include <stdint.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "ads841/card_names.h"

// How long an open waits for a device or card port held by an open that has not set it up, and
// how often it looks again. A trial open closes within a millisecond or so and an open for good
// sets its port up as quickly; the wait leaves room for a loaded machine.
constexpr std::chrono::milliseconds kTrialOpenWait{2000};
constexpr std::chrono::milliseconds kTrialOpenPoll{1};

// One held device: its two names, and their in-use marks once it is set up.
struct HeldNames {
  std::string prefix;  // the card directory's part of the names, as they were taken
  CardName device = kNoCardName, port = kNoCardName;
  CardName deviceInUse = kNoCardName, portInUse = kNoCardName;
};

// The names this process holds (CardState::claims), by (device, port).
struct DeviceClaims {
  std::mutex lock;
  std::map<std::pair<uint16_t, uint16_t>, HeldNames> held;
};

// 0; ADS841_ERR_BUSY (*why says which) when another process holds the device or its card port,
// with *notInUse set when that holder has not marked it in use (it may be a trial open about to
// close: the caller may try again until kTrialOpenWait has passed); ADS841_ERR_IO when the card
// directory or a socket cannot be had. Never waits.
int DeviceLockTake(uint16_t device, uint16_t port, std::string* why, bool* notInUse);
// Marks a held device and its card port in use (again: no change); nothing when not held.
void DeviceLockMarkInUse(uint16_t device, uint16_t port);
void DeviceLockRelease(uint16_t device, uint16_t port);
