// live_set.h - a set of live record addresses, shared by the string and record-tag checks.
//
// Validity checks look an address up here instead of reading memory behind a pointer that may
// be stale or plain: a freed record is simply no longer in the set. Internal to the library.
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
