// guarded_call.h - runs a call under an exception guard: nothing it throws crosses into the
// caller, and a caught exception counts as a failed call.
//
// Every call into the card library goes through it (the card library is replaceable, and a
// library of another maker may throw).
#pragma once

// Result of a guarded call that threw; distinct from every result the calls give themselves.
constexpr int kGuardedCallException = -0x7FFF;

// The call's own int result, or kGuardedCallException.
template <typename Call>
int GuardedCall(Call call) {
  try {
    return call();
  } catch (...) {
    return kGuardedCallException;
  }
}
