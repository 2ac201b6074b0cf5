// The GL side of a window: the log lines written once per process, the pixel-format search
// order and its failures (through replaced platform calls), context creation failures, the
// fixed state and the projection of the four anchor corners.
#include "window_fixture.h"

#include <GL/gl.h>

#include <vector>

namespace {

using Toolkit = gwtest::Toolkit;

struct GLContext : Toolkit {
  void SetUp() override {
    Toolkit::SetUp();
    gwGLResetLogFlags();
  }
  void TearDown() override {
    gwGLSysRestore();
    Toolkit::TearDown();
  }
  std::string NewLog(size_t from) { return gwtest::ReadLog().substr(from); }
};

TEST_F(GLContext, InformationLinesAreWrittenOncePerProcess) {
  const size_t from = gwtest::ReadLog().size();
  gwWindow* a = Open();
  gwWindow* b = Open();
  ASSERT_TRUE(a && a->hglrc && b && b->hglrc);
  const std::string log = NewLog(from);
  // This machine renders in software: the accelerated pass finds nothing.
  EXPECT_EQ(gwtest::CountOf(log, "Video accelerated: [none] (Generic Video)\n"), 1) << log;
  EXPECT_EQ(gwtest::CountOf(log, "PixelFormat: AlphaBits=8, ColorBits="), 1) << log;
  EXPECT_EQ(gwtest::CountOf(log, "OpenGL: "), 1) << log;
}

std::vector<PlatPixelFormat> gRequests;
int gDisplayBits = 24;

TEST_F(GLContext, SearchOrderAndTheOddDepthPass) {
  gwGLSys.choosePixelFormat = [](PlatDC, const PlatPixelFormat* r) {
    gRequests.push_back(*r);
    return 0;
  };
  gwGLSys.displayBitsPerPixel = [](PlatDC) { return gDisplayBits; };
  for (int bits : {24, 15}) {
    gRequests.clear();
    gDisplayBits = bits;
    testing::internal::CaptureStderr();
    gwWindow* w = Open();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->hwnd, nullptr);  // the record stays without platform window
    EXPECT_EQ(gwWindowShow(w, "x", GW_STYLE_SHOWN), 0);
    EXPECT_NE(err.find("[Error] ChoosePixelFormat() failed:  Cannot find a suitable pixel format."),
              std::string::npos);
    const size_t perPass = 2 * 3 * 2 * 4 + (bits % 8 ? 4 : 0);
    ASSERT_EQ(gRequests.size(), 2 * perPass) << bits;  // accelerated pass, then plain pass
    const uint8_t firstFour[4][4] = {{8, 32, 8, 32}, {8, 32, 8, 24}, {8, 32, 8, 16}, {8, 32, 8, 8}};
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(gRequests[k].alphaBits, firstFour[k][0]);
      EXPECT_EQ(gRequests[k].colorBits, firstFour[k][1]);
      EXPECT_EQ(gRequests[k].stencilBits, firstFour[k][2]);
      EXPECT_EQ(gRequests[k].depthBits, firstFour[k][3]);
    }
    EXPECT_EQ(gRequests[4].stencilBits, 0);
    EXPECT_EQ(gRequests[8].colorBits, 24);
    EXPECT_EQ(gRequests[24].alphaBits, 0);
    const PlatPixelFormat& last = gRequests[perPass - 1];
    EXPECT_EQ(last.flags, PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER);
    EXPECT_EQ(last.colorBits, bits % 8 ? bits : 16);
    EXPECT_EQ(last.depthBits, 8);
    gwWindowFree(w);
  }
}

TEST_F(GLContext, SwapCopyFormatIsNamedInThePixelFormatLine) {
  gwGLSys.describePixelFormat = [](PlatDC dc, int index, PlatPixelFormat* out) {
    const int n = platDescribePixelFormat(dc, index, out);
    if (out) out->flags |= PFD_SWAP_COPY;
    return n;
  };
  const size_t from = gwtest::ReadLog().size();
  gwWindow* w = Open();
  ASSERT_TRUE(w && w->hglrc);
  EXPECT_EQ(gwtest::CountOf(NewLog(from), ", swap_copy flag set\n"), 1);
}

