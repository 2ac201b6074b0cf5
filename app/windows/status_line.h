// status_line.h - the status lines of the monitor's windows: numbered status codes with fixed
// texts, an optional detail and the ending "...", composed in gMonitorApp.statusBuffer; and the device
// description that the windows show beside a port.
//
// Each window (main, sender, setup) keeps one MonitorStatus record (app/core/monitor_app.h).
// A status shown once is not shown again with the same code and detail until another came
// between; the same code with another detail (a second file that fails) is shown.
// GUI thread only.
#pragma once

#include "app/core/monitor_app.h"

// Status codes: 0..8 select a fixed text.
enum : int {
  STATUS_DETAIL_ONLY = -2,  // the detail text alone
  STATUS_NONE = -1,         // changes nothing; also the level before the first status
  STATUS_READY = 0,
  STATUS_CANT_INIT = 1,
  STATUS_DEVICE_NOT_INIT = 2,
  STATUS_CANT_OPEN = 3,
  STATUS_CANT_SET = 4,
  STATUS_BAD_VALUE = 5,
  STATUS_CANT_READ = 6,
  STATUS_CANT_SEND = 7,
  STATUS_SELECT_LINES = 8,
};
constexpr int kStatusCodes = 9;
extern const char* const kStatusTexts[kStatusCodes];

// Colour word of a status line that shows a failure (codes above 0).
constexpr uint32_t kStatusFailColor = 0x045F7F7F;

// Modes of StatusSet: draw the line at once, or queue it for the next flush.
enum : int { STATUS_QUEUE = 5, STATUS_NOW = 6 };

// Shows status code with an optional detail in record's line (see above for -1 and -2).
void StatusSet(int code, const char* detail, int mode, MonitorStatus* record);
// Shows gMonitorApp.statusBuffer again in record's line with the colour of its level (nothing while the
// level is -1 or the buffer is empty).
void StatusRefresh(MonitorStatus* record);

// Writes "<device name>  [Device n, Host ID: h]" into text, or " " when the port has no device.
void DeviceDescriptionShow(gwWgt* text, const CanPort* port);
