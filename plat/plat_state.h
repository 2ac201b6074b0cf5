// plat_state.h - the platform layer's system part's one record of process-wide state: the
// loaded registry, the single-instance lock and the tests' offset of the millisecond clock.
// Each module works on its own part; platStateReset puts the whole record back to its start.
//
// Left out: the table of system calls (plat_sys.h) is configuration that tests override and
// restore, not state; the window system keeps its own record (plat/x11, X11State).
#pragma once

#include <stdint.h>
#include <sys/types.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

struct RegTree;  // registry.cpp

// The registry file in force (registry.cpp). The tree is replaced whole by a load.
struct RegistryState {
  std::mutex lock;
  std::shared_ptr<const RegTree> tree;  // null until the first load
  std::string requested;                // path of the last explicit load, "" for the search
  bool system = false;                  // the system's own registry serves (registry_tree.h)
};

// The lock file held while this process is the first instance (instance_lock.cpp).
struct InstanceLockState {
  std::mutex lock;
  int fd = -1;
  void* handle = nullptr;  // Windows: the named mutex held instead of the lock file
  pid_t owner = 0;    // a forked child inherits fd but not the lock's ownership
  std::string error;  // why the last take failed with PLAT_INSTANCE_ERROR
};

struct PlatState {
  RegistryState registry;
  InstanceLockState instance;
  std::atomic<uint32_t> clockOffsetMs{0};  // added to platTimeGetTime (clock.cpp)
};

// The record, made on first use (a static initialiser may read the clock or the registry).
PlatState& Plat();

// Releases the instance lock, forgets the loaded registry (the next read searches again) and
// clears the clock offset.
void platStateReset();
