#include "ImageFixtures.h"
#include "imaging/ImageOps.h"
#include "text/Gbk.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

using namespace imaging;
using namespace fixtures;

namespace {

const std::string kPngSignature = "\x89PNG\r\n\x1A\n";

const std::string &smallPng() {
    static const std::string png = encode(positionImage(37, 21), "png");
    return png;
}

const std::string &sheetJpeg() {
    static const std::string jpeg = encode(regionSheet(), "jpeg", 90);
    return jpeg;
}

QImage decoded(std::string_view bytes) {
    return QImage::fromData(reinterpret_cast<const uchar *>(bytes.data()), qsizetype(bytes.size()));
}

// The largest difference of one colour channel between two pictures of the same size.
int largestDifference(const QImage &a, const QImage &b) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    int largest = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int column = 0; column < x.width(); ++column) {
            const QRgb p = x.pixel(column, row), q = y.pixel(column, row);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q))});
        }
    return largest;
}

std::string randomBytes(std::size_t count, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(count, '\0');
    for (char &b : bytes)
        b = char(generator() & 0xFF);
    return bytes;
}

TEST(ConvertImage, EncodesEveryFormatAndKeepsThePicture) {
    struct Case {
        int format;
        std::vector<std::string> signatures; // any one of them starts the result
        bool lossless;
    };
    const Case cases[] = {
        {1, {"BM"}, true},
        {2, {"\xFF\xD8\xFF"}, false},
        {3, {"GIF87a", "GIF89a"}, false},
        {4, {std::string("II*\0", 4), std::string("MM\0*", 4)}, true},
        {5, {kPngSignature}, true},
    };
    const QImage original = decoded(smallPng());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        std::string result;
        ASSERT_TRUE(convertImage(smallPng(), c.format, "", result));
        bool signed_ = false;
        for (const std::string &signature : c.signatures)
            signed_ = signed_ || result.starts_with(signature);
        EXPECT_TRUE(signed_) << result.substr(0, 8);
        const QImage back = decoded(result);
        ASSERT_EQ(back.size(), original.size());
        if (c.lossless)
            EXPECT_EQ(largestDifference(back, original), 0);
        else
            EXPECT_LT(largestDifference(back, original), 48);
    }
}

// A GIF palette holds 256 colours of full 8-bit precision: a picture of no more colours than that
// comes back exactly, whatever its colours are.
TEST(ConvertImageToGif, KeepsEveryColourOfAPictureThatFitsItsPalette) {
    const auto filled = [](int width, int height, QRgb colour) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(colour);
        return image;
    };
    QImage checker(9, 7, QImage::Format_RGB32);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x)
            checker.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    QImage full(16, 16, QImage::Format_RGB32); // 256 colours, every channel value from 0 to 255
    for (int i = 0; i < 256; ++i)
        full.setPixel(i % 16, i / 16, qRgb(i, 255 - i, (i * 97 + 13) & 0xFF));
    QImage bands(640, 480, QImage::Format_RGB32); // a large picture of a few colours
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            bands.setPixel(x, y, qRgb(x / 80 * 36 + 1, 255 - y / 120, 7));
    const std::pair<const char *, QImage> cases[] = {
        {"white", filled(10, 10, qRgb(255, 255, 255))},
        {"red", filled(1, 1, qRgb(255, 0, 0))},
        {"one odd colour", filled(33, 17, qRgb(1, 130, 253))},
        {"black and white", checker},
        {"256 colours", full},
        {"32 colours over 640 x 480", bands},
        {"sheet of 100 regions", regionSheet(400, 300)},
    };
    for (const auto &[name, picture] : cases) {
        SCOPED_TRACE(name);
        std::string gif;
        ASSERT_TRUE(convertImage(encode(picture, "png"), FormatGif, "", gif));
        const QImage back = decoded(gif);
        ASSERT_EQ(back.size(), picture.size());
        EXPECT_EQ(largestDifference(back, picture), 0) << "top left comes back as " << std::hex << back.pixel(0, 0);
    }
}

