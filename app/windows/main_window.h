// main_window.h - the main window: the button column (open and save a script, sender window,
// log viewer, setup window, re-initialise, exit, identifiers window) with its hot keys, the receive view and the
// main status line; and the sender window toggle.
// GUI thread only.
#pragma once

#include "gw/window.h"

// Builds and shows the main window (view 0's window). 1, or 0 when it cannot be built.
int MainWindowBuild();

// Title of the main window.
extern const char kMainWindowTitle[];

// Close query of the sender and setup windows: they are hidden and disabled instead of closed.
int HideInsteadOfClose(gwWindow* window, void* userData);
// Where a window below the main window starts (the sender and identifiers windows): 24 pixels
// below it, 14 to the left, but not lower than 500 pixels above the screen's bottom.
void OwnedWindowPlace(int* x, int* y);
// A shown window placed so that it ends below the screen's bottom moves up until it ends there
// (never above the screen's top).
void OwnedWindowFit(gwWindow* window);
// Gives window the main window's background.
void MainWindowBackgroundSet(gwWindow* window);
