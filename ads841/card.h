// card.h - the card's table of open ports, for the extension and test calls: finding an open
// port's backend record by card port number, and closing every port at once.
#pragma once

#include <stdint.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "ads841/backend.h"

// One open port. Shared by pointer: a call that found the port keeps it alive while it runs,
// even when another thread closes the port meanwhile (the backend then refuses the call).
struct OpenPort {
  const CardBackend* backend;
  void* state;
  uint16_t device;
  uint16_t port;
  uint16_t hostId;
  uint16_t presetBaud;
  std::mutex regsLock;  // orders register changes; the backend keeps its own copy
  ControllerRegs regs;
  // Frames CANQueryMsg passed over because the image cannot hold them (ads841SkippedFrames).
  std::atomic<uint64_t> skippedExtended{0}, skippedError{0}, skippedFd{0};

  // A fresh controller is in reset mode and accepts every identifier once it operates.
  OpenPort(const CardBackend* b, void* s, uint16_t d, uint16_t p, uint16_t host, uint16_t baud)
      : backend(b), state(s), device(d), port(p), hostId(host), presetBaud(baud), regs{} {
    regs.acpMask = 0xFF;
  }
  ~OpenPort() { backend->destroy(state); }
  OpenPort(const OpenPort&) = delete;
  OpenPort& operator=(const OpenPort&) = delete;
};

// The open ports by card port number (CardState::ports).
struct PortTable {
  std::mutex lock;
  std::map<uint16_t, std::shared_ptr<OpenPort>> byPort;
};

std::shared_ptr<OpenPort> CardFindPort(uint16_t port);
void CardCloseAll();
