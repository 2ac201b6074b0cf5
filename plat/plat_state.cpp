// plat_state.cpp - the platform layer's system record (plat_state.h).
#include "plat/plat_state.h"

#include "plat/instance_lock.h"

PlatState& Plat() {
  static PlatState plat;
  return plat;
}

void platStateReset() {
  PlatState& p = Plat();
  platInstanceLockRelease();
  {
    std::lock_guard<std::mutex> guard(p.registry.lock);
    p.registry.tree.reset();
    p.registry.requested.clear();
  }
  p.clockOffsetMs.store(0);
}
