#!/usr/bin/python3
"""candump_frames.py TRACE [CHANNEL]: the frames python-can's reader of the trace's kind (.asc or the
can-utils log) finds in it, one a line, as candump -L prints the frame column: 123#1122,
12345678#R3, 123##1 with the data (the flag digit without the FD bit, which candump sets or not
by kernel: compare with it masked). An error frame is "ERROR": an .asc error frame line holds no
class bits.
With CHANNEL only the frames of that channel: the .asc's channel number, or the log's interface."""
import sys

import can

path = sys.argv[1]
asc = path.endswith(".asc")
reader = can.ASCReader(path) if asc else can.CanutilsLogReader(path)
# python-can counts an .asc's channels from 0.
channel = None if len(sys.argv) < 3 else int(sys.argv[2]) - 1 if asc else sys.argv[2]
for m in reader:
    if channel is not None and m.channel != channel:
        continue
    if m.is_error_frame:
        print("ERROR")
        continue
    ident = ("%08X" if m.is_extended_id else "%03X") % m.arbitration_id
    if m.is_fd:
        # python-can reads an .asc FD line without data bytes as a remote frame; FD has none.
        data = b"" if m.is_remote_frame else bytes(m.data)
        flags = (1 if m.bitrate_switch else 0) | (2 if m.error_state_indicator else 0)
        print("%s##%X%s" % (ident, flags, data.hex().upper()))
    elif m.is_remote_frame:
        print("%s#R%s" % (ident, m.dlc if m.dlc else ""))
    else:
        print("%s#%s" % (ident, bytes(m.data).hex().upper()))
