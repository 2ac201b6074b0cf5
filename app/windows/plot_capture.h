// plot_capture.h - what the PLOT window captures: up to kPlotSignalsMax signals of loaded
// databases, each with its sample history (plot_store.h), fed by one consumer on a port's
// receive thread that decodes the frames of the plotted messages; and the CSV export of a
// span of the histories.
//
// The consumer runs under the capture's lock, per frame and briefly; the window thread takes
// the lock only to add, remove or clear signals and to change the list the consumer reads.
// Drawing and export read the histories without it (plot_store.h). Per frame: one comparison
// per plotted signal, and one decoding of the frame's message when a signal of it is plotted;
// nothing allocates (the decoder's values have their room from the time a signal was added).
// Error and remote frames carry no signal values and are passed over.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <memory>
#include <mutex>

#include "app/can/port.h"
#include "app/dbc/dbc_database.h"
#include "app/dbc/dbc_decoder.h"
#include "app/windows/plot_store.h"

constexpr int kPlotSignalsMax = 16;

struct PlotTrace {
  std::shared_ptr<const DbcDatabase> db;  // null: the slot is free
  uint32_t message = 0, signal = 0;       // indexes into db->messages, db->signals
  uint32_t id = 0;                        // of the message, compared per frame
  bool extended = false;
  PlotSeries series;
};

struct PlotCapture {
  std::mutex lock;
  PlotPool pool;
  PlotTrace traces[kPlotSignalsMax];
  // The plotted signals' slots in the order they were added (the legend's order); changed on
  // the window thread under the lock, read there without it.
  int order[kPlotSignalsMax] = {};
  int count = 0;
  std::unique_ptr<DbcValue[]> values;  // the decoder's output, room for valuesRoom
  uint32_t valuesRoom = 0;
  CanPort* port = nullptr;  // where the consumer is, null when nowhere
  // However the capture ends, the receive thread is out of it first; then the histories go.
  ~PlotCapture();
};

enum PlotAddResult : int { PLOT_ADDED = 0, PLOT_ALREADY = 1, PLOT_FULL = 2, PLOT_BAD_SIGNAL = 3 };
// Adds the signal (indexes into db) at the end of the order; the frames from the next one on
// feed it.
PlotAddResult PlotCaptureAdd(PlotCapture* capture, std::shared_ptr<const DbcDatabase> db, uint32_t message,
                             uint32_t signal);
// Removes the signal at position `at` of the order, with its history.
void PlotCaptureRemove(PlotCapture* capture, int at);
// Every signal's history emptied; the signals stay.
void PlotCaptureClear(PlotCapture* capture);
// Moves the consumer to port (null: off every port). A port that lost its consumers (a port
// opened anew clears them) gets it back.
void PlotCaptureAttach(PlotCapture* capture, CanPort* port);

// The trace at position `at` of the order.
inline PlotTrace& PlotCaptureTrace(PlotCapture* capture, int at) { return capture->traces[capture->order[at]]; }
inline const DbcSignal& PlotTraceSignal(const PlotTrace& t) { return t.db->signals[t.signal]; }

// The consumer itself (user: the PlotCapture), for tests and the benchmark.
void PlotCaptureFrame(CanPort* port, const CanFrame* frame, void* user);

// Writes the samples with times in [t0Us, t1Us] as CSV: "time,<signal names>", then one line
// per sample time in order, the time as seconds with six decimals, each signal's value in its
// shortest exact form (dbc_value_text.h), empty where the signal has no sample at that time.
// The number of lines after the header; -1 when writing failed (errno set).
long PlotCaptureWriteCsv(PlotCapture* capture, int64_t t0Us, int64_t t1Us, FILE* out);
