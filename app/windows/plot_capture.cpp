// plot_capture.cpp - the PLOT window's capture: its signals, the consumer, the CSV export.
//
//   Signals      add, remove, clear, attach to a port
//   Consumer     PlotCaptureFrame
//   Export       PlotCaptureWriteCsv
#include "app/windows/plot_capture.h"

#include <algorithm>
#include <string>

#include "app/can/receive.h"
#include "app/dbc/dbc_value_text.h"

// ==== Signals ===============================================================================

PlotAddResult PlotCaptureAdd(PlotCapture* c, std::shared_ptr<const DbcDatabase> db, uint32_t message, uint32_t signal) {
  // The null test comes first because the others read db; the last one refuses a signal that
  // belongs to another message.
  if (!db || message >= db->messages.size() || signal >= db->signals.size() || db->signals[signal].message != message)
    return PLOT_BAD_SIGNAL;
  // Databases are compared by pointer, so the same signal from a file loaded again counts as a new
  // one.
  for (int i = 0; i < c->count; ++i) {
    const PlotTrace& t = PlotCaptureTrace(c, i);
    if (t.db == db && t.signal == signal) return PLOT_ALREADY;
  }
  if (c->count == kPlotSignalsMax) return PLOT_FULL;
  // A free slot must exist: count is below the maximum here, and each occupied slot has one entry
  // in order.
  int slot = 0;
  while (c->traces[slot].db) ++slot;
  // Allocated here, not on the receive thread: the decoder's room for this database.
  std::unique_ptr<DbcValue[]> values;
  if (db->maxSignals > c->valuesRoom) values.reset(new DbcValue[db->maxSignals]);
  const DbcMessage& m = db->messages[message];
  // Taken only after the allocation, so the receive thread never waits for it; the consumer uses
  // values, order and count under this lock.
  std::lock_guard<std::mutex> hold(c->lock);
  if (values) {
    c->values = std::move(values);
    c->valuesRoom = db->maxSignals;
  }
  PlotTrace& t = c->traces[slot];
  t.message = message;
  t.signal = signal;
  t.id = m.id;
  t.extended = m.extended;
  t.series.pool = &c->pool;
  t.series.signal = &db->signals[signal];
  // Moved last, since the lines above still read db. From here the trace keeps alive the database
  // that series.signal points into.
  t.db = std::move(db);
  c->order[c->count++] = slot;
  return PLOT_ADDED;
}

void PlotCaptureRemove(PlotCapture* c, int at) {
  if (at < 0 || at >= c->count) return;
  std::lock_guard<std::mutex> hold(c->lock);
  PlotTrace& t = c->traces[c->order[at]];
  // Freeing the chunks needs the writer kept out, which the lock does; it also leaves count at 0
  // for the slot's next signal.
  PlotSeriesClear(&t.series);
  t.db.reset();
  // Only the order closes up, the traces stay in their slots: removing position 1 of {0, 1, 2}
  // leaves {0, 2}, both keep their colours, and the next signal added takes slot 1.
  std::copy(c->order + at + 1, c->order + c->count, c->order + at);
  --c->count;
}

void PlotCaptureClear(PlotCapture* c) {
  std::lock_guard<std::mutex> hold(c->lock);
  for (int i = 0; i < c->count; ++i) PlotSeriesClear(&PlotCaptureTrace(c, i).series);
}

void PlotCaptureAttach(PlotCapture* c, CanPort* port) {
  // Leaves the old port before joining the new one, so two receive threads never feed the capture
  // at once.
  if (c->port && c->port != port) CanReceiveRemoveConsumer(c->port, PlotCaptureFrame, c);
  c->port = port;
  // False when it is there already (or the port has no room: the window says nothing arrives).
  if (port) CanReceiveAddConsumer(port, PlotCaptureFrame, c);
}

PlotCapture::~PlotCapture() {
  // Must precede the clearing below, which takes no lock and relies on the consumer being gone.
  PlotCaptureAttach(this, nullptr);
  for (PlotTrace& t : traces)
    if (t.db) PlotSeriesClear(&t.series);
}

// ==== Consumer ==============================================================================