class GifBesideImageMagick : public ImageMagickTest {
protected:
    // ImageMagick's PSNR of `picture` against `original`, both files in the folder.
    double psnr(const QString &original, const QString &picture) const {
        std::string printed;
        const int exit = magick("compare", {"-metric", "PSNR", original, picture, "null:"}, &printed);
        if (exit < 0 || exit > 1) // 1 means the pictures differ
            throw std::runtime_error("compare failed: " + printed);
        return std::stod(printed);
    }
};

// A photograph needs more colours than a palette holds: its GIF must still come back at least as
// close to the original as ImageMagick's GIF of the same picture (both measured by ImageMagick).
TEST_F(GifBesideImageMagick, PhotographsComeBackAtLeastAsCloseAsImageMagicksGif) {
    // ImageMagick's built-in photograph, a seeded fractal landscape, and a generated picture.
    ASSERT_EQ(magick("convert", {"-size", "320x240", "-seed", "7", "plasma:fractal", "plasma.png"}), 0);
    writeFile(path("generated.png"), encode(photoLike(400, 300, 5), "png"));
    for (const QString name : {"rose", "plasma", "generated"}) {
        SCOPED_TRACE(name.toStdString());
        const QString png = name + ".png";
        std::string gif;
        ASSERT_TRUE(convertImage(readFile(path(png)), FormatGif, "", gif));
        writeFile(path(name + "-ours.gif"), gif);
        ASSERT_EQ(magick("convert", {png, name + "-magick.gif"}), 0);
        const double ours = psnr(png, name + "-ours.gif");
        const double theirs = psnr(png, name + "-magick.gif");
        std::printf("GIF of %s: PSNR %.2f dB, ImageMagick's %.2f dB\n", qPrintable(name), ours, theirs);
        EXPECT_GE(ours, theirs);
    }
}

TEST(ConvertImage, RefusesAndLeavesTheResultAsItWas) {
    struct Case {
        std::string source;
        int format;
    };
    const Case cases[] = {
        {"\x89P", 1},                      // fewer than 3 bytes
        {"", 5},                           //
        {smallPng(), 7},                   // no such format
        {smallPng(), 0},                   //
        {"no picture at all, just text", 1}, // does not decode
        {randomBytes(5000, 7), 5},         //
    };
    for (const Case &c : cases) {
        std::string result = "kept";
        EXPECT_FALSE(convertImage(c.source, c.format, "", result)) << c.source.size() << " bytes, format " << c.format;
        EXPECT_EQ(result, "kept");
        if (c.format == 1) {
            EXPECT_TRUE(decodeBitmap(c.source).bytes().empty());
        }
    }
}

TEST(ConvertImage, WritesTheFileOnlyForANameThatIsNotBlank) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    std::string result;
    EXPECT_TRUE(convertImage(smallPng(), 1, "   ", result));
    QDir::setCurrent(previous);
    EXPECT_TRUE(result.starts_with("BM"));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());

    // A GBK name reaches the file system as UTF-8; an existing, longer file is replaced.
    const QString path = dir.filePath(QStringLiteral("预览图.png"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(100000, 'x'));
    }
    result.clear();
    ASSERT_TRUE(convertImage(smallPng(), 5, text::gbk(path.toStdString()), result));
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll().toStdString(), result);
    EXPECT_TRUE(result.starts_with(kPngSignature));

    // A failed conversion writes nothing.
    const QString untouched = dir.filePath("never.bmp");
    EXPECT_FALSE(convertImage("xyz", 1, untouched.toStdString(), result));
    EXPECT_FALSE(QFile::exists(untouched));
}

