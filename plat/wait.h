// wait.h - a wait of one thread for something another thread or another program does.
//
// On the window layer's GUI thread the wait also serves the cross-thread sends (a worker
// blocked in platSendMessage on that thread can go on and finish) and takes the display's
// events into the message queue, where the loop dispatches them afterwards; nothing is lost
// and nothing spins. On any other thread, and in a program without windows, it is a plain
// wait. The window layer (plat/x11) lends the wait its part through platSetWaitGui.
#pragma once

struct pollfd;

struct PlatWait {
  bool (*done)(void* context);  // checked first and after every wake-up
  void* context;
  int timeoutMs;   // -1: no limit
  int fd;          // a further descriptor whose input wakes the wait (another display), or -1
  int recheckMs;   // done() is also checked this often without a wake-up (a thread ending); -1 never
};
// true when done() held, false when the time ran out first.
bool platWait(const PlatWait& wait);

// The window layer's part of a wait on its GUI thread.
struct PlatWaitGui {
  // Serves what waits for the GUI thread; false when the calling thread is not the GUI thread
  // of an open display (the wait is a plain one this round).
  bool (*serve)();
  // Right before the wait blocks: the descriptors to wake on (at most kPlatWaitGuiFds) into
  // fds and their count, or -1 when something came in meanwhile (serve again at once).
  int (*prepare)(pollfd* fds);
  // After the wait woke: takes what woke it from the count descriptors of prepare.
  void (*woken)(const pollfd* fds, int count);
};
constexpr int kPlatWaitGuiFds = 2;

// Installed once by the window layer when it opens its display; null takes it away.
void platSetWaitGui(const PlatWaitGui* gui);
