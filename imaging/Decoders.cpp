// The fast decoders (JPEG and PNG straight through their libraries) and Qt's readers for the rest.

#include "imaging/Decoders.h"

#include "imaging/Bitmap.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <png.h>
#include <turbojpeg.h>

#include <csetjmp>

#include <cstdint>
#include <cstring>
#include <limits>

namespace imaging::decoders {

using namespace bmp;

namespace {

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

} // namespace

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

bool looksLikeJpeg(std::string_view bytes) { return startsWith(bytes, "\xFF\xD8\xFF"); }
bool looksLikePng(std::string_view bytes) { return startsWith(bytes, "\x89PNG\r\n\x1a\n"); }

bool jpegSize(std::string_view jpeg, int &width, int &height) {
    JpegSize size;
    if (!readJpegHeader(threadJpegDecoder(), jpeg, size))
        return false;
    width = size.width;
    height = size.height;
    return true;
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
std::unique_ptr<char[]> jpegToUnclearedBitmap(std::string_view jpeg, std::size_t &length) {
    tjhandle decoder = threadJpegDecoder();
    JpegSize size;
    std::int64_t imageSize = 0;
    if (!readJpegForBitmap(decoder, jpeg, size, imageSize))
        return nullptr;
    const std::size_t total = std::size_t(kHeadersSize + imageSize);
    auto bytes = std::make_unique_for_overwrite<char[]>(total);
    writeHeaders(bytes.get(), size.width, size.height, 24, imageSize);
    const std::int64_t stride = rowStride(size.width, 24), padding = stride - std::int64_t(size.width) * 3;
    for (std::int64_t row = 0; padding > 0 && row < size.height; ++row)
        std::memset(bytes.get() + kHeadersSize + stride * row + stride - padding, 0, std::size_t(padding));
    if (!decodeJpegRows(decoder, jpeg, size, bytes.get() + kHeadersSize))
        return nullptr;
    length = total;
    return bytes;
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

} // namespace imaging::decoders