TEST(ConvertImage, AlphaIsKeptInBmpOrFlattenedOnWhite) {
    QImage picture(4, 1, QImage::Format_ARGB32);
    picture.setPixel(0, 0, qRgba(10, 20, 30, 0));   // fully transparent
    picture.setPixel(1, 0, qRgba(255, 0, 0, 255));  // opaque red
    picture.setPixel(2, 0, qRgba(0, 0, 255, 128));  // half transparent blue
    picture.setPixel(3, 0, qRgba(0, 200, 0, 255));  // opaque green
    const std::string png = encode(picture, "png");

    std::string kept;
    ASSERT_TRUE(convertImage(png, 1, "", kept));
    EXPECT_EQ(field16(kept, 28), 32);
    EXPECT_EQ(pixelBytes(kept, 2, 0), std::string("\xFF\x00\x00\x80", 4)); // blue, green, red, alpha
    EXPECT_EQ(pixelBytes(kept, 0, 0), std::string("\x1E\x14\x0A\x00", 4));

    std::string flat;
    ASSERT_TRUE(convertImage(png, 1, "", flat, true));
    EXPECT_EQ(field16(flat, 28), 24);
    EXPECT_EQ(pixelBytes(flat, 0, 0), "\xFF\xFF\xFF");
    EXPECT_EQ(pixelBytes(flat, 1, 0), std::string("\x00\x00\xFF", 3));
    const std::string_view half = pixelBytes(flat, 2, 0);
    EXPECT_EQ(std::uint8_t(half[0]), 255);
    EXPECT_NEAR(std::uint8_t(half[1]), 127, 1);
    EXPECT_NEAR(std::uint8_t(half[2]), 127, 1);

    // A flattened PNG has no alpha left.
    std::string flatPng;
    ASSERT_TRUE(convertImage(png, 5, "", flatPng, true));
    EXPECT_FALSE(decoded(flatPng).hasAlphaChannel());
}

// Sprite sheets are decoded straight into BMP rows; the picture must be the one Qt's decoder
// sees, also for the JPEG kinds that take the general way.
TEST(ConvertImage, JpegToBmpMatchesTheGeneralDecoder) {
    QImage grey = regionSheet(320, 180).convertToFormat(QImage::Format_Grayscale8);
    std::vector<std::pair<std::string, std::string>> jpegs = {
        {"colour sheet", sheetJpeg()},
        {"grey", encode(grey, "jpeg")},
        {"progressive", [] {
             QImage sheet = regionSheet(333, 177);
             QByteArray bytes;
             QBuffer buffer(&bytes);
             buffer.open(QIODevice::WriteOnly);
             QImageWriter writer(&buffer, "jpeg");
             writer.setProgressiveScanWrite(true);
             writer.write(sheet);
             return bytes.toStdString();
         }()},
    };
    { // CMYK, which the direct decoder leaves to Qt
        const QImage sheet = regionSheet(64, 48).convertToFormat(QImage::Format_RGBX8888);
        std::vector<unsigned char> cmyk(std::size_t(64 * 48 * 4));
        for (int i = 0; i < 64 * 48; ++i) {
            const uchar *p = sheet.constBits() + 4 * i;
            cmyk[4 * i] = 255 - p[0];
            cmyk[4 * i + 1] = 255 - p[1];
            cmyk[4 * i + 2] = 255 - p[2];
            cmyk[4 * i + 3] = 0;
        }
        tjhandle compressor = tjInitCompress();
        unsigned char *out = nullptr;
        unsigned long size = 0;
        ASSERT_EQ(tjCompress2(compressor, cmyk.data(), 64, 0, 48, TJPF_CMYK, &out, &size, TJSAMP_444, 95, 0), 0);
        jpegs.emplace_back("cmyk", std::string(reinterpret_cast<char *>(out), size));
        tjFree(out);
        tjDestroy(compressor);
    }
    for (const auto &[kind, jpeg] : jpegs) {
        SCOPED_TRACE(kind);
        std::string bmp;
        ASSERT_TRUE(convertImage(jpeg, 1, "", bmp));
        EXPECT_EQ(field16(bmp, 28), 24);
        // The preview's way to the same BMP (333 pixels wide: rows with padding).
        EXPECT_TRUE(decodeBitmap(jpeg).bytes() == bmp);
        const QImage expected = decoded(jpeg);
        const QImage actual = decoded(bmp);
        ASSERT_EQ(actual.size(), expected.size());
        EXPECT_LE(largestDifference(actual, expected), 1);
    }
}

