; Sent by torvikctl send in the can-utils peer test (tests/uml): data frames of length 0 to 8,
; a remote frame, an inactive line and a loop block.
DELAY=0
LOOP=0
ERROR=0
DATA
U (24 3 0 4) (DE AD BE EF)
U (0 0 0 0)
U (FF 7 0 8) (01 02 03 04 05 06 07 08)
U (8A 6 1 0)
N (10 0 0 1) (AA)
LOOP 1
U (20 0 0 1) (01)
U (20 1 0 2) (02 03)
END
U 5A50
