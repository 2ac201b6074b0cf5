#!/usr/bin/env python3
"""Generates the two built-in glyph fonts of the toolkit (gw/glyph_font_small.cpp and
gw/glyph_font_large.cpp) from DejaVu Sans, rendered with FreeType's monochrome rasteriser.

usage: scripts/gen_glyph_fonts.py [--font FILE] [--out DIR]

Needs python3, a C compiler, libfreetype-dev and fonts-dejavu-core. The glyphs are laid out for
code page 1251: one glyph per byte value, 256 in all. Control codes become an open box, except
3 and 4 (down and up triangles: the captions of the setup window's baud-rate step buttons) and
30 and 31 (up and down triangles, which the small font reports as characters); the byte 0x98,
which the code page leaves undefined, is a box too. The bitmap geometry (widths, row counts,
baseline offsets, advance ranges) and the font-wide figures are fixed per font below; glyphs
whose ink rises above the font's ascent lose the blank row between accent and letter.
Leaves out: kerning, anything beyond one byte per character.
"""
import argparse
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
DEFAULT_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
LICENCE = [
    "Glyph images rendered from DejaVu Sans (package fonts-dejavu-core). Licence: the Bitstream",
    "Vera Fonts licence (free use, modification and redistribution; modified fonts must not be",
    "sold by themselves) with the DejaVu changes in the public domain.",
]

# Per font: the pixel size given to FreeType, the bitmap rows and their exceptions, baseline
# offsets, how many glyphs get 16-pixel bitmaps, the advance range, and the record's figures.
FONTS = {
    "small": dict(
        symbol="gwGlyphFontSmallRecord", pixels=10, rows=13, short_rows=None, short_count=0,
        base=2, deep_base=3, deep_count=21, wide_count=31, adv_min=2, adv_max=14,
        ascent=9, empty=(32, 127, 160), extents=1,
        record=dict(first_char=30, last_char=255, max_advance=11, line_height=11,
                    average_width=5, descent=2, glyph_height=9, top_blank=2,
                    internal_leading=2)),
    "large": dict(
        symbol="gwGlyphFontLarge", pixels=12, rows=16, short_rows=13, short_count=19,
        base=3, deep_base=3, deep_count=0, wide_count=102, adv_min=3, adv_max=15,
        ascent=11, empty=(32, 160), extents=0,
        record=dict(first_char=32, last_char=255, max_advance=15, line_height=14,
                    average_width=7, descent=3, glyph_height=14, top_blank=2,
                    internal_leading=3)),
}
TRIANGLES = {3: 0x25BC, 4: 0x25B2, 30: 0x25B2, 31: 0x25BC}


def code_point(code):
    """Unicode code point of a code page 1251 byte; None for control codes and 0x98."""
    if code in TRIANGLES:
        return TRIANGLES[code]
    if code < 32 or code == 127:
        return None
    try:
        return ord(bytes([code]).decode("cp1251"))
    except UnicodeDecodeError:
        return None


def build_renderer(tmp):
    exe = os.path.join(tmp, "render")
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "freetype2"], check=True,
                           capture_output=True, text=True).stdout.split()
    subprocess.run(["cc", "-O1", "-o", exe, os.path.join(HERE, "gen_glyph_fonts_render.c")] + flags,
                   check=True)
    return exe


def render(exe, font, pixels, cps):
    """Returns {cp: (advance, left, top, [rows of '#'/'.' from the top])}."""
    out = subprocess.run([exe, font, str(pixels), "mono", "128"], check=True, capture_output=True,
                         text=True, input=" ".join(str(c) for c in cps)).stdout.splitlines()
    glyphs, i = {}, 0
    while i < len(out):
        _, cp, found, adv, left, top, width, rows = out[i].split()
        if found != "1":
            sys.exit("font has no glyph for U+%04X" % int(cp))
        img = out[i + 1:i + 1 + int(rows)]
        glyphs[int(cp)] = (int(adv), int(left), int(top), img)
        i += 1 + int(rows)
    return glyphs