TEST(ConvertImage, TruncatedJpegStillGivesTheWholePicture) {
    const std::string half = sheetJpeg().substr(0, sheetJpeg().size() / 2);
    std::string bmp;
    ASSERT_TRUE(convertImage(half, 1, "", bmp));
    EXPECT_TRUE(decodeBitmap(half).bytes() == bmp);
    EXPECT_EQ(bitmapWidth(bmp), 1600);
    EXPECT_EQ(bitmapHeight(bmp), 900);
    const QRgb topLeft = decoded(bmp).pixel(80, 45);
    EXPECT_NEAR(qRed(topLeft), qRed(regionColor(0, 0)), 6);
    EXPECT_NEAR(qBlue(topLeft), qBlue(regionColor(0, 0)), 6);
}

// A BMP whose pixels stop short converts to the same picture every time: the rows it lacks are
// black, never what the memory held before. The heap is filled with a pattern first so that rows
// left unwritten would show it.
TEST(ConvertImage, BmpRowsCutOffComeOutBlack) {
    const std::string whole = makeBmp({.width = 40, .height = 30});
    const std::string cut = whole.substr(0, 54 + 120 * 12); // the bottom 12 rows of 30
    std::string first, second;
    for (std::string *result : {&first, &second}) {
        auto dirty = std::make_unique<char[]>(40 * 30 * 4);
        std::memset(dirty.get(), 0xAB, 40 * 30 * 4);
        const volatile char keep = dirty[1];
        (void)keep;
        dirty.reset();
        ASSERT_TRUE(convertImage(cut, 1, "", *result));
    }
    EXPECT_TRUE(first == second);
    const QImage picture = decoded(first);
    ASSERT_EQ(picture.size(), QSize(40, 30));
    for (int y = 0; y < 18; ++y)
        ASSERT_EQ(picture.pixel(y, y), qRgb(0, 0, 0)) << "row " << y;
    for (int y = 18; y < 30; ++y) {
        const std::string_view pixel = pixelBytes(whole, 7, y);
        ASSERT_EQ(picture.pixel(7, y), qRgb(std::uint8_t(pixel[2]), std::uint8_t(pixel[1]), std::uint8_t(pixel[0])))
            << "row " << y;
    }
}

TEST(BitmapSize, ReadsTheHeaderOrMeasuresTheConvertedPicture) {
    std::string header(26, '\0'); // a BMP header alone: read directly, never decoded
    header[0] = 'B';
    header[1] = 'M';
    header[18] = char(0xD2); // 1234
    header[19] = char(0x04);
    header[22] = char(0xC8); // -56
    header[23] = header[24] = header[25] = char(0xFF);
    struct Case {
        std::string name, image;
        int width, height;
    };
    const Case cases[] = {
        {"1600 x 900 JPEG", sheetJpeg(), 1600, 900},
        {"PNG", smallPng(), 37, 21},
        {"animated GIF", animatedGif(12, 7, {qRgb(1, 2, 3), qRgb(4, 5, 6)}), 12, 7},
        {"BMP header", header, 1234, -56},
        {"BMP header without height", header.substr(0, 24), 1234, 0},
        {"BM and nothing", "BM", 0, 0},
        {"empty", "", 0, 0},
        {"random bytes", randomBytes(3000, 11), 0, 0},
        {"broken JPEG", "\xFF\xD8\xFF\xE0 broken", 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(bitmapWidth(c.image), c.width) << c.name;
        EXPECT_EQ(bitmapHeight(c.image), c.height) << c.name;
    }
}

TEST(LoadImageFrame, DecodesTheFirstFrameOrNothing) {
    const QImage first = loadImageFrame(animatedGif(20, 10, {qRgb(200, 0, 0), qRgb(0, 200, 0), qRgb(0, 0, 200)}));
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.size(), QSize(20, 10));
    EXPECT_EQ(first.pixel(19, 9), qRgb(200, 0, 0));

    const QImage png = loadImageFrame(smallPng());
    ASSERT_EQ(png.size(), QSize(37, 21));
    EXPECT_EQ(png.pixel(36, 20), positionColor(36, 20));

    EXPECT_TRUE(loadImageFrame(randomBytes(4096, 3)).isNull());
    EXPECT_TRUE(loadImageFrame("").isNull());
}

