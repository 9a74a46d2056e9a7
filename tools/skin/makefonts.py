#!/usr/bin/env python3
"""Derives the launcher's three font files from DejaVu Serif.

The forms were laid out for a narrower serif than DejaVu's, so the glyphs are narrowed (and the hinting,
which no longer fits them, dropped); the fonts are renamed as their licence asks of a modified font. The
copyright notices and licence records stay as they are. The output is byte-for-byte the same on every
run for the same input fonts: no time stamps are refreshed.

usage: makefonts.py SOURCE_DIR OUTPUT_DIR
  SOURCE_DIR holds DejaVuSerif.ttf, DejaVuSerifCondensed.ttf and DejaVuSerifCondensed-Bold.ttf
  OUTPUT_DIR receives FlareSerif.TTF, FlareserifBoldBT.ttf and FlareSerifLtBt.TTF
"""
import os
import sys

from fontTools.pens.recordingPen import DecomposingRecordingPen
from fontTools.pens.transformPen import TransformPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont

# Horizontal scale of every glyph: "SETTINGS" in the 20 px title must fit its 94 px label.
NARROW = 0.94

# Tables that position glyphs by the old widths or hint the old outlines.
DROPPED_TABLES = ("fpgm", "prep", "cvt ", "hdmx", "LTSH", "VDMX", "GPOS", "kern")

# (source file, output file, family, style, PostScript name, weight class)
FACES = [
    ("DejaVuSerifCondensed.ttf", "FlareSerif.TTF", "Flareserif821 BT", "Regular", "Flareserif821BT-Roman", 400),
    ("DejaVuSerifCondensed-Bold.ttf", "FlareserifBoldBT.ttf", "Flareserif821Bold BT", "Bold",
     "Flareserif821BT-Bold", 700),
    ("DejaVuSerif.ttf", "FlareSerifLtBt.TTF", "Flareserif821 BT", "Light", "Flareserif821BT-Light", 300),
]

# Name records that carry the family and face names; everything else is kept.
FAMILY, SUBFAMILY, UNIQUE, FULL, POSTSCRIPT, TYPO_FAMILY, TYPO_SUBFAMILY = 1, 2, 3, 4, 6, 16, 17


def rename(font, family, style, psname, weight):
    names = font["name"]
    # Older applications group by the legacy family, which only knows Regular/Bold/Italic/Bold Italic.
    legacy_family = family if style in ("Regular", "Bold") else family + " " + style
    legacy_style = style if style in ("Regular", "Bold") else "Regular"
    full = family if style == "Regular" else family + " " + style
    wanted = {
        FAMILY: legacy_family,
        SUBFAMILY: legacy_style,
        UNIQUE: full,
        FULL: full,
        POSTSCRIPT: psname,
        TYPO_FAMILY: family,
        TYPO_SUBFAMILY: style,
    }
    for record in list(names.names):
        if record.nameID in wanted:
            names.removeNames(nameID=record.nameID)
    for name_id, text in wanted.items():
        names.setName(text, name_id, 3, 1, 0x409)
        names.setName(text, name_id, 1, 0, 0)
    font["OS/2"].usWeightClass = weight
    # Within the new family every face is of normal width, so that weight alone picks the face.
    font["OS/2"].usWidthClass = 5
    bold = style == "Bold"
    fs = font["OS/2"].fsSelection & ~0x61  # clear ITALIC, BOLD, REGULAR
    fs |= 0x20 if bold else 0x40
    font["OS/2"].fsSelection = fs
    font["head"].macStyle = (font["head"].macStyle & ~0x1) | (0x1 if bold else 0)


def narrow(font, scale):
    glyph_set = font.getGlyphSet()
    glyf = font["glyf"]
    hmtx = font["hmtx"]
    outlines = {}
    for name in font.getGlyphOrder():
        recording = DecomposingRecordingPen(glyph_set)
        glyph_set[name].draw(recording)
        pen = TTGlyphPen(None)
        recording.replay(TransformPen(pen, (scale, 0, 0, 1, 0, 0)))
        outlines[name] = pen.glyph()
    for name, glyph in outlines.items():
        glyf[name] = glyph
        glyph.recalcBounds(glyf)
        advance, _ = hmtx[name]
        hmtx[name] = (round(advance * scale), glyph.xMin if glyph.numberOfContours else 0)
    for tag in DROPPED_TABLES:
        if tag in font:
            del font[tag]
    font["OS/2"].xAvgCharWidth = round(font["OS/2"].xAvgCharWidth * scale)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    source_dir, output_dir = argv[1], argv[2]
    os.makedirs(output_dir, exist_ok=True)
    for source, output, family, style, psname, weight in FACES:
        path = os.path.join(source_dir, source)
        try:
            font = TTFont(path, recalcTimestamp=False)
        except OSError as err:
            sys.stderr.write("makefonts: cannot read %s: %s\n" % (path, err))
            return 1
        narrow(font, NARROW)
        rename(font, family, style, psname, weight)
        target = os.path.join(output_dir, output)
        # Write beside the target and rename, so an interrupted run leaves no half font behind.
        partial = target + ".part"
        font.save(partial)
        os.replace(partial, target)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
