// card_guard.h - calls into the card library under an exception guard.
//
// The card library is replaceable, so nothing it throws may cross into the monitor: every call
// runs inside CanCardCall, and a caught exception counts as a failed call.
#pragma once

// Result of a guarded call: the library's own result, or kCanCallException.
constexpr int kCanCallException = -0x7FFF;

template <typename Call>
int CanCardCall(Call call) {
  try {
    return call();
  } catch (...) {
    return kCanCallException;
  }
}
