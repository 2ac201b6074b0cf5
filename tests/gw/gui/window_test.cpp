// Toolkit windows under a real X server: start-up, the window tree, showing, closing,
// freeing, the message loop.
#include <gtest/gtest.h>

#include "gw/gw.h"
#include "gw/window_hooks.h"

namespace {

struct Toolkit : ::testing::Test {
  gwApi* api = nullptr;
  void SetUp() override {
    api = gwInit();
    ASSERT_NE(api, nullptr);
  }
  void TearDown() override { gwShutdown(); }
};

TEST_F(Toolkit, InitIsIdempotentAndFillsTheFiveSlots) {
  EXPECT_EQ(gwInit(), api);
  EXPECT_EQ(api->windowCreate, &gwWindowCreate);
  EXPECT_EQ(api->windowShow, &gwWindowShow);
  EXPECT_EQ(api->run, &gwRun);
  EXPECT_EQ(api->windowClose, &gwWindowClose);
  EXPECT_EQ(api->shutdown, &gwShutdown);
  for (void* slot : api->reserved) EXPECT_EQ(slot, nullptr);
}

TEST_F(Toolkit, CreateShowRunUntilClosed) {
  gwWindow* w = api->windowCreate(10, 10, 200, 100, nullptr, nullptr, 0);
  ASSERT_NE(w, nullptr);
  ASSERT_NE(w->hwnd, nullptr);
  ASSERT_NE(w->hglrc, nullptr);
  EXPECT_EQ(api->windowShow(w, "Smoke", GW_STYLE_SHOWN), 1);
  EXPECT_EQ(gwWindowFind(w->hwnd), w);
  platPostMessage(w->hwnd, WM_CLOSE, 0, 0);
  api->run(0);
  EXPECT_EQ(gwWindowValid(w), nullptr);
  EXPECT_EQ(gwFirstWindow(), nullptr);
}

}  // namespace
