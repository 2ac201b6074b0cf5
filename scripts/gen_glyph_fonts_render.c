/* gen_glyph_fonts_render.c - helper of gen_glyph_fonts.py: renders glyphs with FreeType and
 * prints them as text, one block per code point read from standard input.
 *
 * usage: gen_glyph_fonts_render FONTFILE PIXELSIZE MODE THRESHOLD < codepoints
 *   MODE: "mono" (FreeType's monochrome rasteriser with the font's hinting), "auto" (the same
 *   with the auto-hinter) or "gray" (anti-aliased, then cut at THRESHOLD of 255).
 * output per code point:  "G <cp> <found> <advance> <left> <top> <width> <rows>", then <rows>
 *   lines of '#' and '.' from the top row down.
 * Leaves out: kerning, vertical layout. */
#include <ft2build.h>
#include FT_FREETYPE_H
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: %s FONTFILE PIXELSIZE MODE THRESHOLD\n", argv[0]);
    return 2;
  }
  FT_Library lib;
  FT_Face face;
  if (FT_Init_FreeType(&lib) || FT_New_Face(lib, argv[1], 0, &face)) {
    fprintf(stderr, "cannot open %s\n", argv[1]);
    return 1;
  }
  FT_Set_Pixel_Sizes(face, 0, (FT_UInt)atoi(argv[2]));
  const char* mode = argv[3];
  int threshold = atoi(argv[4]);
  FT_Int32 flags = FT_LOAD_RENDER;
  FT_Render_Mode render = FT_RENDER_MODE_NORMAL;
  if (strcmp(mode, "mono") == 0) {
    flags |= FT_LOAD_TARGET_MONO;
    render = FT_RENDER_MODE_MONO;
  } else if (strcmp(mode, "auto") == 0) {
    flags |= FT_LOAD_TARGET_MONO | FT_LOAD_FORCE_AUTOHINT;
    render = FT_RENDER_MODE_MONO;
  } else {
    flags |= FT_LOAD_TARGET_LIGHT;
  }
  (void)render;
  unsigned long cp;
  while (scanf("%lu", &cp) == 1) {
    FT_UInt index = FT_Get_Char_Index(face, cp);
    if (FT_Load_Glyph(face, index, flags)) {
      printf("G %lu 0 0 0 0 0 0\n", cp);
      continue;
    }
    FT_GlyphSlot g = face->glyph;
    FT_Bitmap* b = &g->bitmap;
    printf("G %lu %d %ld %d %d %u %u\n", cp, index != 0, (g->advance.x + 32) >> 6, g->bitmap_left,
           g->bitmap_top, b->width, b->rows);
    for (unsigned r = 0; r < b->rows; r++) {
      const unsigned char* row = b->buffer + (long)r * b->pitch;
      for (unsigned c = 0; c < b->width; c++) {
        int on = b->pixel_mode == FT_PIXEL_MODE_MONO ? (row[c >> 3] >> (7 - (c & 7))) & 1
                                                     : row[c] >= threshold;
        putchar(on ? '#' : '.');
      }
      putchar('\n');
    }
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return 0;
}
