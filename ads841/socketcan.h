// socketcan.h - what the SocketCAN backend offers besides its backend table: the counters of an
// open port and its skipped frames for the extension calls.
#pragma once

#include "ads841/ads841_ext.h"

// Counters of a port of kSocketCanBackend (state as its open returned it). delivered and queued
// are the port's queue's; overruns are the frames lost to the full queue and those the kernel
// dropped because the socket's buffer was full; taken and sent count the port's own calls;
// unacknowledged stays 0.
int SocketCanPortCounters(void* state, Ads841PortCounters* counters);
// The extended, error and FD frames the port's socket received and did not queue.
int SocketCanSkippedFrames(void* state, Ads841SkippedFrames* skipped);
