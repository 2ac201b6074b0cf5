// Device enumeration: which registry entries become devices, the list limit, the log lines,
// the "DeviceName" query and the search for the device serving a card port.
#include <string.h>

#include <string>
#include <vector>

#include "app/can/device_enum.h"
#include "app/can/port.h"
#include "tests/app/can/can_test_support.h"

namespace {

// Runs the enumeration, the name query and the card-port search against registry fixtures and
// compares return values, filled structures and exact log text. A test selects its fixture with
// UseRegistry before the call under test, since the devices found depend on it. NewLog() hands
// over the text logged since its previous call, so calling it and dropping the result keeps setup
// lines out of the next comparison. Lists filled by a successful enumeration are released with
// CanDeviceListClear.
const char kPath[] = "SYSTEM\\CurrentControlSet\\Services\\ADSDAQ\\";
const char kBegin[] = "---------------------------\nFind Can Devices [max 4] Begin:\n";

struct Listed {
  int deviceNumber;
  uint32_t port;
  std::string name;  // after the key path
};

struct EnumCase {
  const char* fixture;
  int result;
  std::vector<Listed> devices;
};

class DeviceEnumTest : public CanTest {};

TEST_F(DeviceEnumTest, ListsTheDevicesThatQualify) {
  // Six devices yield four entries because the list stops at its limit. Two fixtures expect the
  // same device twice: entries with equal device number, port and name are not merged.
  const EnumCase cases[] = {
      {"enum_six.reg",
       1,
       {{0, 1, "Device000:Port 1"}, {1, 2, "Device001:Port 2"}, {2, 3, "Device002:Port 3"}, {3, 4, "Device003:Port 4"}}},
      {"enum_details.reg", 1, {{1, 1, "Device001:Port 1"}}},
      {"enum_details0.reg", 1, {{0, 1, "Device000:Port 1"}, {0, 1, "Device000:Port 1"}}},
      {"enum_device3.reg", 1, {{3, 1, "Device003:Three"}, {3, 1, "Device003:Three"}}},
      {"enum_limits.reg", 1, {{1, 2, "Device001:Port 2"}}},
  };
  for (const EnumCase& c : cases) {
    SCOPED_TRACE(c.fixture);
    UseRegistry(c.fixture);
    NewLog();
    CanDeviceList list{};
    EXPECT_EQ(__CanDeviceEnum(&list), c.result);
    // Must be an ASSERT: the loop below indexes the expected devices and the entries together, so
    // a differing count would compare slots that hold no device.
    ASSERT_EQ(list.count, (int)c.devices.size());
    std::string expectedLog = kBegin;
    for (size_t i = 0; i < c.devices.size(); ++i) {
      const CanDeviceInfo& e = list.entries[i];
      EXPECT_EQ(e.state, CAN_DEVICE_FREE);
      EXPECT_EQ(e.deviceNumber, c.devices[i].deviceNumber);
      EXPECT_EQ(e.portNumber, c.devices[i].port);
      std::string name = std::string(kPath) + c.devices[i].name;
      EXPECT_STREQ(e.name, name.c_str());
      expectedLog += "Find: DevName [" + name + "]\n";
      // Number and port were checked against the table above, but the host ID is taken from the
      // entry itself. This proves only that log and entry agree; SixDevicesReportHostId pins the
      // value.
      expectedLog += "      DevNum = " + std::to_string(e.deviceNumber) + " Port = " + std::to_string(e.portNumber) +
                     " HostID = " + std::to_string(e.hostId) + "\n";
    }
    for (int i = list.count; i < kCanDevicesMax; ++i) EXPECT_EQ(list.entries[i].state, CAN_DEVICE_EMPTY);
    expectedLog += "---------------------------\nFind [" + std::to_string(list.count) + "] Can Devices End\n";
    EXPECT_EQ(NewLog(), expectedLog);
    CanDeviceListClear(&list);
  }
}

TEST_F(DeviceEnumTest, SixDevicesReportHostId) {
  UseRegistry("enum_six.reg");
  CanDeviceList list{};
  ASSERT_EQ(__CanDeviceEnum(&list), 1);
  EXPECT_EQ(list.entries[0].hostId, 7);
  CanDeviceListClear(&list);
}

TEST_F(DeviceEnumTest, NoServiceKey) {
  UseRegistry("enum_none.reg");
  CanDeviceList list{};
  list.count = 3;  // whatever was there before is cleared
  EXPECT_EQ(__CanDeviceEnum(&list), 0);
  EXPECT_EQ(list.count, 0);
  // The exact comparison also shows that the closing "Find [n]" line is not written when the
  // service key is absent.
  EXPECT_EQ(Log(), std::string(kBegin) +
                       "*** Reg. key [ADSDAQ] not exist... [use setup utility for set know device]\n");
}

// A device that does not open is skipped without a word; a close that throws is logged and
// the device is still listed.
TEST_F(DeviceEnumTest, CardFaults) {
  struct FaultCase {
    const char* function;
    int mode;
    // Device expected in slot 0: 1 when device 0 was skipped, 0 when it is listed despite the
    // fault.
    int firstDevice;
    const char* logged;
  };
  const FaultCase cases[] = {
      {"CANPortOpen", ADS841_FAULT_FAIL, 1, nullptr},
      {"CANPortOpen", ADS841_FAULT_THROW, 1, nullptr},
      {"CANPortClose", ADS841_FAULT_THROW, 0, "__CanDeviceEnum():CANPortClose(): exception...\n"},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(std::string(c.function) + " mode " + std::to_string(c.mode));
    UseRegistry("enum_six.reg");
    NewLog();
    // The last argument limits the fault to one call, so only the first device tried is hit.
    ASSERT_EQ(ads841TestFault(c.function, c.mode, 1), 0);
    CanDeviceList list{};
    EXPECT_EQ(__CanDeviceEnum(&list), 1);
    // Still four with device 0 skipped: a skipped device uses up no place, and a later one of the
    // six fills the list.
    EXPECT_EQ(list.count, 4);
    EXPECT_EQ(list.entries[0].deviceNumber, c.firstDevice);
    std::string log = NewLog();
    if (c.logged) {
      EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    } else {
      EXPECT_EQ(log.find("exception"), std::string::npos) << log;
      EXPECT_EQ(log.find("Device000"), std::string::npos) << log;
    }
    CanDeviceListClear(&list);
  }
}

TEST_F(DeviceEnumTest, QueryConfigDeviceData) {
  UseRegistry("enum_limits.reg");
  char name[kCanDeviceNameSize] = "old";
  EXPECT_EQ(QueryConfigDeviceData(1, name, sizeof(name)), 1);
  // The query gives the bare name, whereas a list entry carries the key path and "Device001:" in
  // front of it.
  EXPECT_STREQ(name, "Port 2");
  EXPECT_EQ(Log(), "");
  for (int device : {0, 2, 3, 1000}) {
    SCOPED_TRACE(device);
    // Refilled each round, so that the empty string below proves the failed query itself cleared
    // the buffer.
    strcpy(name, "old");
    NewLog();
    EXPECT_EQ(QueryConfigDeviceData(device, name, sizeof(name)), 0);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(NewLog(), "QueryConfigDeviceData(): error\n");
  }
}

TEST_F(DeviceEnumTest, FindPortDevice) {
  UseRegistry("enum_six.reg");
  CanPort* port = new CanPort{};
  ASSERT_EQ(CanPortInit(port, 0), 1);
  EXPECT_EQ(CanFindPortDevice(port, 1), 1);  // the open device serves it already
  NewLog();

  EXPECT_EQ(CanFindPortDevice(port, 9), 0);  // nobody serves port 9
  // A search without a match must leave the port as it was: open on device 0 and still active.
  EXPECT_EQ(port->openState, kCanPortDeviceOpen);
  EXPECT_EQ(port->deviceNumber, 0);
  EXPECT_EQ(port->active, 1);
  EXPECT_EQ(NewLog(), "");

  EXPECT_EQ(CanFindPortDevice(port, 6), 1);  // device 5, not limited to the first four
  EXPECT_EQ(port->deviceNumber, 5);
  EXPECT_EQ(port->cardPort, 6u);
  EXPECT_EQ(port->hostId, 7);
  EXPECT_EQ(port->openState, kCanPortDeviceOpen);
  EXPECT_EQ(port->active, 0);  // not configured yet
  EXPECT_STREQ(port->deviceName, "Port 6");
  EXPECT_EQ(NewLog(), "**** DevName [Port 6]\n**** DevNum = 5 Port = 6 HostID = 7 BaudRate = 0x3\n\n");

  UseRegistry("enum_none.reg");
  // Without the service key the search fails with a log line, unlike the silent miss for port 9.
  EXPECT_EQ(CanFindPortDevice(port, 2), 0);
  EXPECT_EQ(NewLog(), "RegOpenKeyEx(): error\n");
  CanPortDestroy(port);
  delete port;
}

}  // namespace