void PlotCaptureFrame(CanPort*, const CanFrame* frame, void* user) {
  const Ads841Frame& f = frame->frame;
  if (f.flags & (ADS841_FRAME_ERROR | ADS841_FRAME_REMOTE)) return;
  const bool extended = (f.flags & ADS841_FRAME_EXTENDED) != 0;
  PlotCapture* c = static_cast<PlotCapture*>(user);
  std::lock_guard<std::mutex> hold(c->lock);
  const PlotTrace* decoded = nullptr;  // a trace of the message last decoded for this frame
  int n = 0;
  for (int i = 0; i < c->count; ++i) {
    PlotTrace& t = PlotCaptureTrace(c, i);
    // The same number as a standard and as an extended identifier names two different messages, so
    // both fields must match.
    if (t.id != f.id || t.extended != extended) continue;
    // Traces of one message in a row share a decoding: three signals of it cost one. Traces
    // alternating between two databases with the same identifier decode again at each change.
    if (!decoded || decoded->db != t.db || decoded->message != t.message) {
      n = DbcDecodeMessage(*t.db, t.db->messages[t.message], f.data, f.len, c->values.get());
      decoded = &t;
    }
    // A signal that is not among the decoded values gets no sample from this frame.
    for (int v = 0; v < n; ++v)
      if (c->values[v].signal == t.signal) {
        PlotSeriesAppend(&t.series, int64_t(f.timeUs), c->values[v].raw);
        break;
      }
  }
}

// ==== Export ================================================================================

long PlotCaptureWriteCsv(PlotCapture* c, int64_t t0Us, int64_t t1Us, FILE* out) {
  const int n = c->count;
  uint64_t next[kPlotSignalsMax], end[kPlotSignalsMax];
  std::string line = "time";
  for (int i = 0; i < n; ++i) {
    const PlotSeries& s = PlotCaptureTrace(c, i).series;
    // The count is read once, so samples arriving during the export stay out and the loop below
    // ends.
    const uint64_t count = s.count.load(std::memory_order_acquire);
    next[i] = PlotSeriesLowerBound(s, count, t0Us);
    // The end is inclusive, hence the first index past t1Us: with times 400, 500, 501 and t1Us 500
    // it is 2. INT64_MAX is passed as it is because adding 1 would overflow.
    end[i] = PlotSeriesLowerBound(s, count, t1Us == INT64_MAX ? t1Us : t1Us + 1);
    line += ',';
    line += PlotTraceSignal(PlotCaptureTrace(c, i)).name;
  }
  line += '\n';
  if (fputs(line.c_str(), out) < 0) return -1;
  long lines = 0;
  char text[kDbcValueTextRoom];
  for (;;) {
    // The earliest time any signal has next; each signal at that time gives one sample.
    int64_t t = INT64_MAX;
    for (int i = 0; i < n; ++i)
      if (next[i] < end[i]) t = std::min(t, PlotSeriesTime(PlotCaptureTrace(c, i).series, next[i]));
    if (t == INT64_MAX) break;
    char time[32];
    // A time of 1234567 µs becomes 1.234567, and 50 µs becomes 0.000050.
    snprintf(time, sizeof time, "%lld.%06lld", (long long)(t / 1000000), (long long)(t % 1000000));
    line = time;
    for (int i = 0; i < n; ++i) {
      line += ',';
      const PlotTrace& tr = PlotCaptureTrace(c, i);
      // The comma is already written, so skipping leaves the field empty. A signal gives one
      // sample per line: two samples at the same time make two lines with that time.
      if (next[i] >= end[i] || PlotSeriesTime(tr.series, next[i]) != t) continue;
      // Advances the index, which is why the value on the next line is read at next[i] - 1.
      const uint64_t raw = PlotSeriesRaw(tr.series, next[i]++);
      line.append(text, DbcValueText(PlotTraceSignal(tr), raw, PlotSeriesValue(tr.series, next[i] - 1), text));
    }
    line += '\n';
    if (fputs(line.c_str(), out) < 0) return -1;
    ++lines;
  }
  // Flushing here brings out write errors that buffering had hidden from fputs, so a full disk
  // gives -1 rather than a line count.
  return fflush(out) == 0 && !ferror(out) ? lines : -1;
}