def box_glyph(shape):
    """An open box as tall as a capital letter, for codes without a character."""
    height = shape["ascent"] - 2
    width = max(4, height * 3 // 5)
    rows = ["#" * width] + ["#" + "." * (width - 2) + "#"] * (height - 2) + ["#" * width]
    return (width + 2, 1, height, rows)


def trim(img, left):
    """Drops blank columns and rows around the ink; returns (left, top offset, rows)."""
    rows = [r for r in img]
    if not any("#" in r for r in rows):
        return None
    first = min(r.index("#") for r in rows if "#" in r)
    last = max(r.rindex("#") for r in rows if "#" in r)
    top_cut = next(i for i, r in enumerate(rows) if "#" in r)
    bottom_cut = next(i for i, r in enumerate(reversed(rows)) if "#" in r)
    rows = [r[first:last + 1] for r in rows[top_cut:len(rows) - bottom_cut]]
    return left + first, top_cut, rows


def make_glyph(code, rendered, shape):
    """(advance, ink left, ink top above baseline, ink rows from the top) for one code."""
    if code in shape["empty"]:
        return (rendered[0] if rendered else 3, 0, 0, [])
    adv, left, top, img = rendered if rendered else box_glyph(shape)
    cut = trim(img, left)
    left, top_cut, rows = cut
    top -= top_cut
    left = max(left, 0)
    # Ink above the font's ascent: close the blank row under an accent, else clip.
    while top > shape["ascent"]:
        gap = next((i for i in range(1, len(rows) - 1) if "#" not in rows[i]), None)
        if gap is None:
            rows = rows[1:]
        else:
            del rows[gap]
        top -= 1
    return (adv, left, top, rows)


def layout(shape, glyphs):
    """Chooses bitmap width, rows and baseline offset per glyph to match the font's figures."""
    def extent(g):
        return g[1] + max((len(r) for r in g[3]), default=0)

    def bottom(g):
        return g[2] - len(g[3])

    order = sorted(range(256), key=lambda c: (-extent(glyphs[c]), -glyphs[c][0], c))
    wide = set(order[:shape["wide_count"]])
    if any(extent(glyphs[c]) > 8 for c in order[shape["wide_count"]:]):
        sys.exit("more glyphs need 16 pixels than the font allows")
    deep = set(sorted(range(256), key=lambda c: (bottom(glyphs[c]), c))[:shape["deep_count"]])
    short = set()
    if shape["short_count"]:
        short = set(sorted(range(256), key=lambda c: (glyphs[c][2], -bottom(glyphs[c]), c))
                    [:shape["short_count"]])
    # Advances: the narrowest and widest glyphs mark the ends of the font's range.
    adv = [min(max(g[0], shape["adv_min"]), shape["adv_max"]) for g in glyphs]
    drawn = [c for c in range(256) if c not in shape["empty"]]
    adv[min(drawn, key=lambda c: (adv[c], c))] = shape["adv_min"]
    adv[max(drawn, key=lambda c: (adv[c], -c))] = shape["adv_max"]
    out = []
    for c in range(256):
        a, left, top, rows = glyphs[c]
        width = 16 if c in wide else 8
        nrows = shape["short_rows"] if c in short else shape["rows"]
        base = shape["deep_base"] if c in deep else shape["base"]
        if top > nrows - base or bottom(glyphs[c]) < -base:
            sys.exit("glyph %d does not fit its bitmap" % c)
        bits = [[0] * width for _ in range(nrows)]
        for i, row in enumerate(rows):
            y = base + top - 1 - i  # bitmap row counted from the bottom
            for x, ch in enumerate(row):
                if ch == "#" and left + x < width:
                    bits[y][left + x] = 1
        ink = max((len(r) for r in rows), default=0)
        if shape["extents"]:
            metrics = (adv[c], adv[c] - left - ink if rows else adv[c], left,
                       max(len(rows), top), top, top - len(rows))
        else:
            metrics = (adv[c], adv[c] - left - ink if rows else adv[c], left,
                       shape["record"]["glyph_height"], 0, 0)
        out.append(dict(code=c, width=width, rows=nrows, base=base, advance=adv[c], bits=bits,
                        metrics=metrics))
    return out


def c_float(v):
    return "%d" % v if float(v).is_integer() else "%.6gf" % v


def emit(name, shape, laid, font_path):
    rec = shape["record"]
    lines = [
        "// glyph_font_%s.cpp - the %s built-in glyph font: 256 glyphs for code page 1251." % (name, name),
        "// Generated by scripts/gen_glyph_fonts.py from %s; do not edit by hand." % os.path.basename(font_path),
    ] + ["// " + l for l in LICENCE] + [
        "// Each bitmap holds its rows from the bottom up, 1 or 2 bytes a row, leftmost pixel in the",
        "// top bit; the picture beside each row shows it. Rows run bottom first, so every picture",
        "// stands on its head; the first row above the baseline is marked with '<'.",
        "",
        '#include "gw/glyph_font.h"',
        "",
        "namespace {",
        "",
    ]
    for g in laid:
        cp = code_point(g["code"])
        label = "U+%04X" % cp if cp else "no character"
        lines.append("// %d (0x%02X, %s): %dx%d, baseline %d, advance %d" % (
            g["code"], g["code"], label, g["width"], g["rows"], g["base"], g["advance"]))
        lines.append("const uint8_t kGlyph%d[] = {" % g["code"])
        for y in range(g["rows"]):
            row = g["bits"][y]
            data = []
            for b in range(0, g["width"], 8):
                v = 0
                for bit in range(8):
                    v = (v << 1) | row[b + bit]
                data.append("0x%02X," % v)
            pic = "".join("#" if p else "." for p in row)
            mark = " <" if y == g["base"] else ""
            lines.append("    %-12s // %s%s" % (" ".join(data), pic, mark))
        lines.append("};")
    lines += ["", "const gwGlyph kGlyphs[256] = {"]
    for g in laid:
        m = ", ".join(c_float(v) for v in g["metrics"])
        lines.append("    {kGlyph%d, %d, %d, %d, %d, {%s}}," % (
            g["code"], g["width"], g["rows"], g["base"], g["advance"], m))
    lines += ["};", ""]
    if name != "small":
        lines += ["}  // namespace", ""]
    lines += [
        "const gwGlyphFont " + shape["symbol"] + " = {",
        "    kGlyphFontTag, 204, 0, 255, %d, %d, %d," % (rec["first_char"], rec["last_char"], shape["extents"]),
        "    %s, %s, %s, %s, %s, %s, %s," % tuple(c_float(rec[k]) for k in (
            "max_advance", "line_height", "average_width", "descent", "glyph_height", "top_blank",
            "internal_leading")),
        "    kGlyphs,",
        "};",
    ]
    if name == "small":
        lines += ["", "}  // namespace", "",
                  "const gwGlyphFont* gwGlyphFontSmall() { return &%s; }" % shape["symbol"]]
    return "\n".join(lines) + "\n"


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--font", default=DEFAULT_FONT)
    ap.add_argument("--out", default=os.path.join(ROOT, "gw"))
    args = ap.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        exe = build_renderer(tmp)
        for name, shape in FONTS.items():
            cps = sorted({cp for cp in map(code_point, range(256)) if cp})
            rendered = render(exe, args.font, shape["pixels"], cps)
            glyphs = [make_glyph(c, rendered.get(code_point(c)), shape) for c in range(256)]
            laid = layout(shape, glyphs)
            path = os.path.join(args.out, "glyph_font_%s.cpp" % name)
            with open(path, "w", encoding="ascii") as f:
                f.write(emit(name, shape, laid, args.font))
            print("wrote", path)


if __name__ == "__main__":
    main()
