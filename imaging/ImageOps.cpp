#include "imaging/ImageOps.h"

#include "text/Gbk.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <leptonica/allheaders.h>
#include <gif_lib.h>
#include <png.h>
#include <turbojpeg.h>

#include <csetjmp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <unordered_map>
#include <vector>

namespace imaging {

namespace {

constexpr std::int64_t kFileHeaderSize = 14;
constexpr std::int64_t kInfoHeaderSize = 40; // the larger V4 and V5 headers begin with the same fields
constexpr std::int64_t kHeadersSize = kFileHeaderSize + kInfoHeaderSize;
constexpr std::int64_t kPaletteEntries = 256;
constexpr std::int64_t kPaletteSize = kPaletteEntries * 4;
constexpr std::int64_t kPalettedDataOffset = kHeadersSize + kPaletteSize;

// Bytes of one BMP pixel row: the row's bits rounded up to whole 32-bit words.
std::int64_t rowStride(std::int64_t width, int bitsPerPixel) { return ((width * bitsPerPixel + 31) >> 5) << 2; }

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

// A little-endian 32-bit field; 0 when it lies beyond the end of the bytes.
std::int32_t fieldAt(std::string_view bytes, std::size_t offset) {
    if (bytes.size() < offset + 4)
        return 0;
    return std::int32_t(get32(bytes, offset));
}

bool startsWith(std::string_view bytes, std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; }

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

// ---- decoding ------------------------------------------------------------------------------------

bool looksLikeJpeg(std::string_view bytes) { return startsWith(bytes, "\xFF\xD8\xFF"); }
bool looksLikePng(std::string_view bytes) { return startsWith(bytes, "\x89PNG\r\n\x1a\n"); }

struct TurboJpegDecoder {
    tjhandle handle = tjInitDecompress();
    ~TurboJpegDecoder() {
        if (handle)
            tjDestroy(handle);
    }
};

// One decoder per thread: a handle must not be shared between threads, and making one per call
// would cost more than the header it reads.
tjhandle threadJpegDecoder() {
    thread_local TurboJpegDecoder decoder;
    return decoder.handle;
}

struct JpegSize {
    int width = 0;
    int height = 0;
    int colorspace = 0;
};

bool readJpegHeader(tjhandle decoder, std::string_view jpeg, JpegSize &size) {
    if (!decoder || !looksLikeJpeg(jpeg) || jpeg.size() > std::numeric_limits<unsigned long>::max())
        return false;
    int subsampling = 0;
    return tjDecompressHeader3(decoder, reinterpret_cast<const unsigned char *>(jpeg.data()),
                               static_cast<unsigned long>(jpeg.size()), &size.width, &size.height, &subsampling,
                               &size.colorspace) == 0 &&
           size.width > 0 && size.height > 0;
}

// The header of a JPEG the fast decoder takes, and the size of the 24-bit rows of its BMP. False
// for anything it does not take (CMYK, damaged headers, oversized pictures); those go the general
// way.
bool readJpegForBitmap(tjhandle decoder, std::string_view jpeg, JpegSize &size, std::int64_t &imageSize) {
    if (!readJpegHeader(decoder, jpeg, size) || size.colorspace == TJCS_CMYK || size.colorspace == TJCS_YCCK)
        return false;
    imageSize = rowStride(size.width, 24) * size.height;
    return imageSize <= maxBitmapBytes();
}

// Decodes the JPEG into `rows`, the pixel rows of a 24-bit BMP of its size: blue-green-red,
// bottom row first. The padding after each row is left as it is.
bool decodeJpegRows(tjhandle decoder, std::string_view jpeg, const JpegSize &size, char *rows) {
    return tjDecompress2(decoder, reinterpret_cast<const unsigned char *>(jpeg.data()),
                         static_cast<unsigned long>(jpeg.size()), reinterpret_cast<unsigned char *>(rows), size.width,
                         int(rowStride(size.width, 24)), size.height, TJPF_BGR, TJFLAG_BOTTOMUP) == 0 ||
           tjGetErrorCode(decoder) == TJERR_WARNING; // a warning (e.g. a truncated scan) still gives a picture
}

// Decodes a JPEG straight into the rows of a new 24-bit BMP: no intermediate picture, no copy.
bool jpegToBitmap(std::string_view jpeg, std::string &bitmap) {
    tjhandle decoder = threadJpegDecoder();
    JpegSize size;
    std::int64_t imageSize = 0;
    if (!readJpegForBitmap(decoder, jpeg, size, imageSize))
        return false;
    std::string bmp = newBitmap(size.width, size.height, 24, imageSize); // its padding stays zero
    if (!decodeJpegRows(decoder, jpeg, size, bmp.data() + kHeadersSize))
        return false;
    bitmap = std::move(bmp);
    return true;
}

// The format the leading bytes of a picture name, for the common formats; empty otherwise.
QByteArray formatFromSignature(std::string_view bytes) {
    if (looksLikePng(bytes))
        return "png";
    if (looksLikeJpeg(bytes))
        return "jpeg";
    if (bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a"))
        return "gif";
    if (bytes.starts_with("BM"))
        return "bmp";
    return {};
}

// A picture of the size and pixel format the reader announces, all zero. The BMP reader reads into
// the picture it is given when size and format fit, and leaves the rows a short or damaged file
// lacks as they were: in a fresh picture that is whatever the memory held before, so the same file
// converted twice gave different pictures. Given this one, the missing rows are black (or
// transparent, or the palette's first colour). A null picture where the reader cannot say, or
// where the pixels would exceed the bound on a decoded picture, which the reader then refuses.
QImage clearedCanvas(QImageReader &reader) {
    const QSize size = reader.size();
    const QImage::Format pixelFormat = reader.imageFormat();
    if (size.isEmpty() || pixelFormat == QImage::Format_Invalid)
        return {};
    if (std::int64_t(size.width()) * size.height() * 4 > maxBitmapBytes()) // 4: the widest pixel read
        return {};
    QImage canvas(size, pixelFormat);
    if (!canvas.isNull())
        canvas.fill(0);
    return canvas;
}

// The first frame of any picture Qt's decoders know, read in place from the bytes.
QImage readImage(QByteArray &raw, const QByteArray &format) {
    QBuffer device(&raw);
    if (!device.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&device, format);
    // Guessing makes Qt load and ask every installed image plug-in, which costs more than most
    // pictures: a picture whose signature names its format goes to that format's reader alone.
    reader.setAutoDetectImageFormat(format.isEmpty());
    QImage image;
    if (format == "bmp")
        image = clearedCanvas(reader);
    if (!reader.read(&image))
        return {};
    return image;
}

// A JPEG decoded by the JPEG decoder straight, as the sheets are: no image plug-in to look up and
// load for the commonest picture here. A null picture for anything it does not take (CMYK, damaged
// headers, oversized pictures), which goes the general way.
QImage decodeJpeg(std::string_view jpeg) {
    tjhandle decoder = threadJpegDecoder();
    JpegSize size;
    if (!readJpegHeader(decoder, jpeg, size) || size.colorspace == TJCS_CMYK || size.colorspace == TJCS_YCCK ||
        std::int64_t(size.width) * size.height * 4 > maxBitmapBytes())
        return {};
    QImage image(size.width, size.height, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    // Format_RGB32 holds blue, green, red and 0xFF in each pixel's bytes; the decoder fills the
    // fourth byte with 0xFF.
    if (tjDecompress2(decoder, reinterpret_cast<const unsigned char *>(jpeg.data()),
                      static_cast<unsigned long>(jpeg.size()), image.bits(), size.width, int(image.bytesPerLine()),
                      size.height, TJPF_BGRX, 0) != 0 &&
        tjGetErrorCode(decoder) != TJERR_WARNING)
        return {};
    return image;
}

// ---- PNG straight through libpng ------------------------------------------------------------------
// Qt's reader looks up and loads every installed image plug-in before it reads its first picture,
// which costs more than the window's pictures together; its own PNG reader is libpng, already
// loaded with Qt, so the pictures on the screen are read with it straight. The pixels are the file's
// as Qt's reader gives them (no gamma applied). libpng reports errors by a long jump: the functions
// that set the jump point hold no object with a destructor.

struct PngSource {
    const unsigned char *next = nullptr;
    std::size_t left = 0;
};

void readPngBytes(png_structp png, png_bytep out, std::size_t length) {
    auto *source = static_cast<PngSource *>(png_get_io_ptr(png));
    if (length > source->left)
        png_error(png, "the PNG ends early");
    std::memcpy(out, source->next, length);
    source->next += length;
    source->left -= length;
}

[[noreturn]] void pngFailed(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void pngWarned(png_structp, png_const_charp) {}

struct PngReader {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFailed, pngWarned);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    ~PngReader() { png_destroy_read_struct(&png, &info, nullptr); }
};

struct PngLayout {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    bool alpha = false;
    int passes = 1;
};

// Reads the header and sets up 8-bit pixels in QImage's 32-bit order: any colour type, palette and
// transparency expanded, 16-bit samples scaled to 8, 0xFF where the file has no alpha.
bool readPngLayout(const PngReader &reader, PngLayout &layout) {
    png_structp png = reader.png;
    png_infop info = reader.info;
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    layout.width = png_get_image_width(png, info);
    layout.height = png_get_image_height(png, info);
    layout.alpha = (png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    png_set_bgr(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
#else
    png_set_swap_alpha(png);
    png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
#endif
    layout.passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return png_get_channels(png, info) == 4 && png_get_rowbytes(png, info) == std::size_t(layout.width) * 4;
}

bool readPngRows(const PngReader &reader, const PngLayout &layout, uchar *bits, qsizetype stride) {
    png_structp png = reader.png;
    if (setjmp(png_jmpbuf(png)))
        return false;
    for (int pass = 0; pass < layout.passes; ++pass)
        for (png_uint_32 row = 0; row < layout.height; ++row)
            png_read_row(png, bits + stride * qsizetype(row), nullptr);
    return true;
}

// A null picture for anything libpng refuses or a picture over the size limit; those go the general way.
QImage decodePng(std::string_view bytes) {
    PngReader reader;
    if (!reader.info)
        return {};
    PngSource source{reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size()};
    png_set_read_fn(reader.png, &source, readPngBytes);
    PngLayout layout;
    if (!readPngLayout(reader, layout) || layout.width == 0 || layout.height == 0 ||
        std::int64_t(layout.width) * layout.height * 4 > maxBitmapBytes())
        return {};
    QImage image(int(layout.width), int(layout.height), layout.alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull() || !readPngRows(reader, layout, image.bits(), image.bytesPerLine()))
        return {};
    return image;
}

QImage decodeImage(std::string_view bytes) {
    // Nothing is no picture; asking the readers would load every image plug-in to hear so.
    if (bytes.empty() || bytes.size() > std::size_t(std::numeric_limits<qsizetype>::max()))
        return {};
    if (looksLikeJpeg(bytes))
        if (QImage jpeg = decodeJpeg(bytes); !jpeg.isNull())
            return jpeg;
    QByteArray raw = QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()));
    const QByteArray format = formatFromSignature(bytes);
    QImage image = readImage(raw, format);
    // A picture its signature's reader refuses still gets every reader's chance, as before.
    if (image.isNull() && !format.isEmpty())
        image = readImage(raw, {});
    return image;
}

// ---- encoding ------------------------------------------------------------------------------------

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

int appendToString(GifFileType *gif, const GifByteType *data, int length) {
    static_cast<std::string *>(gif->UserData)->append(reinterpret_cast<const char *>(data), std::size_t(length));
    return length;
}

// A picture as palette indices, one byte per pixel, row by row.
struct IndexedPicture {
    std::vector<GifByteType> indices;
    std::vector<GifColorType> colours; // at most 256
};

GifColorType gifColour(QRgb rgb) { return {GifByteType(qRed(rgb)), GifByteType(qGreen(rgb)), GifByteType(qBlue(rgb))}; }

// The picture's own colours, when there are no more than a palette holds: such a picture needs no
// quantising and comes back exactly. False as soon as a 257th colour turns up.
bool exactPalette(const QImage &rgb, IndexedPicture &indexed) {
    std::unordered_map<QRgb, GifByteType> slotOf;
    slotOf.reserve(512);
    indexed.indices.resize(std::size_t(rgb.width()) * std::size_t(rgb.height()));
    indexed.colours.clear();
    GifByteType *index = indexed.indices.data();
    QRgb last = ~QRgb(0); // no colour: the alpha bits are masked off below
    GifByteType lastSlot = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x, ++index) {
            const QRgb colour = row[x] & 0xFFFFFF;
            if (colour != last) { // runs of one colour skip the lookup
                auto [slot, added] = slotOf.try_emplace(colour, GifByteType(indexed.colours.size()));
                if (added) {
                    if (indexed.colours.size() == 256)
                        return false;
                    indexed.colours.push_back(gifColour(colour));
                }
                last = colour;
                lastSlot = slot->second;
            }
            *index = lastSlot;
        }
    }
    return true;
}

struct PixDeleter {
    void operator()(PIX *pix) const { pixDestroy(&pix); }
};
using Pix = std::unique_ptr<PIX, PixDeleter>;

// 256 colours chosen for a picture that has more: Leptonica's median cut, without dithering, which
// keeps the picture closest to the original.
bool medianCutPalette(const QImage &rgb, IndexedPicture &indexed) {
    static const bool quiet = [] { // failures answer false here; the library's messages would go to stderr
        setMsgSeverity(L_SEVERITY_NONE);
        return true;
    }();
    (void)quiet;
    const int width = rgb.width();
    const int height = rgb.height();
    Pix truecolor(pixCreateNoInit(width, height, 32));
    if (!truecolor)
        return false;
    const l_int32 wordsPerLine = pixGetWpl(truecolor.get());
    for (int y = 0; y < height; ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        l_uint32 *target = pixGetData(truecolor.get()) + std::ptrdiff_t(y) * wordsPerLine;
        for (int x = 0; x < width; ++x)
            target[x] = l_uint32(row[x] & 0xFFFFFF) << 8; // red, green, blue from the high byte down
    }
    Pix paletted(pixMedianCutQuantGeneral(truecolor.get(), 0, 8, 256, 0, 1, 0));
    if (!paletted)
        return false;
    PIXCMAP *colourMap = pixGetColormap(paletted.get());
    const int count = colourMap ? pixcmapGetCount(colourMap) : 0;
    if (count < 1 || count > 256 || pixGetDepth(paletted.get()) != 8)
        return false;
    indexed.colours.resize(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        l_int32 red = 0, green = 0, blue = 0;
        pixcmapGetColor(colourMap, i, &red, &green, &blue);
        indexed.colours[std::size_t(i)] = {GifByteType(red), GifByteType(green), GifByteType(blue)};
    }
    indexed.indices.resize(std::size_t(width) * std::size_t(height));
    const l_int32 paletteWordsPerLine = pixGetWpl(paletted.get());
    for (int y = 0; y < height; ++y) {
        l_uint32 *line = pixGetData(paletted.get()) + std::ptrdiff_t(y) * paletteWordsPerLine;
        GifByteType *target = indexed.indices.data() + std::size_t(y) * std::size_t(width);
        for (int x = 0; x < width; ++x) {
            const l_int32 index = GET_DATA_BYTE(line, x);
            if (index >= count)
                return false;
            target[x] = GifByteType(index);
        }
    }
    return true;
}

int squaredDistance(const GifColorType &a, const GifColorType &b) {
    const int red = a.Red - b.Red, green = a.Green - b.Green, blue = a.Blue - b.Blue;
    return red * red + green * green + blue * blue;
}

// Moves every palette entry to the mean of the pixels that use it; entries no pixel uses stay.
void moveEntriesToTheirMeans(const QImage &rgb, IndexedPicture &indexed) {
    struct Sum {
        std::uint64_t red = 0, green = 0, blue = 0, count = 0;
    };
    std::vector<Sum> sums(indexed.colours.size());
    const GifByteType *index = indexed.indices.data();
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x, ++index) {
            Sum &sum = sums[*index];
            sum.red += qRed(row[x]);
            sum.green += qGreen(row[x]);
            sum.blue += qBlue(row[x]);
            ++sum.count;
        }
    }
    for (std::size_t i = 0; i < sums.size(); ++i)
        if (const Sum &sum = sums[i]; sum.count > 0) {
            const auto mean = [&sum](std::uint64_t total) { return GifByteType((total + sum.count / 2) / sum.count); };
            indexed.colours[i] = {mean(sum.red), mean(sum.green), mean(sum.blue)};
        }
}

