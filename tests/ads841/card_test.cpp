// Tests of the card interface over the simulated card: opening by device number with the
// registry's values, refusals, the controller's states, injected faults and the test reset.
#include <atomic>
#include <functional>
#include <stdexcept>
#include <thread>

#include "ads841/card_errors.h"
#include "tests/ads841/card_fixture.h"

namespace {

TEST_F(CardTest, OpenReturnsTheRegistryValues) {
  uint16_t port = 0, host = 0, baud = 0;
  ASSERT_EQ(CANPortOpen(0, &port, &host, &baud), 0);
  EXPECT_EQ(port, 1);
  EXPECT_EQ(host, 7);
  EXPECT_EQ(baud, 3);
  // host and baud still hold 7 and 3 from device 0, so the zeros below prove that the open writes
  // both outputs when the entry lacks the values.
  ASSERT_EQ(CANPortOpen(1, &port, &host, &baud), 0);
  EXPECT_EQ(port, 2);
  EXPECT_EQ(host, 0);  // missing values read as 0
  EXPECT_EQ(baud, 0);
}

TEST_F(CardTest, OpenRefusals) {
  struct Case {
    uint16_t device;
    int result;
    const char* why;
  } cases[] = {
      {99, ADS841_ERR_NO_DEVICE, "not registered"},
      {6, ADS841_ERR_NO_DEVICE, "unknown backend"},
      {8, ADS841_ERR_NO_DEVICE, "no Port value"},
      {9, ADS841_ERR_NO_DEVICE, "Port above 16 bits"},
      {10, ADS841_ERR_NO_DEVICE, "bad Generator value"},
      {0, ADS841_ERR_BUSY, "device open already"},
      {7, ADS841_ERR_BUSY, "its card port is open already"},
  };
  // The two busy rows depend on this open: device 0 is then taken, and device 7 names the same
  // card port under another device number.
  Open(0);
  for (const Case& c : cases) {
    uint16_t port = 0xAAAA, host = 0, baud = 0;
    EXPECT_EQ(CANPortOpen(c.device, &port, &host, &baud), c.result) << c.why;
  }
  // Device 1 is registered and free, so the null outputs alone account for the refusal.
  EXPECT_EQ(CANPortOpen(1, nullptr, nullptr, nullptr), ADS841_ERR_ARGUMENT);
}

TEST_F(CardTest, CloseMakesThePortUnusableAndTheDeviceFree) {
  uint16_t port = OpenConfigured(0);
  ASSERT_EQ(CANPortClose(port), 0);
  // Starting from 7 makes it visible that a failing query still clears ready.
  uint8_t ready = 7;
  Image m;
  EXPECT_EQ(CANQueryMsg(port, &ready, m.b), ADS841_ERR_NOT_OPEN);
  EXPECT_EQ(ready, 0);
  EXPECT_EQ(CANSendMsg(port, m.b, 0), ADS841_ERR_NOT_OPEN);
  EXPECT_EQ(CANInit(port, k250Btr0, k250Btr1, 0xFF), ADS841_ERR_NOT_OPEN);
  EXPECT_EQ(CANPortClose(port), ADS841_ERR_NOT_OPEN);
  EXPECT_EQ(Open(0), port);  // open again after close
}

TEST_F(CardTest, ResetTakesTheControllerOutOfOperationAndEmptiesTheQueue) {
  uint16_t rx = OpenConfigured(0);
  uint16_t tx = OpenConfigured(1);
  Image m = MakeImage(0x123, 2, 0xBEEF);
  // This frame is left waiting in rx, so the empty queue after CANReset shows that the reset
  // discarded it.
  ASSERT_EQ(CANSendMsg(tx, m.b, 0), 0);
  ASSERT_EQ(CANReset(rx), 0);
  EXPECT_EQ(Counters(rx).queued, 0u);
  EXPECT_TRUE(Drain(rx).empty());
  EXPECT_EQ(CANSendMsg(tx, m.b, 0), ADS841_ERR_NO_ACK);   // rx no longer acknowledges
  EXPECT_EQ(CANSendMsg(rx, m.b, 0), ADS841_ERR_STATE);    // nor sends
  // CANSetNormal cannot undo a reset on its own; Configure works because it begins with CANInit.
  EXPECT_EQ(CANSetNormal(rx), ADS841_ERR_STATE);          // until initialised again
  Configure(rx);
  EXPECT_EQ(CANSendMsg(tx, m.b, 0), 0);
  // One frame, not three: the reset dropped the first, and the unacknowledged send was not kept
  // for later delivery.
  EXPECT_EQ(Drain(rx).size(), 1u);
}

TEST_F(CardTest, RegisterChangesHoldTheControllerUntilSetNormal) {
  uint16_t rx = OpenConfigured(0);
  uint16_t tx = OpenConfigured(1);
  Image m = MakeImage(0x7FF, 0);
  struct Change {
    const char* name;
    int (*apply)(uint16_t port);
  } changes[] = {
      {"CANSetBaud", [](uint16_t p) { return CANSetBaud(p, k250Btr0, k250Btr1); }},
      {"CANSetAcp", [](uint16_t p) { return CANSetAcp(p, 0, 0xFF); }},
      {"CANSetOutCtrl", [](uint16_t p) { return CANSetOutCtrl(p, 0xFA); }},
      {"CANInit", [](uint16_t p) { return CANInit(p, k250Btr0, k250Btr1, 0x0F); }},
  };
  // Each row needs the CANSetNormal of the row before it, which puts rx back in operation;
  // otherwise a missing acknowledge would say nothing about the call under test.
  for (const Change& c : changes) {
    ASSERT_EQ(c.apply(rx), 0) << c.name;
    EXPECT_EQ(CANSendMsg(tx, m.b, 0), ADS841_ERR_NO_ACK) << c.name;
    ASSERT_EQ(CANSetNormal(rx), 0) << c.name;
    EXPECT_EQ(CANSendMsg(tx, m.b, 0), 0) << c.name;
  }
  // One accepted send per row gives 4; the refused sends leave nothing in the queue.
  EXPECT_EQ(Drain(rx).size(), 4u);
}

TEST_F(CardTest, InjectedFaultsHitTheNamedCallOnce) {
  uint16_t rx = OpenConfigured(0);
  uint16_t tx = OpenConfigured(1);
  Image m = MakeImage(0x100, 1);
  uint8_t ready = 0;
  uint16_t p = 0, h = 0, b = 0;
  // Row order matters. The first row leaves device 2 open as card port 3, which the following rows
  // use, and CANReset comes before CANInit and CANSetNormal because a reset port refuses to go to
  // normal until it is initialised.
  struct Call {
    const char* name;
    std::function<int()> run;
  } calls[] = {
      {"CANPortOpen", [&] { return CANPortOpen(2, &p, &h, &b); }},
      {"CANPortClose", [&] { return CANPortClose(3); }},
      {"CANReset", [&] { return CANReset(3); }},
      {"CANInit", [&] { return CANInit(3, k250Btr0, k250Btr1, 0xFF); }},
      {"CANSetBaud", [&] { return CANSetBaud(3, k250Btr0, k250Btr1); }},
      {"CANSetAcp", [&] { return CANSetAcp(3, 0, 0xFF); }},
      {"CANSetOutCtrl", [&] { return CANSetOutCtrl(3, 0xFA); }},
      {"CANSetNormal", [&] { return CANSetNormal(3); }},
      {"CANSendMsg", [&] { return CANSendMsg(tx, m.b, 0); }},
      {"CANQueryMsg", [&] { return CANQueryMsg(rx, &ready, m.b); }},
  };
  // Each call runs three times: it returns the injected error, throws, then succeeds. The final 0
  // also shows that a faulted call changed nothing: had the injected CANPortClose really closed
  // port 3, the third run would return ADS841_ERR_NOT_OPEN.
  for (const Call& c : calls) {
    ASSERT_EQ(ads841TestFault(c.name, ADS841_FAULT_FAIL, 1), 0) << c.name;
    EXPECT_EQ(c.run(), ADS841_ERR_INJECTED) << c.name;
    ASSERT_EQ(ads841TestFault(c.name, ADS841_FAULT_THROW, 1), 0) << c.name;
    EXPECT_THROW(c.run(), std::runtime_error) << c.name;
    EXPECT_EQ(c.run(), 0) << c.name << ": the fault must be spent";
    if (std::string(c.name) == "CANPortClose") Open(2);  // the next rows use port 3 again
  }
  // A count arms several calls; 0 disarms.
  ASSERT_EQ(ads841TestFault("CANSendMsg", ADS841_FAULT_FAIL, 2), 0);
  // This uses one of the two armed failures; setting the count to 0 cancels the other, so the next
  // send succeeds.
  EXPECT_NE(CANSendMsg(tx, m.b, 0), 0);
  ASSERT_EQ(ads841TestFault("CANSendMsg", ADS841_FAULT_FAIL, 0), 0);
  EXPECT_EQ(CANSendMsg(tx, m.b, 0), 0);
  // An unknown call name and an unknown fault kind are both refused.
  EXPECT_NE(ads841TestFault("CANFly", ADS841_FAULT_FAIL, 1), 0);
  EXPECT_NE(ads841TestFault("CANSendMsg", 7, 1), 0);
}

TEST_F(CardTest, TestResetClosesEverythingAndForgetsFaults) {
  uint16_t port = OpenConfigured(0);
  // Five failures are armed, so the single Open after the reset would hit one if the reset kept
  // them.
  ASSERT_EQ(ads841TestFault("CANPortOpen", ADS841_FAULT_FAIL, 5), 0);
  ads841TestReset(RegistryFile().c_str());
  uint8_t ready = 0;
  Image m;
  EXPECT_EQ(CANQueryMsg(port, &ready, m.b), ADS841_ERR_NOT_OPEN);
  EXPECT_EQ(Open(0), port);
  // Another registry: device 0 is gone.
  ads841TestReset((std::string(TORVIK_FIXTURES) + "/registry_none.reg").c_str());
  uint16_t p = 0, h = 0, b = 0;
  EXPECT_EQ(CANPortOpen(0, &p, &h, &b), ADS841_ERR_NO_DEVICE);
}

// Closing a port while other threads poll and send on it: the calls fail cleanly from then on.
TEST_F(CardTest, CloseWhileOtherThreadsUseThePort) {
  // Every round opens both devices again, so it also checks that the previous round's closes freed
  // them.
  for (int round = 0; round < 20; ++round) {
    uint16_t rx = OpenConfigured(0);
    uint16_t tx = OpenConfigured(1);
    std::atomic<bool> rxClosed{false}, txClosed{false};
    std::atomic<int> lateResults{0};
    std::thread poller([&] {
      Image m;
      uint8_t ready = 0;
      for (;;) {
        // The flag is read before the call, and it is set only after CANPortClose has returned. A
        // call made after reading true therefore started after the close and must fail. Read
        // afterwards, the flag could mark a call that overlapped the close and rightly succeeded.
        bool closed = rxClosed.load();
        int rc = CANQueryMsg(rx, &ready, m.b);
        if (closed) {
          if (rc == 0) ++lateResults;
          return;
        }
      }
    });
    std::thread sender([&] {
      Image m = MakeImage(0x55, 8, 1);
      for (;;) {
        bool closed = txClosed.load();
        int rc = CANSendMsg(tx, m.b, 1);
        if (closed) {
          if (rc == 0) ++lateResults;
          return;
        }
      }
    });
    std::this_thread::sleep_for(std::chrono::microseconds(300));
    // EXPECT rather than ASSERT while the threads run: an early return would destroy joinable
    // std::thread objects, which terminates the program.
    EXPECT_EQ(CANReset(rx), 0);
    EXPECT_EQ(CANPortClose(rx), 0);
    rxClosed = true;
    EXPECT_EQ(CANPortClose(tx), 0);
    txClosed = true;
    // Both joins must come before the round ends, since the threads use its local variables by
    // reference.
    poller.join();
    sender.join();
    EXPECT_EQ(lateResults.load(), 0);
  }
}

}  // namespace
