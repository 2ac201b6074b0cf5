// Tests of the simulated card's controllers on the bus: error counters and states from sends
// that nobody acknowledges, a listener that joins, injected bit errors up to bus-off and the
// reset that leaves it, the error frames every change queues, and the data bit rate.

#include "ads841/can_error_bits.h"
#include "ads841/card_errors.h"
#include "tests/ads841/card_fixture.h"

namespace {

Ads841ControllerState State(uint16_t port) {
  Ads841ControllerState s{};
  EXPECT_EQ(ads841ControllerState(port, &s), 0);
  return s;
}

// The error frames among the frames waiting on port, as (controller byte, TEC) pairs; bus-off
// and restart frames as their class.
std::vector<std::pair<uint32_t, uint32_t>> ErrorReports(const std::vector<Ads841Frame>& frames) {
  std::vector<std::pair<uint32_t, uint32_t>> reports;
  for (const Ads841Frame& f : frames) {
    if (!(f.flags & ADS841_FRAME_ERROR)) continue;
    EXPECT_TRUE(f.id & CAN_ERR_CNT);
    uint32_t what = (f.id & CAN_ERR_CRTL) ? f.data[1] : (f.id & ~CAN_ERR_CNT);
    reports.emplace_back(what, f.data[6]);
  }
  return reports;
}

using Reports = std::vector<std::pair<uint32_t, uint32_t>>;

// The counter and state after that many more sends.
struct SendStep {
  uint32_t sends;
  uint32_t tec, state;
};

// Sends with nobody listening reach error-passive at 128 and stay there; a listener joining
// brings the counter down by 1 a frame, through error-warning back to error-active. Every
// change is an error frame on the sender's port, which CANQueryMsg passes over and counts.
TEST_F(CardTest, UnacknowledgedSendsStopAtErrorPassiveUntilAListenerJoins) {
  uint16_t tx = OpenConfigured(0);
  Image m = MakeImage(0x100, 1, 0x55);
  const SendStep alone[] = {
      {11, 88, ADS841_STATE_ERROR_ACTIVE},
      {1, 96, ADS841_STATE_ERROR_WARNING},
      {4, 128, ADS841_STATE_ERROR_PASSIVE},
      {100, 128, ADS841_STATE_ERROR_PASSIVE},
  };
  for (const auto& step : alone) {
    for (uint32_t i = 0; i < step.sends; ++i) ASSERT_EQ(CANSendMsg(tx, m.b, 0), ADS841_ERR_NO_ACK);
    Ads841ControllerState s = State(tx);
    EXPECT_EQ(s.tec, step.tec);
    EXPECT_EQ(s.state, step.state);
    EXPECT_EQ(s.rec, 0u);
  }
  EXPECT_EQ(ErrorReports(DrainFrames(tx)),
            (Reports{{CAN_ERR_CRTL_TX_WARNING, 96}, {CAN_ERR_CRTL_TX_PASSIVE, 128}}));
  EXPECT_EQ(State(tx).errorFrames, 2u);

  uint16_t rx = OpenConfigured(1);
  const SendStep heard[] = {
      {1, 127, ADS841_STATE_ERROR_WARNING},
      {31, 96, ADS841_STATE_ERROR_WARNING},
      {1, 95, ADS841_STATE_ERROR_ACTIVE},
      {95, 0, ADS841_STATE_ERROR_ACTIVE},
      {3, 0, ADS841_STATE_ERROR_ACTIVE},
  };
  for (const auto& step : heard) {
    for (uint32_t i = 0; i < step.sends; ++i) ASSERT_EQ(CANSendMsg(tx, m.b, 0), 0);
    EXPECT_EQ(State(tx).tec, step.tec);
    EXPECT_EQ(State(tx).state, step.state);
  }
  EXPECT_TRUE(Drain(tx).empty());  // the image never shows error frames
  Ads841SkippedFrames skipped{};
  ASSERT_EQ(ads841SkippedFrames(tx, &skipped), 0);
  EXPECT_EQ(skipped.error, 2u);
  EXPECT_EQ(Drain(rx).size(), 131u);
  EXPECT_EQ(State(rx).tec, 0u);  // receiving raises nothing
  EXPECT_EQ(State(tx).errorFrames, 4u);
}

// Injected bit errors drive the controller to bus-off: it neither sends, acknowledges nor
// receives; a reset brings it back error-active with a restart frame.
TEST_F(CardTest, InjectedBitErrorsGiveBusOffUntilAReset) {
  uint16_t a = OpenConfigured(0);
  uint16_t b = OpenConfigured(1);
  Image m = MakeImage(0x100, 1, 0x55);
  ASSERT_EQ(ads841TestBitErrors(a, 31), 0);
  EXPECT_EQ(State(a).tec, 248u);
  EXPECT_EQ(State(a).state, ADS841_STATE_ERROR_PASSIVE);
  ASSERT_EQ(ads841TestBitErrors(a, 1), 0);
  Ads841ControllerState s = State(a);
  EXPECT_EQ(s.tec, 256u);
  EXPECT_EQ(s.state, ADS841_STATE_BUS_OFF);
  EXPECT_EQ(ErrorReports(DrainFrames(a)), (Reports{{CAN_ERR_CRTL_TX_WARNING, 96},
                                                   {CAN_ERR_CRTL_TX_PASSIVE, 128},
                                                   {CAN_ERR_BUSOFF, 255}}));
  EXPECT_EQ(CANSendMsg(a, m.b, 0), ADS841_ERR_STATE);
  EXPECT_EQ(CANSendMsg(b, m.b, 0), ADS841_ERR_NO_ACK);  // a no longer acknowledges
  EXPECT_TRUE(DrainFrames(a).empty());
  EXPECT_EQ(ads841TestBitErrors(a, 1), ADS841_ERR_STATE);
  EXPECT_EQ(State(a).state, ADS841_STATE_BUS_OFF);  // a reconfiguration is no reset
  ASSERT_EQ(CANSetAcp(a, 0, 0xFF), 0);
  ASSERT_EQ(CANSetNormal(a), 0);
  EXPECT_EQ(State(a).state, ADS841_STATE_BUS_OFF);

  ASSERT_EQ(CANReset(a), 0);
  s = State(a);
  EXPECT_EQ(s.state, ADS841_STATE_ERROR_ACTIVE);
  EXPECT_EQ(s.tec, 0u);
  Configure(a);
  EXPECT_EQ(ErrorReports(DrainFrames(a)), (Reports{{CAN_ERR_RESTARTED, 0}}));
  EXPECT_EQ(CANSendMsg(a, m.b, 0), 0);
  EXPECT_EQ(CANSendMsg(b, m.b, 0), 0);
  EXPECT_EQ(Drain(a).size(), 1u);
  EXPECT_EQ(ads841TestBitErrors(a, 1), 0);
  EXPECT_EQ(State(a).tec, 8u);
  EXPECT_EQ(ads841TestBitErrors(99, 1), ADS841_ERR_NOT_OPEN);
}

// The data bit rate is the device's "DataBaud"; 0 without one.
TEST_F(CardTest, ControllerStateGivesTheDataBitRate) {
  EXPECT_EQ(State(OpenConfigured(1)).dataBitRate, 2000000u);
  EXPECT_EQ(State(OpenConfigured(0)).dataBitRate, 0u);
  Ads841ControllerState s{};
  EXPECT_EQ(ads841ControllerState(99, &s), ADS841_ERR_NOT_OPEN);
}

}  // namespace
