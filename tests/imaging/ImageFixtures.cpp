/*
 * Builds the pictures and files the image tests need: synthetic QImages, Qt-encoded bytes, a
 * multi-frame GIF written through giflib into a string, and hand-made BMPs whose pixel bytes
 * depend only on position. The BMP readers field32, field16, paletteBytes and pixelBytes decode
 * the header fields that makeBmp writes, so tests can check a cut against its source byte for
 * byte. ImageMagickTest gives each test a temporary folder, seeds it with rose.png in SetUp, and
 * runs ImageMagick programs there through magick.
 */
#include "ImageFixtures.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>

#include <gif_lib.h>

#include <random>
#include <stdexcept>

namespace fixtures {

// For x = 300 and y = 260 this gives red 44, green 4 and blue (1 << 4 | 1) = 17. Colours stay
// distinct for positions below 4096.
QRgb positionColor(int x, int y) { return qRgb(x & 0xFF, y & 0xFF, ((x >> 8) << 4 | (y >> 8)) & 0xFF); }

QImage positionImage(int width, int height, bool withAlpha) {
    QImage image(width, height, withAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const QRgb c = positionColor(x, y);
            // The alpha varies with position, (x * 7 + y) & 0xFF, so alpha handling is checkable
            // per pixel too.
            image.setPixel(x, y, withAlpha ? qRgba(qRed(c), qGreen(c), qBlue(c), (x * 7 + y) & 0xFF) : c);
        }
    return image;
}

// Columns and rows 0..9 give red and green from 10 to 235, and blue falls 12 per step down to 39,
// so neighbouring regions differ by at least 12 in each channel.
QRgb regionColor(int column, int row) { return qRgb(column * 25 + 10, row * 25 + 10, 255 - (column + row) * 12); }

QImage regionSheet(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, regionColor(x * 10 / width, y * 10 / height));
    return image;
}

QImage photoLike(int width, int height, unsigned seed) {
    QImage image(width, height, QImage::Format_RGB32);
    // Every value is drawn from this generator in a fixed order, so one seed always yields the
    // same picture.
    std::mt19937 random{seed};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int grain = int(random() % 9);
            image.setPixel(x, y, qRgb((x * 255 / width + grain) & 0xFF, (y * 200 / height + 30 + grain) & 0xFF,
                                      (255 - (x + y) * 128 / (width + height) - grain) & 0xFF));
        }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int shape = 0; shape < 40; ++shape) {
        QColor colour = QColor::fromRgb(random() & 0xFFFFFF);
        colour.setAlpha(120 + int(random() % 120));
        painter.setBrush(colour);
        painter.drawEllipse(int(random() % unsigned(width)), int(random() % unsigned(height)),
                            8 + int(random() % unsigned(width / 4)), 8 + int(random() % unsigned(height / 4)));
    }
    painter.end();
    return image;
}

std::string encode(const QImage &image, const char *format, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // Qt treats the default quality of -1 as the writer's own default.
    writer.setQuality(quality);
    if (!writer.write(image))
        throw std::runtime_error("cannot encode the fixture as " + std::string(format));
    return bytes.toStdString();
}

namespace {
int appendTo(GifFileType *gif, const GifByteType *data, int length) {
    // EGifOpen stores the target string as UserData. Returning `length` reports every byte as
    // written.
    static_cast<std::string *>(gif->UserData)->append(reinterpret_cast<const char *>(data), std::size_t(length));
    return length;
}
} // namespace

std::string animatedGif(int width, int height, const std::vector<QRgb> &frameColors) {
    std::string out;
    int error = 0;
    GifFileType *gif = EGifOpen(&out, appendTo, &error);
    // Entries past the number of frames stay black. Frame i is drawn entirely in palette index i.
    GifColorType colors[256] = {};
    for (std::size_t i = 0; i < frameColors.size(); ++i)
        colors[i] = {GifByteType(qRed(frameColors[i])), GifByteType(qGreen(frameColors[i])),
                     GifByteType(qBlue(frameColors[i]))};
    ColorMapObject *map = GifMakeMapObject(256, colors);
    // GIF89 is set because the graphic control extension written for each frame belongs to that
    // version.
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, width, height, 8, 0, map);
    for (std::size_t i = 0; i < frameColors.size(); ++i) {
        // A graphic control block with a delay of 10 hundredths, as animations carry.
        GifByteType control[4] = {0, 10, 0, 0};
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
        EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr);
        std::vector<GifPixelType> line(static_cast<std::size_t>(width), static_cast<GifPixelType>(i));
        for (int y = 0; y < height; ++y)
            EGifPutLine(gif, line.data(), width);
    }
    // Closing writes the trailer through appendTo, so `out` is complete only after this call.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

namespace {
void put32(std::string &bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xFF);
}
std::int64_t strideOf(int width, int bits) { return ((std::int64_t(width) * bits + 31) >> 5) << 2; }
} // namespace

