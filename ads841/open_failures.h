// open_failures.h - why a device did not open: one line per device whose latest CANPortOpen
// failed, read through the extension call ads841OpenFailures (ads841_ext.h).
//
// A line names the device key, the registry value at fault with its value, and the reason. The
// card layer (card.cpp) writes the lines; a backend whose open fails may leave its own account
// of the value and reason for it with OpenFailureExplain, on the calling thread.
#pragma once

#include <stdint.h>

#include <map>
#include <mutex>
#include <string>

// The latest failure line of each device (CardState::failures).
struct FailureLines {
  std::mutex lock;
  std::map<uint16_t, std::string> byDevice;
};

// text: "\"<value name>\"=<value>: <reason>".
void OpenFailureExplain(const std::string& text);
// The account left by the backend since the last call (empty when none), and forgets it.
std::string OpenFailureTakeExplanation();

// Records the line "<device key>: <text>" for device, replacing its previous one.
void OpenFailureRecord(uint16_t device, const std::string& text);
void OpenFailureClear(uint16_t device);
void OpenFailureClearAll();  // a fresh card (the test interface's reset)
// "\"<name>\"=\"<text>\"", the way a string value is shown in a line.
std::string OpenFailureStringValue(const char* name, const std::string& text);
