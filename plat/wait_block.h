// wait_block.h - one block of the wait loop (wait.cpp), the system's own part: sleeps until the
// wait's descriptor or the window layer's wake-ups stir, or leftMs passes (-1: no limit, where
// there is something to wake on at all).
#pragma once

#include "plat/wait.h"

// gui: the window layer's part when this is its GUI thread, else null.
void platWaitBlock(const PlatWait& wait, const PlatWaitGui* gui, int leftMs);
