// card_fixture.h - shared set-up of the card library's tests: a fresh simulated card on the
// test registry, frame images, and the configuration sequence the monitor runs.
#pragma once

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "ads841/ads841.h"
#include "ads841/ads841_test.h"

// Bus timing pairs of 250 and 500 kbit/s.
constexpr uint16_t k250Btr0 = 0x01, k250Btr1 = 0x1C;
constexpr uint16_t k500Btr0 = 0x00, k500Btr1 = 0x1C;

struct Image {
  uint8_t b[ADS841_MSG_SIZE] = {};
};

inline Image MakeImage(uint16_t id, uint8_t dlc, uint64_t data = 0, bool rtr = false) {
  Image m;
  m.b[0] = static_cast<uint8_t>(id >> 3);
  m.b[1] = static_cast<uint8_t>(((id & 7) << 5) | (rtr ? 0x10 : 0) | (dlc & 0x0F));
  for (int i = 0; i < 8; ++i) m.b[2 + i] = static_cast<uint8_t>(data >> (8 * i));
  return m;
}

inline uint16_t ImageId(const Image& m) {
  return static_cast<uint16_t>((m.b[0] << 3) | (m.b[1] >> 5));
}

inline uint64_t ImageData(const Image& m) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | m.b[2 + i];
  return v;
}

class CardTest : public ::testing::Test {
 protected:
  static std::string RegistryFile() {
    return std::string(TORVIK_FIXTURES) + "/registry_ads841.reg";
  }
  void SetUp() override { ads841TestReset(RegistryFile().c_str()); }
  void TearDown() override { ads841TestReset(nullptr); }

  // Opens device; returns the card port number (0 on failure, with a test failure).
  static uint16_t Open(uint16_t device) {
    uint16_t port = 0, host = 0, baud = 0;
    int rc = CANPortOpen(device, &port, &host, &baud);
    EXPECT_EQ(rc, 0) << "device " << device;
    return rc == 0 ? port : 0;
  }

  // The monitor's configuration sequence: init, normal, baud, acceptance, output control,
  // normal.
  static void Configure(uint16_t port, uint16_t btr0 = k250Btr0, uint16_t btr1 = k250Btr1,
                        uint8_t code = 0x00, uint8_t mask = 0xFF) {
    ASSERT_EQ(CANInit(port, btr0, btr1, 0xFF), 0);
    ASSERT_EQ(CANSetNormal(port), 0);
    ASSERT_EQ(CANSetBaud(port, btr0, btr1), 0);
    ASSERT_EQ(CANSetAcp(port, code, mask), 0);
    ASSERT_EQ(CANSetOutCtrl(port, 0xFA), 0);
    ASSERT_EQ(CANSetNormal(port), 0);
  }

  static uint16_t OpenConfigured(uint16_t device, uint16_t btr0 = k250Btr0,
                                 uint16_t btr1 = k250Btr1, uint8_t code = 0x00,
                                 uint8_t mask = 0xFF) {
    uint16_t port = Open(device);
    Configure(port, btr0, btr1, code, mask);
    return port;
  }

  // Every frame waiting on port, oldest first.
  static std::vector<Image> Drain(uint16_t port) {
    std::vector<Image> frames;
    while (true) {
      Image m;
      uint8_t ready = 0;
      if (CANQueryMsg(port, &ready, m.b) != 0 || !ready) return frames;
      frames.push_back(m);
    }
  }

  // Every frame record waiting on port, oldest first.
  static std::vector<Ads841Frame> DrainFrames(uint16_t port) {
    std::vector<Ads841Frame> frames;
    while (true) {
      Ads841Frame f;
      uint8_t ready = 0;
      if (ads841QueryFrame(port, &ready, &f) != 0 || !ready) return frames;
      frames.push_back(f);
    }
  }

  static Ads841PortCounters Counters(uint16_t port) {
    Ads841PortCounters c{};
    EXPECT_EQ(ads841TestPortCounters(port, &c), 0);
    return c;
  }
};
