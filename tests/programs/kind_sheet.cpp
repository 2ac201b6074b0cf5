// kind_sheet - every widget kind of the default theme in each of its looks, in all four anchor
// corners of one window (the reference of the kind-sheet golden test).
//
// usage: kind_sheet              show the window until it is closed
//        kind_sheet --png FILE   draw once, write the window as a PNG file and exit
#include <stdio.h>
#include <string.h>

#include "tests/programs/kind_sheet.h"
#include "tests/programs/png_write.h"
#include "tests/programs/window_pixels.h"

int main(int argc, char** argv) {
  const char* png = argc == 3 && strcmp(argv[1], "--png") == 0 ? argv[2] : nullptr;
  if (argc != 1 && png == nullptr) {
    fprintf(stderr, "usage: %s [--png FILE]\n", argv[0]);
    return 2;
  }
  gwApi* api = gwInit();
  gwWindow* window = api ? kindsheet::Build(api) : nullptr;
  if (window == nullptr) {
    fprintf(stderr, "kind_sheet: no display or no window\n");
    return 1;
  }
  int rc = 0;
  if (png != nullptr) {
    const bool drawn = kindsheet::Draw(window);
    const std::vector<uint8_t> rgb = png::ReadWindowRgb(window);
    rc = drawn && png::WriteRgb(png, window->clientWidth, window->clientHeight, rgb.data()) ? 0 : 1;
    printf("%s %s\n", rc == 0 ? "wrote" : "cannot write", png);
  } else {
    api->windowShow(window, "Kind sheet", GW_STYLE_SHOWN);
    api->run(0);
  }
  api->shutdown();
  return rc;
}
