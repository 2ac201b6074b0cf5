// toolkit.cpp - the toolkit's state record and its reset.
#include "gw/toolkit.h"

#include <new>

gwToolkit gwTk;

void gwToolkitReset() {
  // The record holds atomics and sets, which cannot be assigned: end it and start it anew.
  gwTk.~gwToolkit();
  new (&gwTk) gwToolkit();
}
