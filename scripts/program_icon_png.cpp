// program_icon_png.cpp - writes the program's icon as the PNG files of an icon theme tree:
// DIR/hicolor/NxN/apps/torvik.png for each size, from the drawing the windows carry.
// Run by the build; usage: program_icon_png DIR
#include <errno.h>
#include <stdio.h>
#include <sys/stat.h>

#include <string>

#include "app/windows/program_icon.h"
#include "tests/programs/png_write.h"

namespace {

constexpr int kThemeSizes[] = {16, 32, 48, 64, 128};

bool MakeDirs(const std::string& path) {
  for (size_t at = path.find('/', 1); ; at = path.find('/', at + 1)) {
    const std::string part = path.substr(0, at);
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    if (at == std::string::npos) return true;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: program_icon_png DIR\n");
    return 2;
  }
  for (int size : kThemeSizes) {
    const std::string n = std::to_string(size);
    const std::string dir = std::string(argv[1]) + "/hicolor/" + n + "x" + n + "/apps";
    std::vector<uint8_t> rgba;
    for (uint32_t p : ProgramIconImage(size))
      rgba.insert(rgba.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), uint8_t(p >> 24)});
    const std::string file = dir + "/torvik.png";
    if (!MakeDirs(dir) || !png::Write(file.c_str(), size, size, rgba.data(), 4)) {
      fprintf(stderr, "program_icon_png: cannot write %s\n", file.c_str());
      return 1;
    }
  }
  return 0;
}
