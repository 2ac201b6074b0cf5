// status_line.cpp - status codes and texts, StatusSet, StatusRefresh, the device description.
#include "app/windows/status_line.h"

#include <stdio.h>
#include <string.h>

#include "gw/redraw.h"
#include "gw/value_field.h"
#include "gw/widget.h"

const char* const kStatusTexts[kStatusCodes] = {
    "Ready",    "Can`t init", "Device not init", "Can`t open",           "Can`t set",
    "Bad value:", "Can`t read", "Can`t send",     "Please select line's",
};

static const char kStatusEnding[] = "...";

// Colour by level: failures stand out, anything else keeps the line's own colour.
static void StatusColor(gwWgt* line, int level) {
  if (level > 0)
    gwWgtSetColor(line, kStatusFailColor);
  else
    gwWgtResetColor(line);
}

void StatusSet(int code, const char* detail, int mode, MonitorStatus* record) {
  if (!record || !record->line || code == STATUS_NONE) return;
  if (code == STATUS_DETAIL_ONLY) {
    if (!detail) return;
  } else if (code < 0 || code >= kStatusCodes) {
    return;
  } else if (code == record->statusLevel && strcmp(detail ? detail : "", record->detail) == 0) {
    return;  // the same failure again: already on screen
  }
  record->statusLevel = code;
  snprintf(record->detail, sizeof(record->detail), "%s", detail ? detail : "");
  StatusColor(record->line, code);
  if (code == STATUS_DETAIL_ONLY)
    snprintf(gMonitorApp.statusBuffer, kTextBufferSize, "%s%s", detail, kStatusEnding);
  else if (code > 0 && detail)
    snprintf(gMonitorApp.statusBuffer, kTextBufferSize, "%s %s%s", kStatusTexts[code], detail, kStatusEnding);
  else
    snprintf(gMonitorApp.statusBuffer, kTextBufferSize, "%s%s", kStatusTexts[code], kStatusEnding);
  gwWgtSetText(record->line, gMonitorApp.statusBuffer);
  if (mode == STATUS_NOW)
    gwWgtRedraw(record->line, GW_OP_REFRESH_NOW);
  else
    gwWgtInvalidate(record->line, GW_OP_REFRESH);
}

void StatusRefresh(MonitorStatus* record) {
  if (!record || record->statusLevel == STATUS_NONE || !record->line || !gMonitorApp.statusBuffer || !gMonitorApp.statusBuffer[0]) return;
  StatusColor(record->line, record->statusLevel);
  gwWgtSetText(record->line, gMonitorApp.statusBuffer);
  gwWgtInvalidate(record->line, GW_OP_REFRESH);
}

void DeviceDescriptionShow(gwWgt* text, const CanPort* port) {
  if (!port || !port->deviceName) {
    gwWgtSetText(text, " ");
    return;
  }
  snprintf(gMonitorApp.formatBuffer, kTextBufferSize, "%s  [Device %u, Host ID: %u]", port->deviceName,
           (unsigned)port->deviceNumber, (unsigned)port->hostId);
  gwWgtSetText(text, gMonitorApp.formatBuffer);
}