TEST_F(GLContext, FailuresLeaveTheRecordWithoutPlatformWindow) {
  struct Case {
    const char* name;
    void (*arrange)();
    const char* box;
  } const cases[] = {
      {"set", [] { gwGLSys.setPixelFormat = [](PlatDC, int) { return false; }; },
       "[Error] SetPixelFormat() failed:  Cannot set format specified."},
      {"context", [] { gwGLSys.createContext = [](PlatDC) -> PlatGLContext { return nullptr; }; }, nullptr},
      {"current", [] { gwGLSys.makeCurrent = [](PlatDC, PlatGLContext) { return false; }; }, nullptr},
  };
  for (const Case& c : cases) {
    gwGLSysRestore();
    c.arrange();
    testing::internal::CaptureStderr();
    gwWindow* w = Open();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(w, nullptr) << c.name;
    EXPECT_EQ(w->hwnd, nullptr) << c.name;
    EXPECT_EQ(w->hdc, nullptr) << c.name;
    EXPECT_EQ(w->hglrc, nullptr) << c.name;
    if (c.box) {
      EXPECT_NE(err.find(c.box), std::string::npos) << c.name;
    }
    gwGLSysRestore();
    // Showing with the create-now bit tries again.
    EXPECT_EQ(gwWindowShow(w, "again", GW_STYLE_CREATE_NOW), 1) << c.name;
    EXPECT_NE(w->hglrc, nullptr) << c.name;
    gwWindowFree(w);
  }
}

TEST_F(GLContext, FixedStateAndNoPaletteOnTrueColour) {
  gwWindow* w = Open();
  ASSERT_TRUE(w && gwGLMakeCurrent(w));
  for (GLenum cap : {GL_DEPTH_TEST, GL_BLEND, GL_LIGHTING, GL_DITHER, GL_STENCIL_TEST})
    EXPECT_FALSE(glIsEnabled(cap)) << cap;
  // The one drawing state: smooth shading, the alpha test, and texturing from an opaque white
  // texel, so a solid colour comes out as given.
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
  GLint shade = 0;
  glGetIntegerv(GL_SHADE_MODEL, &shade);
  EXPECT_EQ(shade, GL_SMOOTH);
  GLuint texel = 0;
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, &texel);
  EXPECT_EQ(texel, 0xFFFFFFFFu);
  EXPECT_EQ(w->hPalette, 0u);
  EXPECT_EQ(platSendMessage(w->hwnd, WM_QUERYNEWPALETTE, 0, 0), 0);
}

TEST_F(GLContext, RowProjectionPutsTheOriginAtTheAnchorCorner) {
  gwWindow* w = Open();
  ASSERT_TRUE(w && gwGLMakeCurrent(w));
  const double width = w->clientWidth, height = w->clientHeight;
  struct Case {
    uint32_t anchor;
    double winX, winYUp;  // where row point (10, 20) lands, y measured up from the bottom
  } const cases[] = {
      {kGwAnchorLeft | kGwAnchorBottom, 10, 20},
      {kGwAnchorLeft, 10, height - 20},
      {kGwAnchorBottom, width - 10, 20},
      {0x8000, width - 10, height - 20},  // another anchor bit: top-right corner
  };
  for (const Case& c : cases) {
    ASSERT_EQ(gwGLRowProjection(w, c.anchor), 1);
    GLdouble m[16];
    glGetDoublev(GL_PROJECTION_MATRIX, m);
    const double ndcX = m[0] * 10 + m[4] * 20 + m[12];
    const double ndcY = m[1] * 10 + m[5] * 20 + m[13];
    EXPECT_NEAR((ndcX + 1) / 2 * width, c.winX, 1e-6) << c.anchor;
    EXPECT_NEAR((ndcY + 1) / 2 * height, c.winYUp, 1e-6) << c.anchor;
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
  }
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  EXPECT_EQ(gwGLRowProjection(w, 0x3000), 0);  // no anchor bits: nothing loaded
  GLdouble m[16];
  glGetDoublev(GL_PROJECTION_MATRIX, m);
  EXPECT_EQ(m[0], 1.0);
}

}  // namespace
