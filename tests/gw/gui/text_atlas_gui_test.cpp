// The glyph atlas draws the same pixels as the fonts' display lists: both paths render the
// same runs (every code, fractional origins, ellipsis, engraved look) in each axis direction,
// and the framebuffers are compared byte for byte.
#include <gtest/gtest.h>
#include <GL/gl.h>

#include <string>
#include <vector>

#include "gw/font.h"
#include "gw/gw.h"
#include "gw/text_draw.h"

// Draws one scene twice, once through the display lists and once on the path the automatic setting
// picks, and counts the bytes in which the two readbacks differ. SetUp opens a window and builds
// both fonts while its context is current; Render then sets path, projection and background
// itself, so a call does not depend on the one before it. The path setting is not tied to a
// window, which is why TearDown puts it back to automatic.
void PinGlDriver();  // tests/gw/gui/text_draw_gui_test.cpp

namespace {

constexpr int kW = 300, kH = 200;

struct TextAtlas : ::testing::Test {
  gwApi* api = nullptr;
  gwWindow* window = nullptr;
  gwFont* fonts[2] = {};

  void SetUp() override {
    api = gwInit();
    ASSERT_NE(api, nullptr);
    window = api->windowCreate(0, 0, kW, kH, nullptr, nullptr, 0);
    ASSERT_NE(window, nullptr);
    ASSERT_NE(gwGLMakeCurrent(window), 0);
    PinGlDriver();
    fonts[0] = gwFontCreateFromSource(window, nullptr, kFontSourceSmall);
    fonts[1] = gwFontCreateFromSource(window, nullptr, &gwGlyphFontLarge);
  }
  void TearDown() override {
    gwTextSetPath(kTextPathAuto);
    gwFontRelease(fonts[0]);
    gwFontRelease(fonts[1]);
    gwShutdown();
  }

  std::vector<uint8_t> Render(int path, int axes) {
    gwTextSetPath(path);
    glViewport(0, 0, kW, kH);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // A reversed axis is made by swapping its two bounds: with both bits set, x runs from 300 to 0
    // and y from 200 to 0.
    glOrtho((axes & kTextAxisXLeft) ? kW : 0, (axes & kTextAxisXLeft) ? 0 : kW, (axes & kTextAxisYDown) ? kH : 0,
            (axes & kTextAxisYDown) ? 0 : kH, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    std::string all;
    for (int c = 1; c < 256; c++) all += static_cast<char>(c);
    for (int f = 0; f < 2; f++) {
      for (int line = 0; line < 6; line++) {
        const std::string part = all.substr(line * 42, 42);
        // Fractional box positions and text offsets, a run that starts left of the viewport,
        // and the ellipsis.
        const gwTextBox box{line * 0.37f - (line == 5 ? 20.f : 0.f), f * 100.f + line * 15.3f, 280, 14,
                            0.5f * line, 2.25f};
        glColor3ub(static_cast<GLubyte>(40 * line), 255, 90);
        if (line % 2) {
          gwTextDrawEngraved(fonts[f], part.data(), static_cast<int>(part.size()), line == 3, box, axes, 0x4080FF,
                             0x20FF10);
        } else {
          gwTextDraw(fonts[f], part.data(), static_cast<int>(part.size()), line == 4, box, axes);
        }
      }
    }
    glFinish();
    std::vector<uint8_t> px(kW * kH * 3);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kW, kH, GL_RGB, GL_UNSIGNED_BYTE, px.data());
    return px;
  }
};

TEST_F(TextAtlas, SamePixelsAsDisplayLists) {
  ASSERT_NE(fonts[0]->atlas, nullptr);
  ASSERT_NE(fonts[1]->atlas, nullptr);
  for (int axes = 0; axes < 4; axes++) {
    const std::vector<uint8_t> lists = Render(kTextPathLists, axes);
    const std::vector<uint8_t> atlas = Render(kTextPathAuto, axes);
    size_t ink = 0, differing = 0;
    for (size_t i = 0; i < lists.size(); i++) {
      ink += lists[i] != 0;
      differing += lists[i] != atlas[i];
    }
    // Two blank images would also agree, so the scene must first prove that it drew something.
    EXPECT_GT(ink, 1000u) << "axes " << axes;
    EXPECT_EQ(differing, 0u) << "axes " << axes;
  }
}

TEST_F(TextAtlas, ResetDropsTheAtlas) {
  gwFontReset(fonts[0]);
  EXPECT_EQ(fonts[0]->atlas, nullptr);
  EXPECT_EQ(fonts[0]->listBase, 0u);
}

}  // namespace
