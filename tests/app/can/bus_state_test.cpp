// Bus state: error frames into words and state changes, and the receive path following a
// simulated controller through error-passive to bus-off.
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <map>
#include <string>

#include "ads841/ads841.h"
#include "ads841/can_error_bits.h"
#include "ads841/card_errors.h"
#include "ads841/msg_image.h"
#include "app/can/bus_state.h"
#include "app/can/id_stats.h"
#include "app/can/port.h"
#include "app/can/receive.h"
#include "tests/app/can/can_test_support.h"

namespace {

using Counts = std::map<std::string, uint64_t>;

Ads841Frame ErrorFrame(uint32_t classes, uint8_t controller = 0, uint8_t protocol = 0, uint64_t timeUs = 0) {
  Ads841Frame f{};
  f.flags = ADS841_FRAME_ERROR;
  f.id = classes;
  f.len = CAN_ERR_DLC;
  f.data[1] = controller;
  f.data[2] = protocol;
  f.timeUs = timeUs;
  return f;
}

Counts Words(const BusState& bus) {
  Counts c;
  for (int i = 0; i < kBusErrorWords; ++i)
    if (bus.byWord[i]) c[kBusErrorWordTable[i].words] = bus.byWord[i];
  return c;
}

// One error frame each: the words it counts under and the state it leaves (from error-active).
TEST(BusState, ErrorFramesInWords) {
  const struct {
    Ads841Frame frame;
    Counts words;
    uint32_t state;
  } cases[] = {
      {ErrorFrame(CAN_ERR_ACK), {{"no acknowledge", 1}}, ADS841_STATE_ERROR_ACTIVE},
      {ErrorFrame(CAN_ERR_BUSOFF | CAN_ERR_CNT), {{"bus off", 1}}, ADS841_STATE_BUS_OFF},
      {ErrorFrame(CAN_ERR_CRTL | CAN_ERR_CNT, CAN_ERR_CRTL_TX_PASSIVE), {{"controller: tx error-passive", 1}},
       ADS841_STATE_ERROR_PASSIVE},
      {ErrorFrame(CAN_ERR_CRTL, CAN_ERR_CRTL_RX_WARNING), {{"controller: rx error-warning", 1}},
       ADS841_STATE_ERROR_WARNING},
      // Both directions at once: the worse state wins.
      {ErrorFrame(CAN_ERR_CRTL, CAN_ERR_CRTL_RX_WARNING | CAN_ERR_CRTL_TX_PASSIVE),
       {{"controller: rx error-warning", 1}, {"controller: tx error-passive", 1}}, ADS841_STATE_ERROR_PASSIVE},
      {ErrorFrame(CAN_ERR_CRTL, CAN_ERR_CRTL_RX_OVERFLOW), {{"controller: rx overflow", 1}}, ADS841_STATE_ERROR_ACTIVE},
      {ErrorFrame(CAN_ERR_CRTL), {{"controller", 1}}, ADS841_STATE_ERROR_ACTIVE},
      {ErrorFrame(CAN_ERR_PROT | CAN_ERR_BUSERROR, 0, CAN_ERR_PROT_STUFF | CAN_ERR_PROT_TX),
       {{"protocol: stuff error", 1}, {"bus error", 1}}, ADS841_STATE_ERROR_ACTIVE},
      {ErrorFrame(CAN_ERR_PROT, 0, CAN_ERR_PROT_FORM | CAN_ERR_PROT_BIT),
       {{"protocol: form error", 1}, {"protocol: bit error", 1}}, ADS841_STATE_ERROR_ACTIVE},
      {ErrorFrame(CAN_ERR_PROT, 0, CAN_ERR_PROT_TX), {{"protocol", 1}}, ADS841_STATE_ERROR_ACTIVE},
      {ErrorFrame(CAN_ERR_LOSTARB | CAN_ERR_TRX | CAN_ERR_TX_TIMEOUT),
       {{"lost arbitration", 1}, {"transceiver", 1}, {"tx timeout", 1}}, ADS841_STATE_ERROR_ACTIVE},
      {ErrorFrame(CAN_ERR_RESTARTED), {{"restarted", 1}}, ADS841_STATE_ERROR_ACTIVE},
      // Counters alone: an error frame, but no class to count it under.
      {ErrorFrame(CAN_ERR_CNT), {}, ADS841_STATE_ERROR_ACTIVE},
  };
  for (const auto& c : cases) {
    BusState bus{};
    BusStateErrorFrame(&bus, c.frame);
    EXPECT_EQ(bus.errorFrames, 1u) << std::hex << c.frame.id;
    EXPECT_EQ(Words(bus), c.words) << std::hex << c.frame.id;
    EXPECT_EQ(bus.state, c.state) << std::hex << c.frame.id;
  }
  BusState bus{};
  Ads841Frame data{};
  data.id = CAN_ERR_BUSOFF;  // a data frame whose identifier looks like a class
  BusStateErrorFrame(&bus, data);
  EXPECT_EQ(bus.errorFrames, 0u);
  EXPECT_EQ(bus.state, ADS841_STATE_ERROR_ACTIVE);
}

// A run of reports: only those that change the state are changes, the last four are kept
// (latest first) with their frames' times, and a new run keeps the state but not the history.
TEST(BusState, StateChangesKeepTheLastFour) {
  const struct {
    Ads841Frame frame;
  } run[] = {
      {ErrorFrame(CAN_ERR_CRTL, CAN_ERR_CRTL_TX_WARNING, 0, 1)},
      {ErrorFrame(CAN_ERR_ACK, 0, 0, 2)},  // no state: not a change
      {ErrorFrame(CAN_ERR_CRTL, CAN_ERR_CRTL_TX_PASSIVE, 0, 3)},
      {ErrorFrame(CAN_ERR_CRTL, CAN_ERR_CRTL_TX_PASSIVE, 0, 4)},  // the same state again
      {ErrorFrame(CAN_ERR_BUSOFF, 0, 0, 5)},
      {ErrorFrame(CAN_ERR_RESTARTED, 0, 0, 6)},
      {ErrorFrame(CAN_ERR_CRTL | CAN_ERR_CNT, CAN_ERR_CRTL_RX_WARNING, 0, 7)},
  };
  BusState bus{};
  for (const auto& r : run) BusStateErrorFrame(&bus, r.frame);
  const BusStateChange want[] = {{ADS841_STATE_ERROR_WARNING, 7},
                                 {ADS841_STATE_ERROR_ACTIVE, 6},
                                 {ADS841_STATE_BUS_OFF, 5},
                                 {ADS841_STATE_ERROR_PASSIVE, 3}};
  for (int i = 0; i < kBusChangesKept; ++i) {
    BusStateChange got{};
    ASSERT_TRUE(BusStateChangeAt(bus, i, &got)) << i;
    EXPECT_EQ(got.state, want[i].state) << i;
    EXPECT_EQ(got.timeUs, want[i].timeUs) << i;
  }
  BusStateChange none{};
  EXPECT_FALSE(BusStateChangeAt(bus, kBusChangesKept, &none));
  EXPECT_EQ(bus.errorFrames, 7u);

  BusStateRestart(&bus);
  EXPECT_EQ(bus.errorFrames, 0u);
  EXPECT_FALSE(BusStateChangeAt(bus, 0, &none));
  EXPECT_EQ(bus.state, ADS841_STATE_ERROR_WARNING);
  BusStateErrorFrame(&bus, ErrorFrame(CAN_ERR_CRTL, CAN_ERR_CRTL_TX_WARNING, 0, 8));
  EXPECT_FALSE(BusStateChangeAt(bus, 0, &none));  // still error-warning
  EXPECT_STREQ(BusStateName(ADS841_STATE_BUS_OFF), "bus-off");
  EXPECT_STREQ(BusStateName(7), "unknown");
}

// The window's line: live figures before the record's, the words in the table's order, the
// changes latest first in local time; a short buffer cuts the text, never overruns.
TEST(BusState, TextOfTheBusLine) {
  setenv("TZ", "UTC", 1);
  tzset();
  const uint64_t at = 1'700'000'000'000'000 + 345'000;  // 22:13:20.345 UTC
  BusState bus{};
  char text[256];
  BusStateText(bus, nullptr, text, sizeof(text));
  EXPECT_STREQ(text, "bus error-active");
  BusStateErrorFrame(&bus, ErrorFrame(CAN_ERR_ACK));
  BusStateErrorFrame(&bus, ErrorFrame(CAN_ERR_ACK));
  Ads841Frame passive = ErrorFrame(CAN_ERR_CRTL | CAN_ERR_CNT, CAN_ERR_CRTL_TX_PASSIVE, 0, at);
  passive.data[6] = 128;
  BusStateErrorFrame(&bus, passive);
  BusStateErrorFrame(&bus, ErrorFrame(CAN_ERR_BUSOFF, 0, 0, at + 2'001'000));
  BusStateText(bus, nullptr, text, sizeof(text));
  EXPECT_STREQ(text,
               "bus bus-off tec 128 rec 0  error frames 4: bus off 1, controller: tx error-passive 1, no acknowledge 2"
               "  bus-off at 22:13:22.346, error-passive at 22:13:20.345");
  const Ads841ControllerState live{ADS841_STATE_ERROR_ACTIVE, 0, 3, 0, 4};
  char shortText[24];
  BusStateText(bus, &live, shortText, sizeof(shortText));
  EXPECT_STREQ(shortText, "bus error-active tec 0 ");
  unsetenv("TZ");
  tzset();
}

// The monitor's port sends with nobody listening (error-warning, error-passive), then its
// transceiver fails (bus-off): the receive path counts the reports and keeps the changes.
class BusStateBusTest : public ReceivingPortTest {
 protected:
  BusState Bus() { return CanBusStateCopy(port->receive.stats.get()); }
};

TEST_F(BusStateBusTest, FollowsTheControllerToBusOff) {
  const uint16_t card = (uint16_t)port->cardPort;
  uint8_t image[ADS841_MSG_SIZE];
  MsgImagePack(MsgFields{0x100, false, 1, {0x55}}, image);
  for (int i = 0; i < 20; ++i) ASSERT_EQ(CANSendMsg(card, image, 0), ADS841_ERR_NO_ACK) << i;
  ASSERT_TRUE(WaitFor([&] { return Bus().errorFrames == 2; }));
  EXPECT_EQ(Bus().state, ADS841_STATE_ERROR_PASSIVE);
  EXPECT_EQ(Bus().tec, 128u);

  ASSERT_EQ(ads841TestBitErrors(card, 32), 0);
  ASSERT_TRUE(WaitFor([&] { return Bus().errorFrames == 3; }));
  const BusState bus = Bus();
  EXPECT_EQ(Words(bus), (Counts{{"controller: tx error-warning", 1}, {"controller: tx error-passive", 1}, {"bus off", 1}}));
  const uint32_t want[] = {ADS841_STATE_BUS_OFF, ADS841_STATE_ERROR_PASSIVE, ADS841_STATE_ERROR_WARNING};
  for (int i = 0; i < 3; ++i) {
    BusStateChange c{};
    ASSERT_TRUE(BusStateChangeAt(bus, i, &c)) << i;
    EXPECT_EQ(c.state, want[i]) << i;
    EXPECT_GT(c.timeUs, 0u) << i;
  }
  // The identifier statistics leave the error frames out.
  IdStatsTable* t = new IdStatsTable;
  CanIdStatsCopy(port->receive.stats.get(), t);
  EXPECT_EQ(t->frames, 0u);
  delete t;
}

}  // namespace