// Gives every pixel the palette entry nearest to it. A pixel's present entry is a close first
// guess; by the triangle inequality no entry farther from that guess than the pixel's distance to
// it plus the best distance found can be nearer, and each entry's neighbours are searched in order
// of distance, so only a few are looked at.
void mapToNearestEntries(const QImage &rgb, IndexedPicture &indexed) {
    const std::size_t count = indexed.colours.size();
    struct Neighbour {
        float distance;
        GifByteType entry;
    };
    // Row i: every other entry, nearest to entry i first.
    std::vector<Neighbour> neighbours;
    neighbours.reserve(count * (count - 1));
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t j = 0; j < count; ++j)
            if (j != i)
                neighbours.push_back(
                    {std::sqrt(float(squaredDistance(indexed.colours[i], indexed.colours[j]))), GifByteType(j)});
        std::sort(neighbours.end() - std::ptrdiff_t(count - 1), neighbours.end(),
                  [](const Neighbour &a, const Neighbour &b) { return a.distance < b.distance; });
    }
    GifByteType *index = indexed.indices.data();
    QRgb previous = ~QRgb(0);
    GifByteType previousGuess = 0, previousEntry = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x, ++index) {
            const GifByteType guess = *index;
            if ((row[x] & 0xFFFFFF) == previous && guess == previousGuess) { // runs of one colour
                *index = previousEntry;
                continue;
            }
            const GifColorType pixel = gifColour(row[x]);
            int best = squaredDistance(pixel, indexed.colours[guess]);
            const float guessDistance = std::sqrt(float(best));
            float bound = 2 * guessDistance;
            GifByteType bestEntry = guess;
            const Neighbour *neighbour = neighbours.data() + std::size_t(guess) * (count - 1);
            const Neighbour *end = neighbour + (count - 1);
            // |pixel - entry| >= |guess - entry| - |pixel - guess|: once that exceeds the best
            // distance found, no entry further on is nearer.
            for (; neighbour != end && neighbour->distance < bound; ++neighbour) {
                const int distance = squaredDistance(pixel, indexed.colours[neighbour->entry]);
                if (distance < best) {
                    best = distance;
                    bestEntry = neighbour->entry;
                    bound = guessDistance + std::sqrt(float(best));
                }
            }
            *index = bestEntry;
            previous = row[x] & 0xFFFFFF;
            previousGuess = guess;
            previousEntry = bestEntry;
        }
    }
}

