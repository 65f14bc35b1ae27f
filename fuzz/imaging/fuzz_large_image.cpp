// Large pictures from a few bytes: the input declares a width and a height of up to kMaxPixels
// pixels and the kind of file, and the harness writes that file around the rest of the input (a
// whole BMP or PNG of the pattern, or a GIF or JPEG whose header declares the size and whose
// picture data ends early), then converts it. Input: a control byte (bits 0-2 the target format,
// 1 to 5; bit 3 flattens on white; bits 4-5 the kind of source: BMP, PNG, GIF, JPEG; bit 6 cuts
// the source's pixel data short), width and height as 24-bit little-endian numbers, the pattern.

#include "Check.h"
#include "imaging/ImageOps.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QtGlobal>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

using fuzzcheck::require;

namespace {

// 4 M pixels: nearly three times the program's sprite sheets, in any shape up to wider than a GIF
// or JPEG can be; the slowest conversion of the largest (many colours to GIF, flattened) stays
// near a second, and memory far within libFuzzer's bound.
constexpr std::int64_t kMaxPixels = 4 << 20;

std::string g_jpegTemplate; // a small baseline JPEG whose frame header is rewritten

void put16le(std::string &s, unsigned v) { s += char(v & 0xFF), s += char(v >> 8 & 0xFF); }
void put32le(std::string &s, std::uint32_t v) { put16le(s, v & 0xFFFF), put16le(s, v >> 16); }
void put32be(std::string &s, std::uint32_t v) {
    s += char(v >> 24), s += char(v >> 16 & 0xFF), s += char(v >> 8 & 0xFF), s += char(v & 0xFF);
}
unsigned take24(const std::uint8_t *at) { return at[0] | at[1] << 8 | at[2] << 16; }
std::uint32_t read32le(std::string_view s, size_t at) {
    const auto *p = reinterpret_cast<const unsigned char *>(s.data()) + at;
    return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24;
}
std::uint32_t read32be(std::string_view s, size_t at) {
    const auto *p = reinterpret_cast<const unsigned char *>(s.data()) + at;
    return std::uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

// `size` bytes of the pattern repeated, doubling what is there (a byte-wise loop would cost more
// than the conversion).
std::string tiled(std::string_view pattern, size_t size) {
    std::string out(pattern.substr(0, size));
    out.reserve(size);
    while (out.size() < size)
        out.append(out, 0, std::min(out.size(), size - out.size()));
    return out;
}

std::string bmp(unsigned width, unsigned height, std::string_view pattern, bool cut) {
    const unsigned bits = std::array{8u, 24u, 32u}[static_cast<unsigned char>(pattern[0]) % 3];
    const std::uint64_t stride = ((std::uint64_t(width) * bits + 31) >> 5) << 2;
    const std::uint32_t palette = bits == 8 ? 1024 : 0;
    const std::uint32_t offset = 54 + palette;
    const std::uint64_t pixels = cut ? std::min<std::uint64_t>(pattern.size(), stride * height) : stride * height;
    std::string out = "BM";
    put32le(out, std::uint32_t(offset + stride * height));
    put32le(out, 0);
    put32le(out, offset);
    put32le(out, 40);
    put32le(out, width);
    put32le(out, height);
    put16le(out, 1);
    put16le(out, bits);
    for (int i = 0; i < 6; ++i)
        put32le(out, 0);
    out += tiled(pattern, palette);
    out += tiled(pattern, pixels);
    return out;
}

std::string pngChunk(std::string_view kind, std::string_view data) {
    std::string out;
    put32be(out, std::uint32_t(data.size()));
    const std::string typed = std::string(kind) + std::string(data);
    out += typed;
    // CRC-32 of the type and the data, as PNG requires.
    std::uint32_t crc = 0xFFFFFFFF;
    for (const char c : typed) {
        crc ^= static_cast<unsigned char>(c);
        for (int k = 0; k < 8; ++k)
            crc = crc & 1 ? 0xEDB88320 ^ (crc >> 1) : crc >> 1;
    }
    put32be(out, ~crc);
    return out;
}

std::string png(unsigned width, unsigned height, std::string_view pattern, bool cut) {
    // Gray, RGB, palette or RGBA at 8 bits; every row without a filter.
    const auto type = std::array{0, 2, 3, 6}[static_cast<unsigned char>(pattern[0]) % 4];
    const std::uint64_t channels = type == 2 ? 3 : type == 6 ? 4 : 1;
    std::string header;
    put32be(header, width);
    put32be(header, height);
    header += std::string{8, char(type), 0, 0, 0};
    const std::uint64_t rowBytes = 1 + channels * width;
    std::string rows = tiled(pattern, cut ? std::min<std::uint64_t>(pattern.size(), rowBytes * height) : rowBytes * height);
    for (std::uint64_t at = 0; at < rows.size(); at += rowBytes)
        rows[at] = 0;
    const QByteArray packed = qCompress(QByteArray::fromRawData(rows.data(), qsizetype(rows.size())), 1);
    std::string out = "\x89PNG\r\n\x1a\n" + pngChunk("IHDR", header);
    if (type == 3)
        out += pngChunk("PLTE", tiled(pattern, 768));
    out += pngChunk("IDAT", std::string_view(packed.constData(), size_t(packed.size())).substr(4)); // zlib data behind Qt's length
    return out + pngChunk("IEND", "");
}

// A GIF of the declared size whose image data is the pattern, in sub-blocks, ended early unless
// it happens to hold an end code: the decoder meets large sizes with little data.
std::string gif(unsigned width, unsigned height, std::string_view pattern) {
    std::string out = "GIF89a";
    put16le(out, width);
    put16le(out, height);
    out += std::string{char(0xF7), 0, 0};
    out += tiled(pattern, 768);
    out += ',';
    put16le(out, 0);
    put16le(out, 0);
    put16le(out, width);
    put16le(out, height);
    out += std::string{0, 8};
    for (size_t at = 0; at < pattern.size(); at += 255) {
        const std::string_view block = pattern.substr(at, 255);
        out += char(block.size());
        out += block;
    }
    return out + std::string{0, ';'};
}

// The template JPEG with the size in its frame header replaced: its scan covers 8 x 8 pixels and
// the decoder fills the rest of the declared picture.
std::string jpeg(unsigned width, unsigned height) {
    std::string out = g_jpegTemplate;
    const size_t frame = out.find("\xFF\xC0");
    out[frame + 5] = char(height >> 8), out[frame + 6] = char(height & 0xFF);
    out[frame + 7] = char(width >> 8), out[frame + 8] = char(width & 0xFF);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    imaging::startImageLibrary();
    // Room for the largest picture at 32 bits and a copy of it: the program's own bound of 256 MB
    // stays above what any input here asks for.
    QImageReader::setAllocationLimit(int(kMaxPixels * 4 * 2 >> 20));
    QImage small(8, 8, QImage::Format_RGB32);
    small.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    small.save(&buffer, "JPEG");
    g_jpegTemplate = bytes.toStdString();
    require(g_jpegTemplate.find("\xFF\xC0") != std::string::npos, "the JPEG template is not baseline");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 8)
        return 0;
    const int control = data[0];
    const int format = 1 + (control & 7) % 5;
    const bool flatten = control & 8;
    const int kind = control >> 4 & 3;
    const bool cut = control & 64;
    // The largest size a file of the kind can declare; the height shrinks until the picture fits.
    const unsigned widest = kind >= 2 ? 0xFFFF : 0xFFFFFF;
    const unsigned width = 1 + take24(data + 1) % widest;
    unsigned height = 1 + take24(data + 4) % widest;
    height = unsigned(std::max<std::int64_t>(1, std::min<std::int64_t>(height, kMaxPixels / width)));
    if (std::int64_t(width) * height > kMaxPixels)
        return 0;
    const std::string_view pattern(reinterpret_cast<const char *>(data + 7), size - 7);

    const std::string source = kind == 0   ? bmp(width, height, pattern, cut)
                               : kind == 1 ? png(width, height, pattern, cut)
                               : kind == 2 ? gif(width, height, pattern)
                                           : jpeg(width, height);
    std::string result;
    if (!imaging::convertImage(source, format, "", result, flatten))
        return 0;
    require(!result.empty(), "a conversion answered true without bytes");
    // What was written holds the declared size, or the format cannot hold it and nothing was written.
    switch (format) {
    case imaging::FormatBmp:
        require(result.compare(0, 2, "BM") == 0 && read32le(result, 18) == width && read32le(result, 22) == height,
                "the BMP does not hold the declared size");
        // Its last pixel can be cut out of it, as the preview cuts tiles.
        require(imaging::cutBitmap(result, int(width) - 1, int(height) - 1, 16, 16).size() >= 58,
                "the last pixel of a large BMP cannot be cut");
        break;
    case imaging::FormatPng:
        require(read32be(result, 16) == width && read32be(result, 20) == height, "the PNG does not hold the declared size");
        break;
    case imaging::FormatGif:
        require(width <= 0xFFFF && height <= 0xFFFF && (read32le(result, 6) == (width | height << 16)),
                "the GIF does not hold the declared size");
        break;
    case imaging::FormatJpeg:
        require(width <= 65500 && height <= 65500, "a JPEG beyond its widest size was written");
        break;
    default:
        break;
    }
    return 0;
}
