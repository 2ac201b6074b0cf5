// port_attach.cpp - attaching the two port slots to devices at start-up and on REINIT, and
// pointing a view at another card port.
#include "app/core/port_attach.h"

#include "app/can/device_enum.h"
#include "app/can/port.h"
#include "app/core/monitor_app.h"
#include "app/send/send_engine.h"
#include "app/send/send_list.h"

// The free entry that reports the slot's own card port (slot i: port i + 1), else the first
// free entry; null when none is free.
static CanDeviceInfo* DeviceForSlot(CanDeviceList* list, int slot) {
  CanDeviceInfo* firstFree = nullptr;
  for (CanDeviceInfo& entry : list->entries) {
    if (entry.state != CAN_DEVICE_FREE) continue;
    if (entry.portNumber == (uint32_t)(slot + 1)) return &entry;
    if (!firstFree) firstFree = &entry;
  }
  return firstFree;
}

int CanPortsAttach(MonitorApp* app) {
  int active = 0;
  for (int i = 0; i < kPortSlots; ++i) {
    PortSlot& slot = app->slots[i];
    CanDeviceInfo* entry = DeviceForSlot(&app->devices, i);
    int deviceNumber = entry ? entry->deviceNumber : i + 1;
    // A slot opened for the first time (or again after MonitorPortsClose): an empty send list,
    // bound to the port before its first operation.
    if (!slot.port.initialised) {
      SendListInit(&slot.send);
      SendListBindPort(&slot.send, &slot.port);
    }
    if (CanPortInit(&slot.port, deviceNumber)) {
      if (entry) entry->state = CAN_DEVICE_TAKEN;
      slot.marker = kMonitorMarker;
    }
  }
  for (int v = 0; v < kViews; ++v) {
    app->views[v].marker = kMonitorMarker;
    app->views[v].port = &app->slots[v < 1 ? v : 1].port;
    app->views[v].send = &app->slots[v < 1 ? v : 1].send;
  }
  for (PortSlot& slot : app->slots) active += slot.port.active ? 1 : 0;
  return active;
}

int CanViewSelectPort(MonitorApp* app, MonitorView* view, uint32_t cardPort) {
  if (view->port->cardPort == cardPort) return 1;
  CanPortStopThreads(view->port);
  for (PortSlot& slot : app->slots) {
    CanPort* port = &slot.port;
    if (!port->active || port->cardPort != cardPort) continue;
    CanPortStopThreads(port);
    view->port = port;
    view->send = &slot.send;
    return 1;
  }
  return CanPortReopenForCardPort(view->port, cardPort);
}
