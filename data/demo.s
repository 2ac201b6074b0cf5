; The demonstration list of scripts/run: three frames again and again, 60 ms apart, until the
; sender is stopped.
LOOP=T
DATA
U (12 3 0 8) (A5 5A 01 02 03 04 05 06) 60
U (7F 1 0 2) (BE EF) 60
U (20 0 0 4) (DE AD 10 01) 60