// The median cut sorts colours into cells of 5 bits per channel: its entries are cell centres and
// a pixel takes the entry of its cell, not the nearest one. One step of k-means at full precision
// (entries to their means, pixels to their nearest entry, entries to their means again) brings the
// picture a decibel or more closer to the original.
void refinePalette(const QImage &rgb, IndexedPicture &indexed) {
    moveEntriesToTheirMeans(rgb, indexed);
    mapToNearestEntries(rgb, indexed);
    moveEntriesToTheirMeans(rgb, indexed);
}

// A single-frame GIF: the picture's own colours when it has at most 256, else 256 chosen for it.
bool encodeGif(const QImage &image, std::string &gifBytes) {
    if (image.width() > 0xFFFF || image.height() > 0xFFFF)
        return false;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    if (rgb.isNull())
        return false;
    const int width = rgb.width();
    const int height = rgb.height();
    IndexedPicture indexed;
    if (!exactPalette(rgb, indexed)) {
        if (!medianCutPalette(rgb, indexed))
            return false;
        refinePalette(rgb, indexed);
    }
    // A GIF colour table holds a power of two entries, two at least; the unused ones stay black.
    const int bits = GifBitSize(int(indexed.colours.size()));
    indexed.colours.resize(std::size_t(1) << bits, GifColorType{0, 0, 0});
    std::unique_ptr<ColorMapObject, void (*)(ColorMapObject *)> palette(
        GifMakeMapObject(1 << bits, indexed.colours.data()), GifFreeMapObject);
    if (!palette)
        return false;

    std::string out;
    int error = 0;
    GifFileType *gif = EGifOpen(&out, appendToString, &error);
    if (!gif)
        return false;
    bool written = EGifPutScreenDesc(gif, width, height, bits, 0, palette.get()) == GIF_OK &&
                   EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_OK;
    for (int y = 0; written && y < height; ++y)
        written = EGifPutLine(gif, indexed.indices.data() + std::size_t(y) * std::size_t(width), width) == GIF_OK;
    written = EGifCloseFile(gif, &error) == GIF_OK && written; // closing writes the trailer and frees gif
    if (!written || out.empty())
        return false;
    gifBytes = std::move(out);
    return true;
}

