// window_close.h - closing another program's window by its title (the log viewer).
#pragma once

// Finds a top-level window whose title is exactly the text (code page 1251, compared with the
// window's _NET_WM_NAME in UTF-8, else its WM_NAME), asks it to close (WM_DELETE_WINDOW) and
// waits up to kWindowCloseWaitMs for it to go away. 1 when a window was found and asked,
// else 0 (also without a display).
int WindowCloseByTitle(const char* title);
constexpr int kWindowCloseWaitMs = 1000;
