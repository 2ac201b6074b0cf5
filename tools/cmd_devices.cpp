// torvikctl devices: enumerates the card devices as the monitor does at start-up and prints
// one line per device: device number, card port number, host ID and name. A registered device
// that does not open is not listed; the card library's reason for it goes to standard error, one
// line per device. The enumeration's log goes to torvikctl.log in the current directory.
#include <stdio.h>

#include "Common/clib/common_lib.h"
#include "app/can/device_enum.h"
#include "app/core/log_file.h"
#include "tools/card_report.h"
#include "tools/commands.h"

int CtlRun_devices(int argc, char**) {
  if (argc != 0) {
    fprintf(stderr, "usage: torvikctl devices\n");
    return 2;
  }
  ClibInit(LogFileOpen);
  CanDeviceList list{};
  int found = __CanDeviceEnum(&list);
  for (int i = 0; i < list.count; ++i) {
    const CanDeviceInfo& d = list.entries[i];
    printf("device %d port %u host %u %s\n", d.deviceNumber, (unsigned)(d.portNumber & 0xFFFF), (unsigned)d.hostId,
           d.name ? d.name : "");
  }
  CanDeviceListClear(&list);
  CtlReportOpenFailures();
  LogMessage(nullptr);
  if (!found) {
    fprintf(stderr, "torvikctl: no card devices found (see %s)\n", LogFileName());
    return 1;
  }
  return 0;
}