// A stored picture reads back as the same pixels in the same format, over the stored bytes
// themselves; other depths come back as 32-bit ARGB; bytes that are not a whole stored picture are
// no picture.
TEST(StoredPicture, ReadsBackThePixelsInPlaceAndRefusesOtherBytes) {
    const QImage opaque = photoLike(37, 21, 4);
    QImage translucent(5, 3, QImage::Format_ARGB32);
    translucent.fill(qRgba(10, 200, 30, 77));
    const QImage grey = photoLike(9, 7, 2).convertToFormat(QImage::Format_Grayscale8);
    for (const QImage &picture : {opaque, translucent, grey}) {
        const QByteArray stored = storeDecodedPicture(picture);
        const QImage read = readStoredPicture({stored.constData(), std::size_t(stored.size())});
        ASSERT_FALSE(read.isNull()) << picture.format();
        EXPECT_EQ(read.constBits(), reinterpret_cast<const uchar *>(stored.constData()) + 16);
        const QImage::Format expected = picture.depth() == 32 ? picture.format() : QImage::Format_ARGB32;
        EXPECT_EQ(read.format(), expected);
        EXPECT_EQ(read, picture.convertToFormat(expected));
    }

    EXPECT_TRUE(storeDecodedPicture(QImage()).isEmpty());
    const QByteArray good = storeDecodedPicture(opaque);
    QByteArray badFormat = good;
    badFormat[12] = char(QImage::Format_Indexed8);
    for (const QByteArray &bytes : {good.left(good.size() - 1), good + "x", good.left(15), QByteArray("PIX0") + good.mid(4),
                                    badFormat, QByteArray()})
        EXPECT_TRUE(readStoredPicture({bytes.constData(), std::size_t(bytes.size())}).isNull()) << bytes.size();
}

// JPEGs skip Qt's image plug-ins: the pixels are the ones Qt's own JPEG reader gives, in colour
// and in grey, and a damaged one is no picture.
TEST(LoadImageFrame, JpegsDecodeAsQtsReaderDecodesThem) {
    const std::vector<std::pair<const char *, QImage>> cases = {
        {"colour", photoLike(161, 91, 5)},
        {"grey", photoLike(64, 33, 9).convertToFormat(QImage::Format_Grayscale8)},
    };
    for (const auto &[name, picture] : cases) {
        const std::string jpeg = encode(picture, "jpeg", 85);
        const QImage ours = loadImageFrame(jpeg);
        const QImage qts = QImage::fromData(QByteArray::fromStdString(jpeg), "JPEG").convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(qts.isNull()) << name;
        EXPECT_EQ(ours.convertToFormat(QImage::Format_RGB32), qts) << name;
    }
    EXPECT_TRUE(loadImageFrame("\xFF\xD8\xFF\xE0 broken").isNull());
}

// PNGs on the screen skip Qt's image plug-ins too: every kind of PNG ImageMagick writes decodes to
// the pixels Qt's own PNG reader gives, transparency included; damaged ones still decode as Qt's
// reader decodes them, or not at all.
using PngBesideImageMagick = ImageMagickTest;

