// port_settings.cpp - controller settings: the baud table, the defaults, and the row lookups.
#include "app/can/port.h"

// Settings refer to a baud row by its position here, so reordering rows changes what a stored
// index means. CanPortDefaults picks its row through CanBaudFromIndex, which copies both timing
// bytes and the index; CanBaudEntry later finds the row from that index.
const CanBaudRow kBaudTable[kBaudRows] = {
    {10, 0x1F, 0x7F},  {16, 0x13, 0x7F},  {20, 0x0F, 0x7F},  {32, 0x09, 0x7F},  {40, 0x07, 0x7F},
    {50, 0x0F, 0x16},  {80, 0x03, 0x7F},  {100, 0x07, 0x16}, {125, 0x03, 0x1C}, {250, 0x01, 0x1C},
    {500, 0x00, 0x1C}, {666, 0x00, 0x18}, {800, 0x00, 0x16}, {1000, 0x00, 0x14},
};

constexpr uint32_t kDefaultAcceptanceCode = 0x00;
constexpr uint32_t kDefaultAcceptanceMask = 0xFF;
constexpr uint16_t kDefaultOutputControl = 0xFA;
constexpr uint8_t kDefaultInterruptMask = 0xFF;
constexpr uint32_t kDefaultBaudIndex = 9;  // 250 kbit/s

int CanBaudFromIndex(CanPortSettings* settings, uint32_t index) {
  // Rejected before any write, so the previous timing bytes and index stay paired.
  if (index >= (uint32_t)kBaudRows) return 0;
  settings->busTiming0 = kBaudTable[index].busTiming0;
  settings->busTiming1 = kBaudTable[index].busTiming1;
  settings->baudIndex = index;
  return 1;
}

const CanBaudRow* CanBaudEntry(const CanPort* port) {
  uint32_t index = port->current.baudIndex;
  // An index outside the table gives null, which callers must check for.
  return index < (uint32_t)kBaudRows ? &kBaudTable[index] : nullptr;
}

void CanPortDefaults(CanPortSettings* settings) {
  *settings = CanPortSettings{};
  settings->acceptanceCode = kDefaultAcceptanceCode;
  settings->acceptanceMask = kDefaultAcceptanceMask;
  settings->outputControl = kDefaultOutputControl;
  settings->interruptMask = kDefaultInterruptMask;
  // Must follow the clearing assignment, which would wipe the timing; index 9 stores 0x01 and
  // 0x1C.
  CanBaudFromIndex(settings, kDefaultBaudIndex);
}
