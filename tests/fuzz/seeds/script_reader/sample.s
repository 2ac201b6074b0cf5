; A sample list for the torvikctl tests: two good lines, a loop block, two bad lines.
DELAY=0:100
LOOP=0
ERROR=2
DATA
U (12 3 0 2) (11 22) 10
N 1 0 0 0
LOOP 2
U 1AA0
END
U 12
zzz
