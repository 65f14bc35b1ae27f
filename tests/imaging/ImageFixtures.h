#pragma once
// Pictures generated at test time for the image operation tests.

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fixtures {

// Every pixel a colour of its own: red = x low byte, green = y low byte, blue = the high bits of both.
QRgb positionColor(int x, int y);
QImage positionImage(int width, int height, bool withAlpha = false);

// A sprite sheet of 10 x 10 flat regions, each in the colour regionColor(column, row).
QRgb regionColor(int column, int row);
QImage regionSheet(int width = 1600, int height = 900);

// A picture with the detail of a photograph: gradients, grain and soft-edged shapes in many colours.
QImage photoLike(int width, int height, unsigned seed);

// The picture encoded by Qt ("png", "jpeg", ...).
std::string encode(const QImage &image, const char *format, int quality = -1);

// A GIF of one frame per colour, each filling the whole picture.
std::string animatedGif(int width, int height, const std::vector<QRgb> &frameColors);

// A hand-made uncompressed BMP, bottom row first. After the file header come the info header
// (40 bytes, or 108 and 124 as V4 and V5 headers are), the palette at 8 bits (256 entries, or as
// many as colours used says), then the rows. Pixel bytes are a function of their position, so any
// copy can be checked byte for byte.
struct Bmp {
    int width = 0;
    int height = 0;
    int bits = 24;
    std::uint32_t compression = 0;
    int infoSize = 40;
    int paletteEntries = 256;
};
std::string makeBmp(const Bmp &shape);
std::uint8_t patternByte(int x, int y, int byteIndex);
// The palette of an 8-bit BMP: the bytes between its info header and its pixels.
std::string_view paletteBytes(std::string_view bmp);

// The bytes of pixel (x, y), counted from the top, of an uncompressed BMP whose rows start at the
// offset written in its header.
std::string_view pixelBytes(std::string_view bmp, int x, int y);

// Little-endian header fields.
std::int32_t field32(std::string_view bytes, std::size_t offset);
int field16(std::string_view bytes, std::size_t offset);

// Side-by-side checks against ImageMagick, a converter nobody here wrote. A test is skipped
// without it; it gets a temporary folder (removed again however the test ends) that holds
// ImageMagick's built-in photograph of 70 x 46 pixels as rose.png.
class ImageMagickTest : public testing::Test {
protected:
    void SetUp() override;
    QString path(const QString &name) const { return dir.filePath(name); }
    // Runs an ImageMagick program ("convert", "compare", ...) in the folder; answers its exit code
    // (-1 when it did not run) and leaves what it printed in `output`.
    int magick(const char *program, const QStringList &arguments, std::string *output = nullptr) const;

    QTemporaryDir dir;
};

void writeFile(const QString &path, std::string_view bytes);
std::string readFile(const QString &path);

} // namespace fixtures
