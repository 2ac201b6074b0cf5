// The application's port slots and views: attaching the two slots at start-up and pointing a
// view at another card port.
#include <string>

#include "app/can/device_enum.h"
#include "app/can/port.h"
#include "app/core/monitor_app.h"
#include "app/core/port_attach.h"
#include "tests/app/can/can_test_support.h"

namespace {

class AttachTest : public CanTest {
 protected:
  void Attach(const char* fixture, int expectedActive) {
    UseRegistry(fixture);
    __CanDeviceEnum(&app->devices);
    EXPECT_EQ(CanPortsAttach(app), expectedActive);
    NewLog();
  }
  void TearDown() override {
    for (PortSlot& slot : app->slots) {
      CanPortDestroy(&slot.port);
      SendListDestroy(&slot.send);
    }
    CanDeviceListClear(&app->devices);
    delete app;
    CanTest::TearDown();
  }
  MonitorApp* app = new MonitorApp{};
};

TEST_F(AttachTest, SlotsTakeTheirCardPorts) {
  Attach("enum_six.reg", 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(app->slots[i].marker, kMonitorMarker);
    EXPECT_EQ(app->slots[i].port.cardPort, (uint32_t)i + 1);
    EXPECT_EQ(app->devices.entries[i].state, CAN_DEVICE_TAKEN);
    EXPECT_EQ(app->devices.entries[i + 2].state, CAN_DEVICE_FREE);
    EXPECT_EQ(app->views[i].marker, kMonitorMarker);
    EXPECT_EQ(app->views[i].port, &app->slots[i].port);
  }
}

TEST_F(AttachTest, OneDeviceGoesToSlotZero) {
  Attach("enum_details.reg", 1);
  EXPECT_EQ(app->slots[0].marker, kMonitorMarker);
  EXPECT_EQ(app->slots[0].port.deviceNumber, 1);
  EXPECT_EQ(app->slots[1].marker, 0u);
  EXPECT_EQ(app->slots[1].port.active, 0);
  ExpectDefaults(app->slots[1].port.current);
  EXPECT_EQ(app->views[1].port, &app->slots[1].port);
}

TEST_F(AttachTest, ViewSwitchesToTheOtherSlotWithoutLibraryCalls) {
  Attach("enum_six.reg", 2);
  MonitorView* view = &app->views[0];
  EXPECT_EQ(CanViewSelectPort(app, view, 1), 1);
  EXPECT_EQ(CanViewSelectPort(app, view, 2), 1);
  EXPECT_EQ(view->port, &app->slots[1].port);
  EXPECT_EQ(NewLog(), "");
  EXPECT_EQ(app->slots[0].port.cardPort, 1u);
}

TEST_F(AttachTest, ViewRepointsItsPortAtAnotherDevice) {
  Attach("enum_six.reg", 2);
  MonitorView* view = &app->views[0];
  EXPECT_EQ(CanViewSelectPort(app, view, 5), 1);
  EXPECT_EQ(view->port, &app->slots[0].port);
  EXPECT_EQ(view->port->cardPort, 5u);
  EXPECT_EQ(view->port->deviceNumber, 4);
  EXPECT_EQ(view->port->active, 1);
  EXPECT_EQ(NewLog(), "**** DevName [Port 5]\n**** DevNum = 4 Port = 5 HostID = 7 BaudRate = 0x3\n\n" + kConfigureOk);
  EXPECT_EQ(CanViewSelectPort(app, view, 9), 0);
  EXPECT_EQ(NewLog(), "Can`t find can port 9. [Use driver setup utility for set know device!]\n");
  EXPECT_EQ(view->port->cardPort, 5u);
  EXPECT_EQ(view->port->openState, kCanPortDeviceOpen);
}

}  // namespace
