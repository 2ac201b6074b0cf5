// glyph_sheet - shows all 256 glyphs of both built-in fonts, 16 by 16 each, in one toolkit
// window, with the code of every row and column.
//
// usage: glyph_sheet              show the window until it is closed
//        glyph_sheet --png FILE   draw once, write the window as a PNG file and exit
#include <GL/gl.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include "gw/draw_vertex.h"
#include "gw/font.h"
#include "gw/gw.h"
#include "gw/text_draw.h"
#include "tests/programs/png_write.h"
#include "tests/programs/window_pixels.h"

namespace {

// Draws two 16 by 16 grids side by side, one per font, and either keeps them in a window or saves
// them as a picture. main creates the window and fonts, puts them in a global that Draw reads,
// then registers Draw for the toolkit or calls it once itself and reads the pixels back. Positions
// are in pixels with y running up, computed from the fixed window size.
constexpr int kCell = 24;       // pixels per glyph cell
constexpr int kLabel = 26;      // room for the row and column codes
constexpr int kMargin = 12;
// 26 + 16 * 24 = 410, which makes the window 856 wide and 470 high.
constexpr int kPanel = kLabel + 16 * kCell;
constexpr int kWidth = kMargin * 3 + kPanel * 2;
// The extra 36 is the strip for the font's name above the grid; DrawPanel subtracts the same
// number.
constexpr int kHeight = kMargin * 2 + kPanel + 36;

struct Sheet {
  gwFont* fonts[2];
  const char* names[2];
};

// Global because the drawing callback receives nothing but the window. It must be filled before
// the first Draw.
Sheet gSheet;

void Text(gwFont* font, const char* text, float x, float y) {
  gwTextDraw(font, text, static_cast<int>(strlen(text)), 0, gwTextBox{x, y, 0, 0, 0, 0}, 0);
}

void DrawPanel(gwFont* font, gwFont* labels, const char* name, int left) {
  const int top = kHeight - kMargin - 36;  // y of the grid's top edge (y runs up)
  gwDrawColorBytes(255, 255, 255);
  Text(labels, name, static_cast<float>(left), static_cast<float>(top + 24));
  const int gridLeft = left + kLabel;
  gwDrawColorBytes(70, 80, 96);
  glBegin(GL_LINES);
  // Seventeen lines each way close sixteen cells. The half pixel puts the lines on pixel centres,
  // so they stay sharp.
  for (int i = 0; i <= 16; i++) {
    glVertex2f(gridLeft + i * kCell + 0.5f, top - 16 * kCell + 0.5f);
    glVertex2f(gridLeft + i * kCell + 0.5f, top + 0.5f);
    glVertex2f(gridLeft + 0.5f, top - i * kCell + 0.5f);
    glVertex2f(gridLeft + 16 * kCell + 0.5f, top - i * kCell + 0.5f);
  }
  glEnd();
  char code[8];
  gwDrawColorBytes(150, 170, 200);
  for (int i = 0; i < 16; i++) {
    snprintf(code, sizeof code, "%X0", i);
    Text(labels, code, static_cast<float>(left + 2), static_cast<float>(top - (i + 1) * kCell + 7));
    snprintf(code, sizeof code, "%X", i);
    Text(labels, code, static_cast<float>(gridLeft + i * kCell + 9), static_cast<float>(top + 6));
  }
  gwDrawColorBytes(255, 255, 255);
  // The low hex digit picks the column and the high one the row. Code 0x41 is column 1, row 4: in
  // the left panel x is 38 + 24 + 5 = 67 and y is 422 - 5 * 24 + 7 = 309.
  for (int c = 0; c < 256; c++) {
    const char ch = static_cast<char>(c);
    const float x = static_cast<float>(gridLeft + (c % 16) * kCell + 5);
    const float y = static_cast<float>(top - (c / 16 + 1) * kCell + 7);
    // Passed by address with length 1, so code 0 is handed over like the others and no terminator
    // is needed.
    gwTextDraw(font, &ch, 1, 0, gwTextBox{x, y, 0, 0, 0, 0}, 0);
  }
}

void Draw(gwWindow* window) {
  glViewport(0, 0, window->clientWidth, window->clientHeight);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // One unit is one pixel, with the origin at the bottom left.
  glOrtho(0, window->clientWidth, 0, window->clientHeight, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClearColor(0.12f, 0.14f, 0.17f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  for (int i = 0; i < 2; i++) {
    // The second panel starts at 12 + 422 = 434 and ends at 844, leaving the right margin. The
    // small font labels both panels.
    DrawPanel(gSheet.fonts[i], gSheet.fonts[0], gSheet.names[i], kMargin + i * (kPanel + kMargin));
  }
}

// Expects a finished frame in the window's current GL context.
bool WritePng(gwWindow* window, const char* path) {
  const std::vector<uint8_t> rgb = png::ReadWindowRgb(window);
  return png::WriteRgb(path, window->clientWidth, window->clientHeight, rgb.data());
}

}  // namespace

int main(int argc, char** argv) {
  // An option without a file name leaves this null with argc 2, which ends in the usage message.
  const char* png = argc == 3 && strcmp(argv[1], "--png") == 0 ? argv[2] : nullptr;
  if (argc != 1 && png == nullptr) {
    fprintf(stderr, "usage: %s [--png FILE]\n", argv[0]);
    return 2;
  }
  gwApi* api = gwInit();
  if (api == nullptr) {
    fprintf(stderr, "glyph_sheet: no display\n");
    return 1;
  }
  gwWindow* window = api->windowCreate(40, 40, kWidth, kHeight, nullptr, nullptr, 0);
  // The context has to be current before the large font is created and before any GL call in Draw.
  if (window == nullptr || window->font == nullptr || !gwGLMakeCurrent(window)) {
    fprintf(stderr, "glyph_sheet: no window or font\n");
    return 1;
  }
  gSheet.fonts[0] = window->font;
  gSheet.fonts[1] = gwFontCreateFromSource(window, nullptr, &gwGlyphFontLarge);
  gSheet.names[0] = "Small built-in font";
  gSheet.names[1] = "Large built-in font";
  if (gSheet.fonts[1] == nullptr || gSheet.fonts[1]->listBase == 0) {
    fprintf(stderr, "glyph_sheet: the large font cannot be built\n");
    return 1;
  }
  window->drawBackground = Draw;
  int rc = 0;
  if (png != nullptr) {
    Draw(window);
    // Waits until the drawing is complete, so the pixels read next belong to the whole frame.
    glFinish();
    rc = WritePng(window, png) ? 0 : 1;
    printf("%s %s\n", rc == 0 ? "wrote" : "cannot write", png);
  } else {
    api->windowShow(window, "Built-in glyph fonts", GW_STYLE_SHOWN);
    api->run(0);
  }
  // Released while the toolkit is still up. The small font came with the window and is not
  // released here.
  gwFontRelease(gSheet.fonts[1]);
  api->shutdown();
  return rc;
}
