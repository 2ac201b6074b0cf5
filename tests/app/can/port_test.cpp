// Port object: opening, the configuration sequence and its log, single-setting changes, baud
// steps.
#include <string>

#include "app/can/device_enum.h"
#include "app/can/port.h"
#include "app/can/receive.h"
#include "tests/app/can/can_test_support.h"

namespace {

// Takes one port object through opening, configuring, setting changes and closing on the simulated
// card, checking return values, port fields and the exact log. The fixture gives each test a
// zeroed, unopened port and the six-device registry, so a test opens the port itself, usually with
// CanPortInit, before changing anything. Faults are armed for a single call, which lets the same
// operation succeed when repeated. Settings in current follow what the card accepted, while the
// baud row in working can run ahead of it.
class PortTest : public CanTest {
 protected:
  void SetUp() override {
    CanTest::SetUp();
    UseRegistry("enum_six.reg");
    port = new CanPort{};
  }
  void TearDown() override {
    // The port is closed down and freed before the base fixture is taken down, the reverse of
    // SetUp. This also runs for ports that never opened.
    CanPortDestroy(port);
    delete port;
    CanTest::TearDown();
  }
  CanPort* port = nullptr;
};

TEST_F(PortTest, InitOpensAndConfiguresWithDefaults) {
  EXPECT_EQ(CanPortInit(port, 1), 1);
  EXPECT_EQ(Log(), "**** DevName [Port 2]\n*** DevNum = 1 Port = 2 HostID = 7 BaudRate = 0x3\n\n" + kConfigureOk);
  EXPECT_EQ(port->active, 1);
  EXPECT_EQ(port->openState, kCanPortDeviceOpen);
  EXPECT_EQ(port->cardPort, 2u);
  EXPECT_STREQ(port->deviceName, "Port 2");
  ExpectDefaults(port->current);
  // ASSERT, because the next line dereferences the entry; CanBaudEntry gives null for a row
  // outside the table.
  ASSERT_NE(CanBaudEntry(port), nullptr);
  EXPECT_EQ(CanBaudEntry(port)->rateKbit, 250u);
}

TEST_F(PortTest, FailedOpenKeepsDefaultsAndRefusesChanges) {
  struct OpenCase {
    int mode;  // fault on CANPortOpen, 0: the device does not exist
    const char* log;
  };
  // An unknown device logs the failed name query and then the failed open, without a DevName line.
  // With a fault the name is found first, so DevName precedes the error.
  const OpenCase cases[] = {
      {0, "QueryConfigDeviceData(): error\nError open device: CANPortOpen()\n"},
      {ADS841_FAULT_FAIL, "**** DevName [Port 1]\nError open device: CANPortOpen()\n"},
      {ADS841_FAULT_THROW, "**** DevName [Port 1]\nError open device: CANPortOpen(): exception...\n"},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.log);
    NewLog();
    if (c.mode) ads841TestFault("CANPortOpen", c.mode, 1);
    // Mode 0 arms no fault and asks for device 42, which the registry does not have; the other
    // cases fail on the existing device 0.
    EXPECT_EQ(CanPortInit(port, c.mode ? 0 : 42), 0);
    EXPECT_EQ(NewLog(), c.log);
    EXPECT_EQ(port->active, 0);
    EXPECT_EQ(port->openState, kCanPortNoDevice);
    ExpectDefaults(port->current);
    EXPECT_EQ(CanPortSetAcpCode(port, 5), 0);
    EXPECT_EQ(CanPortSetAcpMask(port, 5), 0);
    EXPECT_EQ(CanPortSetIntMask(port, 5), 0);
    EXPECT_EQ(CanPortStepBaud(port, 1), 0);
    EXPECT_EQ(CanPortSetNormal(port), 0);
    EXPECT_EQ(NewLog(), "");  // no library call was made
    // The defaults are filled in even though the open failed, and the refused value 5 must not
    // have reached them.
    ExpectDefaults(port->current);
  }
}