bool encodeWithQt(const QImage &image, const char *format, std::string &encoded) {
    QByteArray bytes;
    QBuffer device(&bytes);
    if (!device.open(QIODevice::WriteOnly))
        return false;
    QImageWriter writer(&device, format);
    if (!writer.write(image) || bytes.isEmpty())
        return false;
    encoded.assign(bytes.constData(), std::size_t(bytes.size()));
    return true;
}

// Composites any transparency onto white.
QImage flattenedOnWhite(const QImage &image) {
    if (!image.hasAlphaChannel())
        return image;
    QImage flat(image.size(), QImage::Format_RGB32);
    if (flat.isNull())
        return {};
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    painter.end();
    return flat;
}

bool encodeImage(const QImage &image, int format, std::string &encoded) {
    switch (format) {
    case FormatBmp:
        return encodeBitmap(image, encoded);
    case FormatJpeg:
        return encodeWithQt(image, "jpeg", encoded);
    case FormatGif:
        return encodeGif(image, encoded);
    case FormatTiff:
        return encodeWithQt(image, "tiff", encoded);
    case FormatPng:
        return encodeWithQt(image, "png", encoded);
    default:
        return false;
    }
}

std::string_view trimSpaces(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

void writeFile(std::string_view gbkName, const std::string &bytes) {
    const std::string utf8 = text::gbkToUtf8(gbkName);
    QFile file(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes.data(), qint64(bytes.size()));
}

// ---- measuring -----------------------------------------------------------------------------------

constexpr std::size_t kWidthField = 18;
constexpr std::size_t kHeightField = 22;

int bitmapField(std::string_view image, std::size_t offset) {
    if (startsWith(image, "BM"))
        return fieldAt(image, offset);
    // A JPEG's size is in its header: decoding a whole sprite sheet only to read two numbers would
    // triple the work of the slide preview.
    JpegSize size;
    if (readJpegHeader(threadJpegDecoder(), image, size))
        return offset == kWidthField ? size.width : size.height;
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

// The general way of convertImage: any picture the decoders know, decoded whole and encoded.
bool convertDecoded(std::string_view source, int format, bool flattenOnWhite, std::string &encoded) {
    QImage image = decodeImage(source);
    if (image.isNull())
        return false;
    if (flattenOnWhite)
        image = flattenedOnWhite(image);
    return !image.isNull() && encodeImage(image, format, encoded);
}

} // namespace

bool startImageLibrary() {
    static const bool ready = [] {
        QImageReader::supportedImageFormats();
        const QList<QByteArray> writable = QImageWriter::supportedImageFormats();
        return writable.contains("jpeg") && writable.contains("png") && writable.contains("tiff");
    }();
    return ready;
}

bool convertImage(std::string_view source, int format, std::string_view fileName, std::string &result,
                  bool flattenOnWhite) {
    if (source.size() < 3 || format < FormatBmp || format > FormatPng)
        return false;
    std::string encoded;
    if (format == FormatBmp && !flattenOnWhite && jpegToBitmap(source, encoded)) {
        // a JPEG, decoded straight into the rows of the BMP
    } else if (!convertDecoded(source, format, flattenOnWhite, encoded)) {
        return false;
    }
    if (!trimSpaces(fileName).empty())
        writeFile(fileName, encoded);
    result = std::move(encoded);
    return true;
}

DecodedBitmap decodeBitmap(std::string_view picture) {
    DecodedBitmap bitmap;
    if (picture.size() < 3)
        return bitmap;
    tjhandle decoder = threadJpegDecoder();
    JpegSize size;
    std::int64_t imageSize = 0;
    if (readJpegForBitmap(decoder, picture, size, imageSize)) {
        const std::size_t length = std::size_t(kHeadersSize + imageSize);
        auto bytes = std::make_unique_for_overwrite<char[]>(length);
        writeHeaders(bytes.get(), size.width, size.height, 24, imageSize);
        const std::int64_t stride = rowStride(size.width, 24), padding = stride - std::int64_t(size.width) * 3;
        for (std::int64_t row = 0; padding > 0 && row < size.height; ++row)
            std::memset(bytes.get() + kHeadersSize + stride * row + stride - padding, 0, std::size_t(padding));
        if (decodeJpegRows(decoder, picture, size, bytes.get() + kHeadersSize)) {
            bitmap.decoded_ = std::move(bytes);
            bitmap.size_ = length;
            return bitmap;
        }
    }
    if (std::string converted; convertDecoded(picture, FormatBmp, false, converted))
        bitmap.converted_ = std::move(converted);
    return bitmap;
}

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

QImage loadImageFrame(std::string_view image) {
    if (looksLikePng(image))
        if (QImage png = decodePng(image); !png.isNull())
            return png;
    return decodeImage(image);
}

namespace {
constexpr char kStoredMarker[4] = {'P', 'I', 'X', '1'};
constexpr std::size_t kStoredHeaderSize = 16;

bool isStoredFormat(QImage::Format format) {
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
           format == QImage::Format_ARGB32_Premultiplied;
}
} // namespace

QByteArray storeDecodedPicture(const QImage &picture) {
    if (picture.isNull())
        return {};
    const QImage pixels = isStoredFormat(picture.format()) ? picture : picture.convertToFormat(QImage::Format_ARGB32);
    const std::uint32_t fields[] = {std::uint32_t(pixels.width()), std::uint32_t(pixels.height()),
                                    std::uint32_t(pixels.format())};
    const std::size_t rowBytes = std::size_t(pixels.width()) * 4;
    QByteArray stored(qsizetype(kStoredHeaderSize + rowBytes * std::size_t(pixels.height())), Qt::Uninitialized);
    std::memcpy(stored.data(), kStoredMarker, sizeof kStoredMarker);
    std::memcpy(stored.data() + sizeof kStoredMarker, fields, sizeof fields);
    for (int y = 0; y < pixels.height(); ++y)
        std::memcpy(stored.data() + kStoredHeaderSize + rowBytes * std::size_t(y), pixels.constScanLine(y), rowBytes);
    return stored;
}

QImage readStoredPicture(std::string_view stored) {
    if (stored.size() < kStoredHeaderSize || !stored.starts_with(std::string_view(kStoredMarker, 4)))
        return {};
    std::uint32_t fields[3] = {};
    std::memcpy(fields, stored.data() + sizeof kStoredMarker, sizeof fields);
    const std::uint32_t width = fields[0], height = fields[1];
    const auto format = QImage::Format(fields[2]);
    if (width == 0 || height == 0 || width > 65535 || height > 65535 || !isStoredFormat(format) ||
        std::uint64_t(stored.size() - kStoredHeaderSize) != std::uint64_t(width) * 4 * height)
        return {};
    // Qt never writes to the pixels of an image made over constant bytes: it copies them first.
    return QImage(reinterpret_cast<const uchar *>(stored.data() + kStoredHeaderSize), int(width), int(height),
                  qsizetype(width) * 4, format);
}

} // namespace imaging
