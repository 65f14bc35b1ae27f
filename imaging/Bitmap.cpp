// BMP headers, the BMP encoder, measuring a picture, and cutting tiles out of a BMP.

#include "imaging/Bitmap.h"

#include "imaging/Decoders.h"
#include "imaging/ImageOps.h"

#include <QImageReader>

#include <algorithm>
#include <cstring>
#include <limits>

namespace imaging {

namespace bmp {

namespace {

void put16(char *at, std::uint16_t value) {
    at[0] = char(value & 0xFF);
    at[1] = char(value >> 8);
}

void put32(char *at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = char((value >> (8 * i)) & 0xFF);
}

std::uint32_t get32(std::string_view bytes, std::size_t offset) {
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data()) + offset;
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}


} // namespace

// The 54 bytes of file and info header of an uncompressed BMP whose pixel rows follow the headers
// (and the 256-entry palette at 8 bits per pixel).
void writeHeaders(char *p, std::int32_t width, std::int32_t height, int bitsPerPixel, std::int64_t imageSize) {
    const std::int64_t dataOffset = bitsPerPixel == 8 ? kPalettedDataOffset : kHeadersSize;
    std::memset(p, 0, std::size_t(kHeadersSize)); // compression, image size, resolutions, colour counts: 0
    p[0] = 'B';
    p[1] = 'M';
    put32(p + 2, std::uint32_t(dataOffset + imageSize));
    put32(p + 10, std::uint32_t(dataOffset));
    put32(p + 14, 40);
    put32(p + 18, std::uint32_t(width));
    put32(p + 22, std::uint32_t(height));
    put16(p + 26, 1);
    put16(p + 28, std::uint16_t(bitsPerPixel));
}

// A zero-filled 24 or 32-bit BMP with its headers written; the caller fills the rows.
std::string newBitmap(std::int32_t width, std::int32_t height, int bitsPerPixel, std::int64_t imageSize) {
    std::string bmp(std::size_t(kHeadersSize + imageSize), '\0');
    writeHeaders(bmp.data(), width, height, bitsPerPixel, imageSize);
    return bmp;
}

// The largest BMP convertImage makes: the bound the process puts on a decoded picture
// (QImageReader::allocationLimit, 256 MB unless changed), and never beyond what the 32-bit size
// fields of a BMP can state.
std::int64_t maxBitmapBytes() {
    const std::int64_t fieldLimit = std::numeric_limits<std::int32_t>::max();
    const std::int64_t limit = std::int64_t(QImageReader::allocationLimit()) * 1024 * 1024;
    return limit > 0 ? std::min(limit, fieldLimit) : fieldLimit;
}

// 24-bit BMP, or 32-bit blue-green-red-alpha when the picture has an alpha channel; rows at 54.
bool encodeBitmap(const QImage &image, std::string &bitmap) {
    const bool alpha = image.hasAlphaChannel();
    const int bits = alpha ? 32 : 24;
    const std::int64_t stride = rowStride(image.width(), bits);
    const std::int64_t imageSize = stride * image.height();
    if (image.isNull() || imageSize > maxBitmapBytes())
        return false;
    const QImage pixels = image.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_BGR888);
    if (pixels.isNull())
        return false;
    std::string bmp = newBitmap(pixels.width(), pixels.height(), bits, imageSize);
    const int height = pixels.height();
    for (int y = 0; y < height; ++y) {
        char *row = bmp.data() + kHeadersSize + stride * (height - 1 - y);
        if (alpha) {
            const auto *source = reinterpret_cast<const QRgb *>(pixels.constScanLine(y));
            for (int x = 0; x < pixels.width(); ++x, row += 4) {
                row[0] = char(qBlue(source[x]));
                row[1] = char(qGreen(source[x]));
                row[2] = char(qRed(source[x]));
                row[3] = char(qAlpha(source[x]));
            }
        } else {
            std::memcpy(row, pixels.constScanLine(y), std::size_t(pixels.width()) * 3);
        }
    }
    bitmap = std::move(bmp);
    return true;
}

QImage readPlainBitmap(std::string_view bitmap) {
    if (bitmap.size() < std::size_t(kHeadersSize) || !startsWith(bitmap, "BM"))
        return {};
    const std::int64_t width = std::int32_t(get32(bitmap, 18));
    const std::int64_t height = std::int32_t(get32(bitmap, 22));
    const int bits = std::uint8_t(bitmap[28]) | std::uint8_t(bitmap[29]) << 8;
    if (bits != 24 || get32(bitmap, 30) != 0 || get32(bitmap, 10) != kHeadersSize ||
        get32(bitmap, 14) != kInfoHeaderSize || width < 1 || height < 1)
        return {};
    const std::int64_t stride = rowStride(width, bits);
    if (stride > (std::int64_t(bitmap.size()) - kHeadersSize) / height)
        return {};
    QImage picture(int(width), int(height), QImage::Format_RGB32);
    if (picture.isNull())
        return {};
    const auto *rows = reinterpret_cast<const std::uint8_t *>(bitmap.data() + kHeadersSize);
    for (std::int64_t y = 0; y < height; ++y) {
        const std::uint8_t *source = rows + stride * (height - 1 - y); // bottom row first
        auto *target = reinterpret_cast<QRgb *>(picture.scanLine(int(y)));
        for (std::int64_t x = 0; x < width; ++x, source += 3)
            target[x] = qRgb(source[2], source[1], source[0]);
    }
    return picture;
}

} // namespace bmp

using namespace bmp;