// Each step of the configuration runs whatever the step before it gave.
TEST_F(PortTest, ConfigureRunsEveryStep) {
  struct StepCase {
    const char* function;
    int mode;
    const char* okLine;
    const char* failLine;
  };
  const StepCase cases[] = {
      {"CANInit", ADS841_FAULT_FAIL, "*** CANInit() OK!", "CANInit(): return error"},
      {"CANInit", ADS841_FAULT_THROW, "*** CANInit() OK!", "CANInit(): exception..."},
      {"CANSetNormal", ADS841_FAULT_FAIL, "*** CANSetNormal() OK!", "CANSetNormal(): return error"},
      {"CANSetNormal", ADS841_FAULT_THROW, "*** CANSetNormal() OK!", "CANSetNormal(): exception..."},
      {"CANSetBaud", ADS841_FAULT_FAIL, "*** CANSetBaudRate() OK!", "$CANSetBaud(): error!"},
      {"CANSetBaud", ADS841_FAULT_THROW, "*** CANSetBaudRate() OK!", "$CANSetBaud(): exception..."},
      {"CANSetAcp", ADS841_FAULT_FAIL, "*** CANSetAcp() OK", "*** CANSetAcp(): error!"},
      {"CANSetAcp", ADS841_FAULT_THROW, "*** CANSetAcp() OK", "*** CANSetAcp(): exception..."},
      {"CANSetOutCtrl", ADS841_FAULT_FAIL, "*** CANSetOutCtrl() OK", "*** CANSetOutCtrl(): error!"},
      {"CANSetOutCtrl", ADS841_FAULT_THROW, "*** CANSetOutCtrl() OK", "*** CANSetOutCtrl(): exception..."},
  };
  ASSERT_EQ(CanPortInit(port, 0), 1);
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.failLine);
    NewLog();
    ASSERT_EQ(ads841TestFault(c.function, c.mode, 1), 0);
    // The result is 1 although one step failed; the failure shows only in the log.
    EXPECT_EQ(CanPortConfigure(port), 1);
    std::string expected = kConfigureOk;
    // The expected log is the all-good text with one line swapped. okLine must occur in
    // kConfigureOk word for word: otherwise find gives npos and replace throws std::out_of_range.
    expected.replace(expected.find(c.okLine), strlen(c.okLine), c.failLine);
    EXPECT_EQ(NewLog(), expected);
    EXPECT_EQ(port->active, 1);
  }
}

TEST_F(PortTest, CloseResetsAndCloses) {
  ASSERT_EQ(CanPortInit(port, 0), 1);
  CanPortCloseDevice(port);
  EXPECT_EQ(port->active, 0);
  EXPECT_EQ(port->openState, kCanPortNoDevice);
  Ads841PortCounters counters;
  // Device 0 sits on card port 1. The counters cannot be read once that port is closed, hence the
  // nonzero result.
  EXPECT_NE(ads841TestPortCounters(1, &counters), 0);  // the card port is closed
  ASSERT_EQ(CanPortOpenDevice(port, 0), 1);
  ads841TestFault("CANReset", ADS841_FAULT_THROW, 1);
  NewLog();
  CanPortCloseDevice(port);
  // An exception from the reset is logged, and the close still runs to its end.
  EXPECT_EQ(NewLog(), "lib: exception...\n");
  EXPECT_EQ(port->openState, kCanPortNoDevice);
}

TEST_F(PortTest, BaudStepsStopAtBothEnds) {
  ASSERT_EQ(CanPortInit(port, 0), 1);
  // The default is row 9, so four steps up reach row 13, the last one.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(CanPortStepBaud(port, 1), 1);
  EXPECT_EQ(port->current.baudIndex, 13u);
  EXPECT_EQ(CanBaudEntry(port)->rateKbit, 1000u);
  NewLog();
  // At the end the step is refused before any library call, as the empty log shows, and neither
  // row moves.
  EXPECT_EQ(CanPortStepBaud(port, 1), 0);
  EXPECT_EQ(NewLog(), "");
  EXPECT_EQ(port->working.baudIndex, 13u);
  EXPECT_EQ(port->current.baudIndex, 13u);
  for (int i = 0; i < 13; ++i) EXPECT_EQ(CanPortStepBaud(port, 0), 1);
  EXPECT_EQ(port->current.baudIndex, 0u);
  EXPECT_EQ(port->current.busTiming0, 0x1F);
  EXPECT_EQ(port->current.busTiming1, 0x7F);
  NewLog();
  EXPECT_EQ(CanPortStepBaud(port, 0), 0);
  EXPECT_EQ(NewLog(), "");
  EXPECT_EQ(port->working.baudIndex, 0u);
}

