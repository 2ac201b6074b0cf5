; A looping list for the torvikctl tests.
LOOP=T
DATA
U (10 0 0 1) (AA) 5
U (20 0 0 1) (BB) 5
