// widget_dump.h - the widget-tree probe for tests and support. With TORVIK_WIDGET_DUMP=FILE in
// the environment, every SIGUSR1 makes the GUI thread write FILE anew (a temporary name, then
// renamed): one line per toolkit window, then one line per widget of it:
//
//   window "<title>" shown|hidden x y w h
//     <serial> kind <k> <x> <y> <w> <h> <visible|hidden> <enabled|disabled> <pressed 0|1> "<caption>"
//
// Window rectangles are in screen pixels; widget rectangles in the window's client pixels from
// its top-left corner, whatever the widget's anchor. Titles and captions are UTF-8 with '"'
// and '\' escaped by a backslash.
#pragma once

#include <stdio.h>

#include "plat/gui/window.h"

// Starts the probe when the variable is set. The signal is taken by a thread of the probe's
// own; with the variable set it is blocked in every other thread from program start.
void gwWidgetDumpStart();
// The platform window whose GUI thread writes the file (null: no writing).
void gwWidgetDumpTarget(PlatWnd hwnd);
void gwWidgetDumpStop();
// Writes the tree of every toolkit window to out (GUI thread).
void gwWidgetDumpWrite(FILE* out);
