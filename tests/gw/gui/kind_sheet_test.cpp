// The kind sheet (every widget kind in each look, in all four anchor corners) drawn by the real
// toolkit and compared with its checked-in reference image. Tolerance: none — llvmpipe draws the
// same pixels every time, so every channel of every pixel must match. A missing reference fails;
// a mismatch leaves the actual image and a difference image in the test output folder.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/gw/gui/window_fixture.h"
#include "tests/programs/kind_sheet.h"
#include "tests/programs/png_read.h"
#include "tests/programs/png_write.h"
#include "tests/programs/window_pixels.h"

namespace {

const std::string kReference = std::string(TORVIK_GOLDEN_DIR) + "/kind_sheet.png";

// Differing pixels in red over a dimmed copy of the reference.
std::vector<uint8_t> Difference(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual) {
  std::vector<uint8_t> out(expected.size());
  for (size_t i = 0; i + 2 < expected.size(); i += 3) {
    const bool same = expected[i] == actual[i] && expected[i + 1] == actual[i + 1] && expected[i + 2] == actual[i + 2];
    out[i] = same ? expected[i] / 4 : 255;
    out[i + 1] = same ? expected[i + 1] / 4 : 0;
    out[i + 2] = same ? expected[i + 2] / 4 : 0;
  }
  return out;
}

struct KindSheet : gwtest::Toolkit {
  void TearDown() override {
    gwSetDefaultFontSource(kFontSourceSmall);
    gwtest::Toolkit::TearDown();
  }
};

TEST_F(KindSheet, MatchesReferenceImage) {
  gwWindow* window = kindsheet::Build(api);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(kindsheet::Draw(window));
  const std::vector<uint8_t> actual = png::ReadWindowRgb(window);
  int w = 0, h = 0;
  std::vector<uint8_t> expected;
  ASSERT_TRUE(png::ReadRgb(kReference.c_str(), &w, &h, &expected))
      << "no reference image " << kReference << "; look at the sheet, then write it with "
      << "build/bin/kind_sheet --png tests/gw/golden/kind_sheet.png (under the test display)";
  ASSERT_EQ(w, window->clientWidth);
  ASSERT_EQ(h, window->clientHeight);
  size_t differing = 0;
  for (size_t i = 0; i < expected.size(); i += 3)
    differing += expected[i] != actual[i] || expected[i + 1] != actual[i + 1] || expected[i + 2] != actual[i + 2];
  if (differing != 0) {
    const std::string dir = TORVIK_TEST_OUTPUT;
    mkdir(dir.c_str(), 0755);
    const std::string actualPath = dir + "/kind_sheet.actual.png", diffPath = dir + "/kind_sheet.diff.png";
    png::WriteRgb(actualPath.c_str(), w, h, actual.data());
    png::WriteRgb(diffPath.c_str(), w, h, Difference(expected, actual).data());
    ADD_FAILURE() << differing << " pixels differ from " << kReference << "; see " << actualPath << " and "
                  << diffPath;
  }
}

}  // namespace