namespace {

// A little-endian 32-bit field; 0 when it lies beyond the end of the bytes.
std::int32_t fieldAt(std::string_view bytes, std::size_t offset) {
    if (bytes.size() < offset + 4)
        return 0;
    return std::int32_t(get32(bytes, offset));
}

constexpr std::size_t kWidthField = 18;
constexpr std::size_t kHeightField = 22;

int bitmapField(std::string_view image, std::size_t offset) {
    if (startsWith(image, "BM"))
        return fieldAt(image, offset);
    // A JPEG's size is in its header: decoding a whole sprite sheet only to read two numbers would
    // triple the work of the slide preview.
    if (int width = 0, height = 0; decoders::jpegSize(image, width, height))
        return offset == kWidthField ? width : height;
    std::string bitmap;
    if (!convertImage(image, FormatBmp, {}, bitmap))
        return 0;
    return fieldAt(bitmap, offset);
}

// a * b for non-negative values, or -1 when it does not fit.
std::int64_t checkedProduct(std::int64_t a, std::int64_t b) {
    if (a != 0 && b > std::numeric_limits<std::int64_t>::max() / a)
        return -1;
    return a * b;
}


} // namespace

int bitmapWidth(std::string_view image) { return bitmapField(image, kWidthField); }

int bitmapHeight(std::string_view image) { return bitmapField(image, kHeightField); }

std::string cutBitmap(std::string_view bitmap, int x, int y, int width, int height) {
    if (bitmap.size() < std::size_t(kHeadersSize))
        return {};
    const std::int64_t sourceWidth = std::int32_t(get32(bitmap, 18));
    const std::int64_t sourceHeight = std::int32_t(get32(bitmap, 22));
    const int bits = std::uint8_t(bitmap[28]) | std::uint8_t(bitmap[29]) << 8;
    if (get32(bitmap, 30) != 0)
        return {};
    int bytesPerPixel = 0;
    switch (bits) {
    case 32: bytesPerPixel = 4; break;
    case 24: bytesPerPixel = 3; break;
    case 16: bytesPerPixel = 2; break;
    case 8: bytesPerPixel = 1; break;
    default: return {}; // below 8 bits, or a depth no BMP encoder here writes
    }
    // Other writers put more between the file header and the pixels than convertImage does: a V4
    // or V5 info header, a palette of only the colours used. The pixels start where the file header
    // says; the palette follows the info header. A shorter, older info header has its fields
    // elsewhere and is not cut.
    const std::int64_t infoSize = get32(bitmap, 14);
    const std::int64_t dataOffset = get32(bitmap, 10);
    std::int64_t paletteEntries = 0;
    if (bits == 8) {
        paletteEntries = get32(bitmap, 46); // colours used; 0 means all 256
        if (paletteEntries == 0)
            paletteEntries = kPaletteEntries;
    }
    if (infoSize < kInfoHeaderSize || paletteEntries > kPaletteEntries ||
        kFileHeaderSize + infoSize + 4 * paletteEntries > dataOffset)
        return {};
    if (x < 0 || x > sourceWidth || y < 0 || y > sourceHeight || width < 1 || height < 1)
        return {};
    std::int64_t cutWidth = width;
    std::int64_t cutHeight = height;
    if (x + cutWidth > sourceWidth)
        cutWidth = sourceWidth - x;
    if (y + cutHeight > sourceHeight)
        cutHeight = sourceHeight - y;
    if (cutWidth < 1 || cutHeight < 1) // the rectangle starts on the right or bottom edge
        return {};

    const std::int64_t sourceStride = rowStride(sourceWidth, bits);
    // The header may lie about the picture's size: the rows it claims must lie inside the given
    // bytes, so that no copy below reads outside them.
    const std::int64_t claimedRows = checkedProduct(sourceStride, sourceHeight);
    if (claimedRows < 0 || claimedRows > std::int64_t(bitmap.size()) - dataOffset)
        return {};
    const std::int64_t targetStride = rowStride(cutWidth, bits);
    const std::int64_t rowBytes = cutWidth * bytesPerPixel;
    // Rows are stored bottom row first: the cut's bottom row is source row H - y - height from the bottom.
    const std::int64_t firstRow = sourceHeight - cutHeight - y;

    // Built by appending, so that no byte is written twice: this runs a thousand times per preview.
    const std::int64_t imageSize = targetStride * cutHeight;
    const std::int64_t targetOffset = bits == 8 ? kPalettedDataOffset : kHeadersSize;
    std::string cut;
    cut.reserve(std::size_t(targetOffset + imageSize));
    cut.resize(std::size_t(kHeadersSize));
    writeHeaders(cut.data(), std::int32_t(cutWidth), std::int32_t(cutHeight), bits, imageSize);
    if (bits == 8) { // always a palette of 256 entries; those the source lacks stay black
        cut.append(bitmap.data() + kFileHeaderSize + infoSize, std::size_t(4 * paletteEntries));
        cut.append(std::size_t(kPaletteSize - 4 * paletteEntries), '\0');
    }
    const char *source = bitmap.data() + dataOffset + sourceStride * firstRow + x * bytesPerPixel;
    const std::size_t padding = std::size_t(targetStride - rowBytes);
    // Only the pixels are copied; the padding at the end of each row is zero.
    for (std::int64_t row = 0; row < cutHeight; ++row) {
        cut.append(source + sourceStride * row, std::size_t(rowBytes));
        cut.append(padding, '\0');
    }
    return cut;
}

} // namespace imaging
