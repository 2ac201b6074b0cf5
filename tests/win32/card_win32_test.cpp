// The card library's Windows parts across processes: a device held while its holder lives, a
// holder of the bus lock that dies inside it, and SocketCAN devices reported as unavailable.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "ads841/ads841_ext.h"
#include "ads841/card_errors.h"
#include "tests/ads841/card_fixture.h"
#include "tests/win32/win32_child.h"

namespace {

using CardWin32 = CardTest;

// Tries to open device until the result is want or ms pass; the last result.
int OpenUntil(uint16_t device, int want, int ms) {
  int rc = -1;
  for (int waited = 0; waited <= ms; waited += 20) {
    uint16_t port = 0, host = 0, baud = 0;
    rc = CANPortOpen(device, &port, &host, &baud);
    if (rc == 0) CANPortClose(port);
    if (rc == want) return rc;
    Sleep(20);
  }
  return rc;
}

TEST_F(CardWin32, ADeviceIsHeldByAnotherProcessUntilItEnds) {
  HANDLE child = StartChild("open:2");
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(OpenUntil(2, ADS841_ERR_BUSY, 10000), ADS841_ERR_BUSY);
  TerminateProcess(child, 0);  // ends without closing anything
  EXPECT_EQ(ChildExit(child), 0);
  EXPECT_EQ(OpenUntil(2, 0, 5000), 0);
}

TEST_F(CardWin32, AHolderOfTheBusLockThatDiedDoesNotWedgeTheBus) {
  uint16_t rx = OpenConfigured(0);
  uint16_t tx = OpenConfigured(1);
  ASSERT_EQ(ChildExit(StartChild("hold:t")), 0);  // ended with the lock held: abandoned
  Image m = MakeImage(0x123, 2, 0xBEEF);
  EXPECT_EQ(CANSendMsg(tx, m.b, 0), 0);
  std::vector<Image> got = Drain(rx);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(ImageData(got[0]), 0xBEEFu);
}

TEST_F(CardWin32, SocketCanDevicesSayItIsNotAvailable) {
  uint16_t port = 0, host = 0, baud = 0;
  EXPECT_NE(CANPortOpen(4, &port, &host, &baud), 0);
  char text[512];
  ads841OpenFailures(text, sizeof text);
  EXPECT_NE(strstr(text, "Device004: \"Backend\"=\"socketcan\": SocketCAN is not available on this system"), nullptr)
      << text;
}

}  // namespace
