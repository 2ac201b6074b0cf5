// port_attach.h - the application's port slots and views: attaching the two slots to devices at
// start-up and on REINIT, and pointing a view at another card port.
#pragma once

#include <stdint.h>

struct MonitorApp;
struct MonitorView;

// Opens and configures both slots' ports on the free devices; the number of active ports.
int CanPortsAttach(MonitorApp* app);
// Points the view at the port of the given card port: a slot's active port that has it, else
// the view's own port reopened on it. 1 success, 0 failure.
int CanViewSelectPort(MonitorApp* app, MonitorView* view, uint32_t cardPort);
