#!/usr/bin/env bash
# Writes the small seed corpora of the imaging harnesses (run once; the files are kept in git).
#   corpus_cut/      four rectangle numbers + an uncompressed BMP of 8, 16, 24 and 32 bits, and two with
#                    V5 info headers (24 bits; 8 bits with a palette of 20 colours)
#   corpus_convert/  a control byte + a tiny BMP, PNG, JPEG, GIF (two frames) and TIFF, a photograph
#                    of more colours than a GIF holds, and large pictures in small files (a 1600 x 900
#                    sprite sheet, a row wider than a GIF can hold). The large ones have few colours:
#                    many colours take the same paths at any size, only slower.
set -euo pipefail
cd "$(dirname "$0")"
mkdir -p corpus_cut corpus_convert
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import struct, sys
work = sys.argv[1]
def bmp(width, height, bits, info_size=40, colours=256):
    stride = ((width * bits + 31) >> 5) << 2
    entries = colours if bits == 8 else 0
    offset = 14 + info_size + 4 * entries
    pixels = bytes((x * 7 + y * 13) & 0xFF for y in range(height) for x in range(stride))
    palette = bytes(i // 4 if i % 4 != 3 else 0 for i in range(4 * entries))
    header = b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset)
    used = colours if bits == 8 and colours != 256 else 0
    info = struct.pack("<IiiHHIIiiII", info_size, width, height, 1, bits, 0, 0, 0, 0, used, 0)
    info += b"\0" * (info_size - 40) # the fields of a V4 or V5 header
    return header + info + palette + pixels
rect = struct.pack("<hhhh", 1, 1, 4, 3)
for bits in (8, 16, 24, 32):
    data = bmp(7, 5, bits)
    open(f"{work}/b{bits}.bmp", "wb").write(data)
    open(f"corpus_cut/bmp{bits}", "wb").write(rect + data)
# As other writers make them: a V5 info header, a palette of only the colours used.
open("corpus_cut/bmp24_v5", "wb").write(rect + bmp(7, 5, 24, 124))
open("corpus_cut/bmp8_v5_20_colours", "wb").write(rect + bmp(7, 5, 8, 124, 20))
PY

convert=/usr/bin/convert
"$convert" -size 6x4 gradient:red-blue "$work/p.png"
"$convert" -size 16x8 plasma:fractal -seed 1 -quality 80 "$work/j.jpg"
"$convert" -delay 10 -size 5x3 xc:red xc:green -loop 0 "$work/a.gif"
"$convert" -size 4x4 gradient: -compress none "$work/t.tif"
"$convert" -size 4x4 xc:'rgba(255,0,0,0.5)' "$work/alpha.png"
"$convert" -size 320x180 -seed 2 plasma:fractal -blur 0x2 -quality 20 "$work/photo.jpg"
"$convert" -size 1600x900 gradient:red-blue -quality 40 "$work/sheet.jpg"
python3 - "$work/wide.png" <<'PY' # ImageMagick refuses to make a picture this wide
import struct, sys, zlib
width = 66000
row = b"\0" + bytes((x * 7) & 0xFF for x in range(3 * width))
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, 1, 8, 2, 0, 0, 0))
open(sys.argv[1], "wb").write(png + chunk(b"IDAT", zlib.compress(row, 9)) + chunk(b"IEND", b""))
PY
seed() { printf "\\x$(printf %02x "$1")" > "corpus_convert/$2"; cat "$3" >> "corpus_convert/$2"; }
seed 1 bmp24_to_bmp "$work/b24.bmp"
seed 5 bmp8_to_png "$work/b8.bmp"
seed 17 png_to_bmp "$work/p.png"
seed 9 alpha_png_flat_to_bmp "$work/alpha.png"
seed 2 jpeg_to_jpeg "$work/j.jpg"
seed 1 jpeg_to_bmp "$work/j.jpg"
seed 19 gif_to_gif "$work/a.gif"
seed 4 tiff_to_tiff "$work/t.tif"
seed 3 png_to_gif "$work/p.png"
seed 19 photo_to_gif "$work/photo.jpg"
seed 1 sheet_to_bmp "$work/sheet.jpg"
seed 3 sheet_to_gif "$work/sheet.jpg"
seed 1 wide_to_bmp "$work/wide.png"
seed 3 wide_to_gif "$work/wide.png"