// Wraps modulo 256: pixel (1, 2) byte 0 is 3 + 14 + 0 + 1 = 18.
std::uint8_t patternByte(int x, int y, int byteIndex) { return std::uint8_t(x * 3 + y * 7 + byteIndex * 101 + 1); }

std::string makeBmp(const Bmp &shape) {
    const std::int64_t paletteOffset = 14 + shape.infoSize;
    const std::int64_t offset = paletteOffset + (shape.bits == 8 ? 4 * shape.paletteEntries : 0);
    const std::int64_t stride = strideOf(shape.width, shape.bits);
    // Every byte not written below keeps 0xEE, so source padding is nonzero and a cut that copies
    // it shows up as dirty.
    std::string bmp(std::size_t(offset + stride * shape.height), '\xEE'); // padding visible as 0xEE
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(bmp, 2, std::uint32_t(bmp.size()));
    put32(bmp, 6, 0);
    put32(bmp, 10, std::uint32_t(offset));
    put32(bmp, 14, std::uint32_t(shape.infoSize));
    put32(bmp, 18, std::uint32_t(shape.width));
    put32(bmp, 22, std::uint32_t(shape.height));
    // One 32-bit write fills two 16-bit fields: planes = 1 at offset 26 and the depth at offset
    // 28.
    put32(bmp, 26, 1 | std::uint32_t(shape.bits) << 16);
    put32(bmp, 30, shape.compression);
    for (std::size_t at = 34; at < 54; ++at)
        bmp[at] = 0;
    // The colours-used field at 46 is set only for a short palette; 0 there means a full 256
    // entries.
    if (shape.bits == 8 && shape.paletteEntries != 256)
        put32(bmp, 46, std::uint32_t(shape.paletteEntries));
    for (std::int64_t at = 54; at < paletteOffset; ++at) // the fields of a larger header: masks, colour space
        bmp[std::size_t(at)] = 0x5A;
    if (shape.bits == 8)
        for (int i = 0; i < 4 * shape.paletteEntries; ++i)
            bmp[std::size_t(paletteOffset + i)] = char(255 - i % 256);
    const int bytesPerPixel = shape.bits / 8;
    for (int y = 0; y < shape.height; ++y) {
        // Rows are stored bottom up: picture row 0 goes to the last stride of the data.
        const std::int64_t row = offset + stride * (shape.height - 1 - y);
        for (int x = 0; x < shape.width; ++x)
            for (int b = 0; b < bytesPerPixel; ++b)
                bmp[std::size_t(row + std::int64_t(x) * bytesPerPixel + b)] = char(patternByte(x, y, b));
    }
    return bmp;
}

std::string_view paletteBytes(std::string_view bmp) {
    // The palette is whatever lies between the end of the info header (14 + its size) and the data
    // offset, so it is empty for depths without one.
    const std::size_t start = 14 + std::size_t(field32(bmp, 14));
    return bmp.substr(start, std::size_t(field32(bmp, 10)) - start);
}

std::int32_t field32(std::string_view bytes, std::size_t offset) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | std::uint8_t(bytes.at(offset + i));
    return std::int32_t(value);
}

int field16(std::string_view bytes, std::size_t offset) {
    return std::uint8_t(bytes.at(offset)) | std::uint8_t(bytes.at(offset + 1)) << 8;
}

std::string_view pixelBytes(std::string_view bmp, int x, int y) {
    const int width = field32(bmp, 18);
    const int height = field32(bmp, 22);
    const int bits = field16(bmp, 28);
    // Only positive heights and whole-byte depths are handled, with y counted from the top: row y
    // sits height - 1 - y strides after the data offset.
    const std::int64_t row = field32(bmp, 10) + strideOf(width, bits) * (height - 1 - y);
    return bmp.substr(std::size_t(row + std::int64_t(x) * (bits / 8)), std::size_t(bits / 8));
}

void ImageMagickTest::SetUp() {
    if (!QFile::exists(QStringLiteral("/usr/bin/convert")))
        GTEST_SKIP() << "ImageMagick is not installed";
    ASSERT_TRUE(dir.isValid());
    // "rose:" is ImageMagick's built-in image, and it is written into the temporary folder for the
    // tests.
    ASSERT_EQ(magick("convert", {"rose:", "rose.png"}), 0);
}

int ImageMagickTest::magick(const char *program, const QStringList &arguments, std::string *output) const {
    QProcess process;
    process.setWorkingDirectory(dir.path());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("/usr/bin/") + QLatin1String(program), arguments);
    // Both a run of more than 120 seconds and a crash answer -1, so a caller can tell them apart
    // from a real exit code.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    if (output)
        *output = process.readAll().toStdString();
    return process.exitCode();
}

void writeFile(const QString &path, std::string_view bytes) {
    QFile file(path);
    // Fails loudly when the open fails or the write is short, rather than leaving a partial file
    // for a later step.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()))
        throw std::runtime_error("cannot write " + path.toStdString());
}

std::string readFile(const QString &path) {
    QFile file(path);
    // Answers empty bytes when the file cannot be opened; the tests catch this with their size
    // checks.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().toStdString();
}

} // namespace fixtures
