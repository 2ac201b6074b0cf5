// open_failures.cpp - the lines of devices that did not open, and the extension call that reads
// them.
#include "ads841/open_failures.h"

#include <stdio.h>
#include <string.h>

#include "ads841/ads841_ext.h"
#include "ads841/card_state.h"
#include "ads841/device_config.h"

namespace {

// Per thread: a backend leaves it during an open that the same thread's card call then reads.
thread_local std::string tExplanation;

}  // namespace

void OpenFailureExplain(const std::string& text) { tExplanation = text; }

std::string OpenFailureTakeExplanation() {
  std::string text;
  text.swap(tExplanation);
  return text;
}

void OpenFailureRecord(uint16_t device, const std::string& text) {
  FailureLines& l = Card().failures;
  std::lock_guard<std::mutex> guard(l.lock);
  l.byDevice[device] = DeviceKeyPath(device) + ": " + text;
}

void OpenFailureClear(uint16_t device) {
  FailureLines& l = Card().failures;
  std::lock_guard<std::mutex> guard(l.lock);
  l.byDevice.erase(device);
}

void OpenFailureClearAll() {
  FailureLines& l = Card().failures;
  std::lock_guard<std::mutex> guard(l.lock);
  l.byDevice.clear();
}

std::string OpenFailureStringValue(const char* name, const std::string& text) {
  return std::string("\"") + name + "\"=\"" + text + "\"";
}

extern "C" size_t ads841OpenFailures(char* text, size_t size) {
  std::string all;
  {
    FailureLines& l = Card().failures;
    std::lock_guard<std::mutex> guard(l.lock);
    for (const auto& entry : l.byDevice) all += entry.second + "\n";
  }
  if (text && size) snprintf(text, size, "%s", all.c_str());
  return all.size();
}