// The working row moves on even when the card refuses it; the next step starts from there.
TEST_F(PortTest, FailedBaudStepMovesOnlyTheWorkingRow) {
  ASSERT_EQ(CanPortInit(port, 0), 1);
  ASSERT_EQ(ads841TestFault("CANSetBaud", ADS841_FAULT_FAIL, 1), 0);
  NewLog();
  EXPECT_EQ(CanPortStepBaud(port, 1), 0);
  // CANSetNormal still runs after the refused baud rate.
  EXPECT_EQ(NewLog(), "$CANSetBaud(): error!\n*** CANSetNormal() OK!\n");
  EXPECT_EQ(port->current.baudIndex, 9u);
  EXPECT_EQ(port->working.baudIndex, 10u);
  // Starts from working row 10, not current row 9, so the accepted step lands on 11 and row 10
  // never becomes current.
  EXPECT_EQ(CanPortStepBaud(port, 1), 1);
  EXPECT_EQ(port->current.baudIndex, 11u);
  EXPECT_EQ(port->current.busTiming0, 0x00);
  EXPECT_EQ(port->current.busTiming1, 0x18);
  EXPECT_EQ(CanBaudEntry(port)->rateKbit, 666u);
}

TEST_F(PortTest, AcceptanceChanges) {
  ASSERT_EQ(CanPortInit(port, 0), 1);
  ASSERT_EQ(ads841TestFault("CANSetAcp", ADS841_FAULT_FAIL, 1), 0);
  NewLog();
  EXPECT_EQ(CanPortSetAcpCode(port, 0x1AB), 0);
  EXPECT_EQ(NewLog(), "*** CANSetAcp(): error!\n*** CANSetNormal() OK!\n");
  EXPECT_EQ(port->current.acceptanceCode, 0x00u);
  EXPECT_EQ(CanPortSetAcpCode(port, 0x1AB), 1);
  EXPECT_EQ(NewLog(), "*** CANSetAcp() OK\n*** CANSetNormal() OK!\n");
  EXPECT_EQ(CanPortSetAcpMask(port, 0x30F), 1);
  // Only the low byte is kept: 0x1AB becomes 0xAB and 0x30F becomes 0x0F. Changing the mask leaves
  // the code set before it alone.
  EXPECT_EQ(port->current.acceptanceCode, 0xABu);
  EXPECT_EQ(port->current.acceptanceMask, 0x0Fu);
}

TEST_F(PortTest, InterruptMaskReconfigures) {
  ASSERT_EQ(CanPortInit(port, 0), 1);
  // A code other than the default 0x00, so the last check can tell current settings from defaults.
  ASSERT_EQ(CanPortSetAcpCode(port, 0x12), 1);
  NewLog();
  EXPECT_EQ(CanPortSetIntMask(port, 0x35), 1);
  // Unlike the acceptance setters, this one runs the whole configuration sequence again.
  EXPECT_EQ(NewLog(), kConfigureOk);
  // Bits 4 and 5 of 0x35 are dropped, leaving 0x05.
  EXPECT_EQ(port->current.interruptMask, 0x05);
  EXPECT_EQ(port->current.acceptanceCode, 0x12u);  // rebuilt from the current settings
}

TEST(BaudTable, Rows) {
  CanPortSettings s{};
  // Rows run from 0 to 13, so 14 is the first index refused, and the settings stay untouched.
  EXPECT_EQ(CanBaudFromIndex(&s, 14), 0);
  EXPECT_EQ(s.baudIndex, 0u);
  ASSERT_EQ(CanBaudFromIndex(&s, 5), 1);
  EXPECT_EQ(s.baudIndex, 5u);
  EXPECT_EQ(s.busTiming0, 0x0F);
  EXPECT_EQ(s.busTiming1, 0x16);
  CanPort port{};
  port.current.baudIndex = 14;
  // An index outside the table gives null instead of a read past its end, so callers have to
  // check.
  EXPECT_EQ(CanBaudEntry(&port), nullptr);
}

}  // namespace
