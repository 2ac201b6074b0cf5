// live_set.h - a set of live record addresses, shared by the string and record-tag checks.
//
// Validity checks look an address up here instead of reading memory behind a pointer that may
// be stale or plain: a freed record is simply no longer in the set. Internal to the library.
// Sets are made on first use and never destroyed, so records made or freed by other files'
// static constructors and destructors still find them.
#pragma once

#include <mutex>
#include <unordered_set>

struct LiveSet {
  std::mutex lock;
  std::unordered_set<const void*> members;

  void Add(const void* p) {
    std::lock_guard guard(lock);
    members.insert(p);
  }
  void Remove(const void* p) {
    std::lock_guard guard(lock);
    members.erase(p);
  }
  bool Has(const void* p) {
    std::lock_guard guard(lock);
    return members.count(p) != 0;
  }
};

// A set made on first use and kept for the whole run.
#define CLIB_LIVE_SET(name)                  \
  LiveSet& name() {                          \
    static LiveSet* const set = new LiveSet; \
    return *set;                             \
  }
