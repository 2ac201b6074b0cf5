#!/usr/bin/python3
"""Prints the frames python-can's readers find in a trace file, one a line, in the form the
trace tests compare (tests/app/trace/trace_test_support.h): time in microseconds; the identifier
(3 hex digits, or 8 and "x" for a 29-bit one); d and the length code, r and the length asked
for, or f, the FD length and B (BRS), E (ESI); the data in hex (a classic frame's eight bytes
zero-filled, an FD frame's bytes or "-"); Rx or Tx. An error frame is "TIME ERROR".
.asc files are read with absolute times (the date line's time plus each offset).
With a second file name the frames are also written there by python-can's writer of its kind."""
import sys

import can

path = sys.argv[1]
if path.endswith(".asc"):
    reader = can.ASCReader(path, relative_timestamp=False)
else:
    reader = can.CanutilsLogReader(path)
writer = None
if len(sys.argv) > 2:
    out = sys.argv[2]
    writer = can.ASCWriter(out) if out.endswith(".asc") else can.CanutilsLogWriter(out)
for m in reader:
    if writer:
        writer.on_message_received(m)
    time = round(m.timestamp * 1e6)
    if m.is_error_frame:
        print("%d ERROR" % time)
        continue
    ident = ("%08Xx" if m.is_extended_id else "%03X") % m.arbitration_id
    direction = "Rx" if m.is_rx else "Tx"
    if m.is_fd:
        # An FD line of no data bytes reads as a remote frame here; FD has none.
        data = "" if m.is_remote_frame else bytes(m.data).hex().upper()
        kind = "f%d%s%s" % (len(data) // 2, "B" if m.bitrate_switch else "", "E" if m.error_state_indicator else "")
        print("%d %s %s %s %s" % (time, ident, kind, data or "-", direction))
        continue
    data = "" if m.is_remote_frame else bytes(m.data).hex().upper()
    # A classic frame's length code above 8 comes as its FD length (15: 64): back to the code.
    dlc = m.dlc if m.is_remote_frame or m.dlc <= 8 else can.util.len2dlc(m.dlc)
    print("%d %s %s%d %s %s" % (time, ident, "r" if m.is_remote_frame else "d", dlc, data[:16].ljust(16, "0"),
                                direction))
if writer:
    writer.stop()
