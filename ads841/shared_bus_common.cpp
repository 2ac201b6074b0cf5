// shared_bus_common.cpp - what a shared bus does the same on every system: its name among the
// card's files and objects, taking the ports of processes that are gone off it, and the repair
// after a holder of the bus lock died inside it.
#include "ads841/shared_bus.h"

#include <ctype.h>
#include <stdio.h>

std::string SharedBusFileName(const std::string& bus) {
  std::string name = "bus-";
  for (unsigned char c : bus) {
    if (isalnum(c) || c == '-' || c == '_') {
      name += static_cast<char>(c);
    } else {
      char hex[4];
      snprintf(hex, sizeof(hex), "%%%02X", c);
      name += hex;
    }
  }
  return name;
}

void SharedBusReap(SharedBus& bus) {
  BusSegment& s = *bus.seg;
  for (BusPort& p : s.ports) {
    if (p.used && !SharedBusProcAlive(bus, p.proc)) p.used = 0;
  }
  if (s.generatorProc != kNoProc && !SharedBusProcAlive(bus, s.generatorProc))
    s.generatorProc = kNoProc;
}

// Indices out of range are reset (their queue is lost); counters stay as they are.
void SharedBusRepair(SharedBus& bus) {
  for (BusPort& p : bus.seg->ports) {
    if (p.queue.head >= kQueueDepth || p.queue.count > kQueueDepth) p.queue = RingIndex{};
    if (p.times.head >= kTimeLogDepth || p.times.count > kTimeLogDepth) p.times = RingIndex{};
  }
  SharedBusReap(bus);
}
