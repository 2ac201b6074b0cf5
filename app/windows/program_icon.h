// program_icon.h - the program's icon: a bus line on which two frames stand, on the main
// window's background, drawn from a few shapes at any size (so the window icons and the icon
// files installed for the desktop come from the same drawing).
#pragma once

#include <stdint.h>

#include <vector>

// The sizes the windows carry.
inline constexpr int kProgramIconSizes[] = {16, 32, 48};

// size x size pixels, 0xAARRGGBB (alpha not premultiplied), top row first.
std::vector<uint32_t> ProgramIconImage(int size);

// Every size of kProgramIconSizes, each as its width, its height and its pixels: the form the
// platform's program icon takes.
std::vector<uint32_t> ProgramIconImages();