TEST_F(PngBesideImageMagick, EveryKindDecodesAsQtsReaderDecodesIt) {
    const std::vector<std::pair<const char *, QStringList>> kinds = {
        {"rgb", {"rose.png", "PNG24:rgb.png"}},
        {"rgba", {"rose.png", "-alpha", "set", "-channel", "A", "-fx", "i/w", "+channel", "PNG32:rgba.png"}},
        {"palette", {"rose.png", "-colors", "40", "PNG8:palette.png"}},
        {"palette with transparency", {"rose.png", "-colors", "40", "-transparent", "white", "PNG8:palette-t.png"}},
        {"grey", {"rose.png", "-colorspace", "Gray", "-define", "png:color-type=0", "grey.png"}},
        {"grey 2-bit", {"rose.png", "-colorspace", "Gray", "-depth", "2", "-define", "png:color-type=0", "grey2.png"}},
        {"grey with alpha", {"rose.png", "-colorspace", "Gray", "-alpha", "set", "-channel", "A", "-fx", "j/h",
                             "+channel", "-define", "png:color-type=4", "greya.png"}},
        {"16-bit", {"rose.png", "-depth", "16", "PNG48:rgb16.png"}},
        {"16-bit with alpha", {"rose.png", "-depth", "16", "-alpha", "set", "-channel", "A", "-fx", "i/w", "+channel",
                               "PNG64:rgba16.png"}},
        {"interlaced", {"rose.png", "-interlace", "PNG", "PNG24:interlaced.png"}},
    };
    for (const auto &[name, arguments] : kinds) {
        ASSERT_EQ(magick("convert", arguments), 0) << name;
        const std::string png = readFile(path(arguments.last().section(':', -1)));
        QImage qts = QImage::fromData(QByteArray::fromStdString(png), "PNG");
        ASSERT_FALSE(qts.isNull()) << name;
        qts.setColorSpace({}); // the colour chunks' tag: the screen's painting does not read it
        const QImage ours = loadImageFrame(png);
        EXPECT_EQ(ours.hasAlphaChannel(), qts.hasAlphaChannel()) << name;
        EXPECT_EQ(ours.convertToFormat(QImage::Format_ARGB32), qts.convertToFormat(QImage::Format_ARGB32)) << name;
    }

    const std::string whole = readFile(path("rgb.png"));
    const std::string cut = whole.substr(0, whole.size() / 2);
    EXPECT_EQ(loadImageFrame(cut).isNull(), QImage::fromData(QByteArray::fromStdString(cut), "PNG").isNull());
    EXPECT_TRUE(loadImageFrame(whole.substr(0, 40)).isNull());
}

// 24-bit BMPs laid out as this library writes them, and as ImageMagick writes BMP3, skip the
// general reader: at every row padding the pixels are the ones Qt's BMP reader gives. Other BMPs
// (ImageMagick's default V5 header, rows cut short) decode as Qt's reader decodes them.
using BmpBesideImageMagick = ImageMagickTest;

TEST_F(BmpBesideImageMagick, PlainRowsDecodeAsQtsReaderDecodesThem) {
    const auto qts = [](const std::string &bmp) {
        return QImage::fromData(QByteArray::fromStdString(bmp), "BMP").convertToFormat(QImage::Format_RGB32);
    };
    for (const int width : {4, 5, 6, 7, 161}) { // every row padding: 0 to 3 bytes
        const QImage picture = photoLike(width, 7, unsigned(width));
        std::string ours;
        ASSERT_TRUE(convertImage(encode(picture, "png"), FormatBmp, "", ours)) << width;
        writeFile(path("in.png"), encode(picture, "png"));
        ASSERT_EQ(magick("convert", {"in.png", "BMP3:bmp3.bmp"}), 0);
        ASSERT_EQ(magick("convert", {"in.png", "bmp5.bmp"}), 0);
        for (const std::string &bmp : {ours, readFile(path("bmp3.bmp")), readFile(path("bmp5.bmp"))}) {
            const QImage expected = qts(bmp);
            ASSERT_FALSE(expected.isNull()) << width;
            EXPECT_EQ(loadImageFrame(bmp).convertToFormat(QImage::Format_RGB32), expected) << width;
        }
        const std::string cut = ours.substr(0, ours.size() - 2);
        EXPECT_EQ(loadImageFrame(cut).isNull(), qts(cut).isNull()) << width;
    }
}

TEST(ImageLibrary, StartsOnceAndNamesTheTimeDimension) {
    EXPECT_TRUE(startImageLibrary());
    EXPECT_TRUE(startImageLibrary());
    EXPECT_EQ(frameDimensionTime, QUuid::fromString(QStringLiteral("{6AEDBD6D-3FB5-418A-83A6-7F45229DC872}")));
}

} // namespace
