// trace_window.h - the trace window ("TRACE"): every frame view 0's port takes or sends, one row
// each in time order, kept in a ring of the last 10 million (app/trace/trace_ring.h; another
// size from TORVIK_TRACE_FRAMES), with time (absolute, gap to the row before, or gap to the
// frame before of the same identifier), direction, identifier, kind, length, data and, with a
// database loaded (MonitorWindows::database), the message and its signals.
//
// The window follows the newest frames at the end until it is scrolled up (wheel, scroll bar)
// or paused: Pause freezes the rows while the ring goes on filling (the status line counts
// what came meanwhile); pressed again, the window follows again. The Filter field's
// expression (app/trace/trace_filter.h) applies on Enter to the whole ring and to what comes;
// a bad one is named in the status line and changes nothing. Find (Shift: backwards) jumps to
// the next shown frame that matches the Find field's expression. A click selects a row,
// Shift+click extends the selection, Ctrl+C copies it as candump -L lines; Save... writes the
// shown frames as a .log or .asc trace. The trigger line arms a triggered capture
// (app/trace/trace_capture.h) on the port; the status line counts its captures.
//
// The ring takes the port's frames from the window's first showing to the program's end,
// also while the window is hidden. The window copies nothing per frame: its timer reads the
// ring (kTraceRefreshMs) and redraws the cells whose text changed. GUI thread only.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "app/core/monitor_app.h"
#include "app/dbc/dbc_decoder.h"
#include "app/trace/trace_capture.h"
#include "app/trace/trace_filter.h"
#include "app/trace/trace_ring.h"
#include "app/windows/file_chooser.h"
#include "app/windows/scroll_bar.h"
#include "app/windows/status_line.h"
#include "gw/widget.h"


constexpr int kTraceRows = 24;
constexpr uint32_t kTraceRefreshMs = 100;
constexpr uint32_t kTraceHotKey = 0xC0054;  // Ctrl+T

// Cells of a row, left to right.
enum : int {
  TRACE_CELL_TIME = 0,
  TRACE_CELL_DIR,
  TRACE_CELL_ID,
  TRACE_CELL_KIND,
  TRACE_CELL_LEN,
  TRACE_CELL_DATA,
  TRACE_CELL_SIGNALS,
  kTraceCells,
};

// Slots of the panel's widget array.
enum : int {
  TRACE_SLOT_PORT = 0,
  TRACE_SLOT_PAUSE,
  TRACE_SLOT_TIME_MODE,
  TRACE_SLOT_COPY,
  TRACE_SLOT_SAVE,
  TRACE_SLOT_HIDE,
  TRACE_SLOT_FILTER,
  TRACE_SLOT_FIND_TEXT,
  TRACE_SLOT_FIND,
  TRACE_SLOT_TRIGGER,
  TRACE_SLOT_PRE,
  TRACE_SLOT_POST,
  TRACE_SLOT_ARM,
  TRACE_SLOT_SCROLL,
  TRACE_SLOT_STATUS,
  TRACE_SLOT_ROWS,
  kTraceSlots = TRACE_SLOT_ROWS + kTraceRows * kTraceCells,
};

enum : int { TRACE_TIME_ABSOLUTE = 0, TRACE_TIME_GAP, TRACE_TIME_ID_GAP, kTraceTimeModes };

// What the window keeps between its messages (MonitorWindows::trace).
struct TraceWindowState {
  gwWindow* window = nullptr;
  gwPanel panel{};
  CanPort* port = nullptr;  // the port whose frames the ring takes
  std::unique_ptr<TraceRing> ring;
  // The shown frames: with a filter, the numbers of those that pass (index), extended up to
  // indexedTo at each refresh; without one, every frame of the ring.
  TraceFilter filter{};
  bool filtered = false;
  std::vector<uint64_t> index;
  uint64_t indexedTo = 0;
  // The view: the first shown row's place among the shown frames, or the end while following.
  bool following = true;
  uint64_t top = 0;  // position in the shown frames (an index entry, or a frame number)
  bool paused = false;
  uint64_t pausedHead = 0;  // the ring's count when Pause was pressed
  int timeMode = TRACE_TIME_ABSOLUTE;
  // The selection: frame numbers, anchor and end (-1: none).
  int64_t selectAnchor = -1, selectEnd = -1;
  uint64_t rowSeq[kTraceRows] = {};
  int shownRows = 0;
  float rowPitch = 0, trackLength = 0, thumbHeight = 0, thumbPosition = 0;
  ScrollBarGrip grip = {};
  bool layoutChanged = true;
  bool stale[kTraceRows * kTraceCells] = {};
  uint32_t cellColor[kTraceRows * kTraceCells] = {};
  char drawnStatus[kTextBufferSize] = {};
  float drawnThumb[2] = {-1, -1};
  uint64_t statusHeldUntil = 0;
  uint64_t refreshes = 0;
  MonitorStatus status = {STATUS_NONE, nullptr};
  std::unique_ptr<TraceCapture> capture;
  ChooserPathBuffer saveName = {};
  // The database the signals were decoded with last, and room for its values.
  std::shared_ptr<const DbcDatabase> database;
  std::vector<DbcValue> values;
};

// The button of the main window's column and its hot key Ctrl+T: creates the window on the
// first press, then hides and shows it.
void TraceWindowToggle(gwWgt* widget, void* userData);
// The window, or null before the first press and after it was destroyed.
gwWindow* TraceWindow();
// Disarms the capture and takes the ring off its port (the window's end, the windows' reset).
void TraceWindowDetach();

// Window state, for tests and the benchmark.
struct TraceView {
  uint64_t frames;   // in the ring, readable
  uint64_t shown;    // passing the filter
  uint64_t top;      // position of the first row among the shown
  int shownRows;
  bool following, paused;
  uint64_t arrivedWhilePaused;
  uint32_t captures;
  uint64_t refreshes;
};
TraceView TraceViewState();
