// ctl_port.h - what the commands that work on one card port share: reading a numeric option,
// opening the port as the monitor does (default settings), starting to receive, and the card's
// overrun count.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct CanPort;

// A number in 0..max (no sign, nothing after it); false otherwise.
bool CtlParseNumber(const char* text, double max, double* out);
// Opens the device that serves cardPort and configures it with the default settings. On failure
// it explains on standard error why (no device, or the device's own reason) and returns null.
// Call after ClibInit.
CanPort* CtlOpenCardPort(uint32_t cardPort);
// The card's overrun count of the port as text ("unknown" when the card library cannot tell).
void CtlCardOverruns(CanPort* port, char* text, size_t size);
// Starts the port's receive thread, its statistics counting every frame the card holds; when
// it does not start, says so on standard error.
bool CtlReceiveStart(CanPort* port);
// When the port's controller reported an error frame or is not error-active, one line on
// standard error: "bus STATE tec T rec R error-frames N" (STATE error-active, error-warning,
// error-passive or bus-off). Nothing when the card library cannot tell.
void CtlReportBusState(uint16_t cardPort);
// Closes and frees a port from CtlOpenCardPort (null is allowed).
void CtlCloseCardPort(CanPort* port);
