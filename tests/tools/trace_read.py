#!/usr/bin/python3
"""Prints the frames python-can's readers find in a trace file, one a line, in the form the
trace tests compare: time in microseconds, identifier, r or d with the length, eight data bytes
in hex (zero-filled; a length code above 8 as the code), Rx or Tx; frames that are not classic 11-bit ones are printed as SKIP.
.asc files are read with absolute times (the date line's time plus each offset)."""
import sys

import can

path = sys.argv[1]
if path.endswith(".asc"):
    reader = can.ASCReader(path, relative_timestamp=False)
else:
    reader = can.CanutilsLogReader(path)
for m in reader:
    if m.is_extended_id or m.is_error_frame or m.is_fd:
        print("SKIP")
        continue
    data = "" if m.is_remote_frame else bytes(m.data).hex().upper()
    # A classic frame's length code above 8 comes as its FD length (15: 64): back to the code.
    dlc = m.dlc if m.is_remote_frame or m.dlc <= 8 else can.util.len2dlc(m.dlc)
    print("%d %03X %s%d %s %s" % (round(m.timestamp * 1e6), m.arbitration_id, "r" if m.is_remote_frame else "d",
                                  dlc, data[:16].ljust(16, "0"), "Rx" if m.is_rx else "Tx"))
