// gui_phase.h - the GUI phase of the monitor's run: toolkit start, main window, message loop
// until the main window is destroyed, toolkit shutdown.
#pragma once

// 0 when the toolkit could not be started (nothing else happened); 1 otherwise, also when the
// main window could not be built or an exception ended the phase (both logged).
int MonitorGuiPhase();
