// socketcan.h - what the SocketCAN backend offers besides its backend table: the counters of an
// open port for the counters call.
#pragma once

#include "ads841/ads841_ext.h"

// Counters of a port of kSocketCanBackend (state as its open returned it). overruns are the
// frames the kernel dropped because the socket's receive queue was full; taken and sent count
// the port's own calls. A socket does not tell how many frames wait in its queue: delivered
// counts the frames taken, queued and unacknowledged stay 0.
int SocketCanPortCounters(void* state, Ads841PortCounters* counters);
