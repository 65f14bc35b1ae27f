#pragma once
// The BMP file layout the imaging library writes and cuts: headers, row strides and the bound on a
// decoded picture. Internal to imaging/.

#include <QImage>

#include <cstdint>
#include <string>
#include <string_view>

namespace imaging::bmp {

inline constexpr std::int64_t kFileHeaderSize = 14;
inline constexpr std::int64_t kInfoHeaderSize = 40; // the larger V4 and V5 headers begin with the same fields
inline constexpr std::int64_t kHeadersSize = kFileHeaderSize + kInfoHeaderSize;
inline constexpr std::int64_t kPaletteEntries = 256;
inline constexpr std::int64_t kPaletteSize = kPaletteEntries * 4;
inline constexpr std::int64_t kPalettedDataOffset = kHeadersSize + kPaletteSize;

// Bytes of one BMP pixel row: the row's bits rounded up to whole 32-bit words.
inline std::int64_t rowStride(std::int64_t width, int bitsPerPixel) { return ((width * bitsPerPixel + 31) >> 5) << 2; }

inline bool startsWith(std::string_view bytes, std::string_view prefix) {
    return bytes.substr(0, prefix.size()) == prefix;
}

// The 54 bytes of file and info header of an uncompressed BMP whose pixel rows follow the headers
// (and the 256-entry palette at 8 bits per pixel).
void writeHeaders(char *p, std::int32_t width, std::int32_t height, int bitsPerPixel, std::int64_t imageSize);

// A zero-filled 24 or 32-bit BMP with its headers written; the caller fills the rows.
std::string newBitmap(std::int32_t width, std::int32_t height, int bitsPerPixel, std::int64_t imageSize);

// The largest BMP convertImage makes: the bound the process puts on a decoded picture
// (QImageReader::allocationLimit, 256 MB unless changed), and never beyond what the 32-bit size
// fields of a BMP can state.
std::int64_t maxBitmapBytes();

// The picture of an uncompressed 24-bit BMP laid out as this library writes it (a 40-byte info
// header, rows at 54, bottom row first), read straight from its rows into a 32-bit image: a slide
// preview frame shows on every mouse move, and a general decoder costs several times more. A
// null image for any other BMP (the general decoders read those) or one whose rows are cut short.
QImage readPlainBitmap(std::string_view bitmap);

// 24-bit BMP, or 32-bit blue-green-red-alpha when the picture has an alpha channel; rows at 54.
bool encodeBitmap(const QImage &image, std::string &bitmap);

} // namespace imaging::bmp
