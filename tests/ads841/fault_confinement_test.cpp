// Tests of a controller's fault confinement: counters and states through sends of each outcome,
// the error frames of the changes, and the state read back from those frames.
#include "ads841/fault_confinement.h"

#include <gtest/gtest.h>

#include <vector>

#include "ads841/can_error_bits.h"
namespace {

using O = TransmitOutcome;

struct Step {
  O outcome;
  uint32_t times;
  uint32_t tec, state;
  // The error frame of the last of these sends, if the state changed then: classes and the
  // controller byte.
  uint32_t classes;
  uint8_t controller;
};

const uint32_t kNone = 0;

// From a fresh controller, in order.
const Step kSteps[] = {
    {O::NoAcknowledge, 11, 88, ADS841_STATE_ERROR_ACTIVE, kNone, 0},
    {O::NoAcknowledge, 1, 96, ADS841_STATE_ERROR_WARNING, CAN_ERR_CRTL | CAN_ERR_CNT, CAN_ERR_CRTL_TX_WARNING},
    {O::NoAcknowledge, 3, 120, ADS841_STATE_ERROR_WARNING, kNone, 0},
    {O::NoAcknowledge, 1, 128, ADS841_STATE_ERROR_PASSIVE, CAN_ERR_CRTL | CAN_ERR_CNT, CAN_ERR_CRTL_TX_PASSIVE},
    // An error-passive sender's acknowledge errors no longer count.
    {O::NoAcknowledge, 50, 128, ADS841_STATE_ERROR_PASSIVE, kNone, 0},
    {O::Acknowledged, 1, 127, ADS841_STATE_ERROR_WARNING, CAN_ERR_CRTL | CAN_ERR_CNT, CAN_ERR_CRTL_TX_WARNING},
    {O::NoAcknowledge, 1, 135, ADS841_STATE_ERROR_PASSIVE, CAN_ERR_CRTL | CAN_ERR_CNT, CAN_ERR_CRTL_TX_PASSIVE},
    {O::Acknowledged, 39, 96, ADS841_STATE_ERROR_WARNING, kNone, 0},
    {O::Acknowledged, 1, 95, ADS841_STATE_ERROR_ACTIVE, CAN_ERR_CRTL | CAN_ERR_CNT, CAN_ERR_CRTL_ACTIVE},
    {O::Acknowledged, 200, 0, ADS841_STATE_ERROR_ACTIVE, kNone, 0},  // not below 0
    // Bit errors count in error-passive too: 32 from 0 reach bus-off.
    {O::BitError, 16, 128, ADS841_STATE_ERROR_PASSIVE, CAN_ERR_CRTL | CAN_ERR_CNT, CAN_ERR_CRTL_TX_PASSIVE},
    {O::BitError, 16, 256, ADS841_STATE_BUS_OFF, CAN_ERR_BUSOFF | CAN_ERR_CNT, 0},
    // In bus-off nothing changes until a reset.
    {O::Acknowledged, 5, 256, ADS841_STATE_BUS_OFF, kNone, 0},
};

TEST(FaultConfinementTest, CountersAndStatesFollowTheSends) {
  ControllerErrors c{};
  ControllerErrors seen{};  // what a reader of the error frames knows
  uint64_t reports = 0;
  for (size_t i = 0; i < std::size(kSteps); ++i) {
    const Step& s = kSteps[i];
    SCOPED_TRACE(i);
    std::vector<Ads841Frame> frames;
    bool last = false;
    for (uint32_t n = 0; n < s.times; ++n) {
      Ads841Frame f;
      last = FaultConfinementSend(&c, s.outcome, &f);
      if (last) frames.push_back(f);
    }
    EXPECT_EQ(c.tec, s.tec);
    EXPECT_EQ(c.state, s.state);
    EXPECT_EQ(c.rec, 0u);
    EXPECT_EQ(last, s.classes != kNone);
    // Only the crossing of a limit reports; a run of sends crosses at most the one expected
    // (the bit errors to error-passive pass error-warning on the way).
    reports += frames.size();
    EXPECT_EQ(c.errorFrames, reports);
    for (const Ads841Frame& f : frames) FaultConfinementRead(&seen, f);
    if (!last) continue;
    const Ads841Frame& f = frames.back();
    EXPECT_EQ(f.flags, ADS841_FRAME_ERROR);
    EXPECT_EQ(f.id, s.classes);
    EXPECT_EQ(f.len, CAN_ERR_DLC);
    EXPECT_EQ(f.data[1], s.controller);
    EXPECT_EQ(f.data[6], s.tec > 255 ? 255 : s.tec);
    EXPECT_EQ(f.data[7], 0);
    EXPECT_EQ(seen.state, c.state);
  }
}

// A reset leaves bus-off (a restart frame) or error-passive (back to error-active) with the
// counters at 0; a fresh controller's reset reports nothing.
TEST(FaultConfinementTest, ResetStartsTheControllerAfresh) {
  const struct {
    uint32_t bitErrors;
    uint32_t classes;
    uint8_t controller;
  } cases[] = {
      {0, kNone, 0},
      {16, CAN_ERR_CRTL | CAN_ERR_CNT, CAN_ERR_CRTL_ACTIVE},
      {32, CAN_ERR_RESTARTED | CAN_ERR_CNT, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.bitErrors);
    ControllerErrors c{};
    ControllerErrors seen{};
    Ads841Frame f;
    for (uint32_t n = 0; n < k.bitErrors; ++n) {
      if (FaultConfinementSend(&c, O::BitError, &f)) FaultConfinementRead(&seen, f);
    }
    bool reported = FaultConfinementReset(&c, &f);
    EXPECT_EQ(c.state, ADS841_STATE_ERROR_ACTIVE);
    EXPECT_EQ(c.tec, 0u);
    ASSERT_EQ(reported, k.classes != kNone);
    if (!reported) continue;
    EXPECT_EQ(f.id, k.classes);
    EXPECT_EQ(f.data[1], k.controller);
    FaultConfinementRead(&seen, f);
    EXPECT_EQ(seen.state, ADS841_STATE_ERROR_ACTIVE);
    EXPECT_EQ(seen.tec, 0u);
  }
}

}  // namespace
