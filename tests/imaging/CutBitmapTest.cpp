/*
 * Tests cutBitmap, which takes a rectangle out of an uncompressed BMP and answers it as a new BMP,
 * or empty bytes when it cannot. The fixtures build source BMPs by hand at several depths and
 * header sizes, by Qt, or by ImageMagick. expectCutOf checks each cut byte by byte against its
 * source: headers, palette, every pixel through pixelBytes, and zeroed row padding. A last test
 * runs the preview's convert-and-cut pipeline on four threads and requires identical tiles.
 */
#include "ImageFixtures.h"
#include "imaging/ImageOps.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace imaging;
using namespace fixtures;

namespace {

struct Rect {
    int x, y, width, height;
};

// Rows are padded to a multiple of 4 bytes: 37 pixels at 24 bits give (888 + 31) >> 5 = 28 words,
// so 112 bytes, one more than the 111 the pixels use.
std::int64_t strideOf(int width, int bits) { return ((std::int64_t(width) * bits + 31) >> 5) << 2; }

// `cut` is a complete BMP of the rectangle `area` (already clipped) of `source`: headers as
// convertImage writes them, the palette at 8 bits, every pixel copied, and zero padding after each row.
void expectCutOf(const std::string &source, const std::string &cut, Rect area) {
    // The depth is read from the source, so the cut is expected to keep the source's depth.
    const int bits = field16(source, 28);
    // The cut always has the 14-byte file header and a 40-byte info header (54), plus 1024 palette
    // bytes at 8 bits (1078), whatever header size or palette length the source had.
    const int offset = bits == 8 ? 1078 : 54;
    const std::int64_t stride = strideOf(area.width, bits);
    // Checked first and fatal, because every later offset into `cut` relies on this length.
    ASSERT_EQ(std::int64_t(cut.size()), offset + stride * area.height);
    EXPECT_EQ(cut.substr(0, 2), "BM");
    EXPECT_EQ(field32(cut, 2), std::int32_t(cut.size()));
    EXPECT_EQ(field32(cut, 6), 0);
    EXPECT_EQ(field32(cut, 10), offset);
    EXPECT_EQ(field32(cut, 14), 40);
    EXPECT_EQ(field32(cut, 18), area.width);
    EXPECT_EQ(field32(cut, 22), area.height);
    EXPECT_EQ(field16(cut, 26), 1);
    EXPECT_EQ(field16(cut, 28), bits);
    // Bytes 30 to 53 of the info header (compression, image size, resolutions, colour counts) must
    // all be zero.
    EXPECT_EQ(cut.substr(30, 24), std::string(24, '\0'));
    if (bits == 8) { // the source's palette, filled up to 256 entries with black
        std::string palette(paletteBytes(source));
        // A source with a 20-entry palette gives 80 bytes here, and the cut must carry them
        // followed by 944 zero bytes.
        palette.resize(1024, '\0');
        EXPECT_TRUE(cut.substr(54, 1024) == palette) << "the palette differs";
    }

    int wrongPixels = 0, dirtyPadding = 0;
    const int bytesPerPixel = bits / 8;
    for (int y = 0; y < area.height; ++y) {
        for (int x = 0; x < area.width; ++x)
            wrongPixels += pixelBytes(cut, x, y) != pixelBytes(source, area.x + x, area.y + y);
        // Counted from the start of the file: the first byte after row y's pixels; the bytes up to
        // the next row's start are its padding.
        const std::size_t rowEnd = std::size_t(offset + stride * y + area.width * bytesPerPixel);
        for (std::size_t at = rowEnd; at < std::size_t(offset + stride * (y + 1)); ++at)
            dirtyPadding += cut[at] != 0;
    }
    EXPECT_EQ(wrongPixels, 0);
    EXPECT_EQ(dirtyPadding, 0);
}

// The sheet is converted once and reused by every test. If convertImage fails, the exception
// leaves the static uninitialised, so the next call tries again.
const std::string &sheetBitmap() {
    static const std::string bmp = [] {
        std::string converted;
        if (!convertImage(encode(regionSheet(), "jpeg", 90), 1, "", converted))
            throw std::runtime_error("the sprite sheet does not convert");
        return converted;
    }();
    return bmp;
}

TEST(CutBitmap, SpriteTileOfA24BitSheet) {
    // The default sheet is 1600 x 900 in 10 x 10 regions of 160 x 90, so this is exactly region
    // (1, 1). At 24 bits a 160-pixel row is 480 bytes, and 54 + 480 * 90 = 43254.
    const std::string tile = cutBitmap(sheetBitmap(), 160, 90, 160, 90);
    EXPECT_EQ(tile.size(), 43254u);
    EXPECT_EQ(field32(tile, 2), 43254);
    expectCutOf(sheetBitmap(), tile, {160, 90, 160, 90});
    const QImage picture = loadImageFrame(tile);
    ASSERT_EQ(picture.size(), QSize(160, 90));
    // The centre (80, 45) is sheet pixel (240, 135), well inside region (1, 1). The tolerance of 4
    // allows for JPEG loss before conversion.
    const QRgb centre = picture.pixel(80, 45);
    EXPECT_NEAR(qRed(centre), qRed(regionColor(1, 1)), 4);
    EXPECT_NEAR(qGreen(centre), qGreen(regionColor(1, 1)), 4);
    EXPECT_NEAR(qBlue(centre), qBlue(regionColor(1, 1)), 4);

    // Clipped at the right and the bottom edge.
    const std::string right = cutBitmap(sheetBitmap(), 1500, 0, 200, 90);
    // Only 1600 - 1500 = 100 columns exist, so the asked width of 200 is clipped.
    EXPECT_EQ(field32(right, 18), 100);
    expectCutOf(sheetBitmap(), right, {1500, 0, 100, 90});
    // Clipped on both axes: 1600 - 1550 = 50 columns and 900 - 850 = 50 rows.
    expectCutOf(sheetBitmap(), cutBitmap(sheetBitmap(), 1550, 850, 160, 90), {1550, 850, 50, 50});
}

TEST(CutBitmap, CopiesPixelsAtEveryDepthAndClips) {
    struct Case {
        Rect asked, clipped;
    };
    // 37 pixels make rows that need padding at every depth but 32 bits.
    const Case cases[] = {
        {{0, 0, 5, 3}, {0, 0, 5, 3}},      {{3, 2, 7, 4}, {3, 2, 7, 4}},     {{30, 20, 10, 10}, {30, 20, 7, 3}},
        {{0, 0, 37, 23}, {0, 0, 37, 23}},  {{36, 22, 1, 1}, {36, 22, 1, 1}}, {{0, 22, 99, 5}, {0, 22, 37, 1}},
        {{1, 0, 36, 1}, {1, 0, 36, 1}},
    };
    // Info headers of 40 bytes, as convertImage writes, and of the V4 and V5 sizes; at 8 bits full
    // palettes and palettes of only the colours used.
    std::vector<Bmp> shapes;
    // Three header sizes with two palettes at 8 bits give 6 shapes, and three each at 16, 24 and
    // 32 bits give 9, so 15 sources of 37 x 23 are each cut 7 ways.
    for (int bits : {8, 16, 24, 32})
        for (int infoSize : {40, 108, 124})
            for (int paletteEntries : {256, 20})
                if (bits == 8 || paletteEntries == 256)
                    shapes.push_back({37, 23, bits, 0, infoSize, paletteEntries});
    for (const Bmp &shape : shapes) {
        const std::string source = makeBmp(shape);
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << shape.bits << " bits, info header " << shape.infoSize << ", palette "
                                            << shape.paletteEntries << ", at " << c.asked.x << "," << c.asked.y
                                            << " size " << c.asked.width << "x" << c.asked.height);
            // The expected rectangle is `clipped`: {30, 20, 10, 10} keeps 37 - 30 = 7 columns and
            // 23 - 20 = 3 rows.
            expectCutOf(source, cutBitmap(source, c.asked.x, c.asked.y, c.asked.width, c.asked.height), c.clipped);
        }
    }
}

TEST(CutBitmap, AnswersEmptyBytesForWhatItCannotCut) {
    // 40 x 30 at 24 bits, so the valid origins are 0..39 and 0..29. An origin on x = 40 or y = 30
    // must give empty bytes, not a zero-sized clip.
    const std::string base = makeBmp({40, 30, 24});
    std::string topDown = base;
    // The four bytes at 22 hold the height, and a negative height marks rows stored top to bottom.
    topDown[22] = char(0xE2); // -30
    topDown[23] = topDown[24] = topDown[25] = char(0xFF);
    std::string huge = base.substr(0, 60);
    for (std::size_t at : {18u, 22u}) {
        // Width and height both become 0x7FFFFFFF in a 60-byte file, so a cut must not trust the
        // header sizes or multiply them unchecked.
        huge[at] = huge[at + 1] = huge[at + 2] = char(0xFF);
        huge[at + 3] = 0x7F;
    }
    const std::string paletted = makeBmp({4, 4, 8});
    // The bitmap is taken by value, so each case changes its own copy and leaves `base` intact.
    const auto with32 = [](std::string bmp, std::size_t offset, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bmp[offset + i] = char((value >> (8 * i)) & 0xFF);
        return bmp;
    };
    struct Case {
        const char *why;
        std::string bitmap;
        Rect area;
    };
    const Case cases[] = {
        {"width 0", base, {0, 0, 0, 10}},
        {"height 0", base, {0, 0, 10, 0}},
        {"negative width", base, {0, 0, -5, 10}},
        {"left of the picture", base, {-1, 0, 5, 5}},
        {"above the picture", base, {0, -1, 5, 5}},
        {"right of the picture", base, {41, 0, 5, 5}},
        {"below the picture", base, {0, 31, 5, 5}},
        {"on the right edge", base, {40, 0, 5, 5}},
        {"on the bottom edge", base, {0, 30, 5, 5}},
        {"compression 3", makeBmp({40, 30, 32, 3}), {0, 0, 5, 5}},
        {"4 bits", makeBmp({40, 30, 4}), {0, 0, 5, 5}},
        {"1 bit", makeBmp({40, 30, 1}), {0, 0, 5, 5}},
        {"12 bits", makeBmp({40, 30, 12}), {0, 0, 5, 5}},
        {"top-down rows", topDown, {0, 0, 5, 5}},
        {"empty", "", {0, 0, 5, 5}},
        {"shorter than the headers", base.substr(0, 53), {0, 0, 1, 1}},
        // Headers that claim more pixels than the bytes hold, cut where rows exist and where not.
        {"half the rows, top", base.substr(0, base.size() / 2), {0, 0, 5, 5}},
        {"half the rows, bottom", base.substr(0, base.size() / 2), {0, 25, 5, 5}},
        {"one byte short", base.substr(0, base.size() - 1), {35, 25, 5, 5}},
        {"palette cut off", paletted.substr(0, 600), {0, 0, 2, 2}},
        // Headers that contradict each other.
        {"12-byte info header of the oldest kind", with32(base, 14, 12), {0, 0, 5, 5}},
        {"pixels said to start inside the info header", with32(base, 10, 40), {0, 0, 5, 5}},
        {"pixels said to start past the end", with32(base, 10, std::uint32_t(base.size())), {0, 0, 5, 5}},
        {"info header running into the pixels", with32(base, 14, 108), {0, 0, 5, 5}},
        {"palette running into the pixels", with32(makeBmp({4, 4, 8, 0, 40, 20}), 46, 21), {0, 0, 2, 2}},
        {"300 colours used at 8 bits", with32(makeBmp({4, 4, 8}), 46, 300), {0, 0, 2, 2}},
        {"2^31 x 2^31 pixels in 60 bytes", huge, {0, 0, 5, 5}},
        {"2^31 x 2^31 pixels, far corner", huge, {2000000000, 2000000000, 5, 5}},
    };
    // Every case, however it fails, must answer exactly the empty string.
    for (const Case &c : cases)
        EXPECT_EQ(cutBitmap(c.bitmap, c.area.x, c.area.y, c.area.width, c.area.height), "") << c.why;
}

// BMPs as other writers make them, with V5 info headers and palettes of the colours used, cut
// into tiles that must hold exactly the pixels ImageMagick's own crop of the same file gives.
// What cannot be cut (the oldest 12-byte header, bit fields) answers empty bytes, never a wrong tile.
using CutBesideImageMagick = ImageMagickTest;

TEST_F(CutBesideImageMagick, TilesOfOtherWritersBmpsMatchImageMagicksCrop) {
    // The picture is 70 x 46 like ImageMagick's rose, so one list of tiles fits every variant. Qt
    // writes its 20 colours as an 80-byte palette, giving the data offset 14 + 40 + 80 = 134.
    QImage indexed(70, 46, QImage::Format_Indexed8); // 20 colours, written by Qt
    indexed.setColorCount(20);
    for (int i = 0; i < 20; ++i)
        indexed.setColor(i, qRgb(i * 12, 255 - i * 5, (i * 71) & 0xFF));
    for (int y = 0; y < 46; ++y)
        for (int x = 0; x < 70; ++x)
            indexed.setPixel(x, y, uint((x * 3 + y) % 20));
    writeFile(path("qt8.bmp"), encode(indexed, "bmp"));

    struct Variant {
        const char *file;
        QStringList writeArguments; // for ImageMagick; none for a file already written
        int infoSize, bits, dataOffset;
        bool cuttable;
    };
    const QStringList palette = {"-colors", "200", "-type", "Palette", "-compress", "none"};
    // The data offsets follow from the headers: 14 + 40 = 54, 14 + 124 = 138, and 1024 more with a
    // full palette, giving 1078 and 1162. The 12-byte header of bmp2 gives 26.
    const Variant variants[] = {
        {"bmp3.bmp", {"rose.png", "BMP3:bmp3.bmp"}, 40, 24, 54, true},
        {"v5.bmp", {"rose.png", "v5.bmp"}, 124, 24, 138, true},
        {"bmp3-palette.bmp", QStringList{"rose.png"} + palette + QStringList{"BMP3:bmp3-palette.bmp"}, 40, 8, 1078, true},
        {"v5-palette.bmp", QStringList{"rose.png"} + palette + QStringList{"v5-palette.bmp"}, 124, 8, 1162, true},
        {"qt8.bmp", {}, 40, 8, 134, true},
        {"bmp2.bmp", {"rose.png", "BMP2:bmp2.bmp"}, 12, 24, 26, false},
        {"v5-alpha.bmp", {"rose.png", "-alpha", "set", "-channel", "A", "-evaluate", "set", "50%", "v5-alpha.bmp"}, 124, 32, 138, false},
    };
    // {55, 40, 30, 30} reaches past both edges, and ImageMagick's crop clips it to 15 x 6 as
    // cutBitmap does. {69, 45, 1, 1} is the last pixel.
    const Rect tiles[] = {{0, 0, 70, 46}, {13, 7, 20, 11}, {55, 40, 30, 30}, {69, 45, 1, 1}, {1, 0, 7, 46}};
    for (const Variant &variant : variants) {
        SCOPED_TRACE(variant.file);
        if (!variant.writeArguments.isEmpty()) {
            ASSERT_EQ(magick("convert", variant.writeArguments), 0);
        }
        const std::string bmp = readFile(path(variant.file));
        ASSERT_GT(bmp.size(), 54u);
        // Guards against ImageMagick writing another kind of file than the case expects, which
        // would make the comparison test something else.
        ASSERT_EQ(field32(bmp, 14), variant.infoSize); // the file is of the kind this case is about
        // Only info headers of 40 bytes or more hold the 16-bit depth at offset 28.
        if (variant.infoSize >= 40) {
            ASSERT_EQ(field16(bmp, 28), variant.bits);
        }
        ASSERT_EQ(field32(bmp, 10), variant.dataOffset);
        for (const Rect &tile : tiles) {
            SCOPED_TRACE(testing::Message() << "tile at " << tile.x << "," << tile.y << " size " << tile.width << "x"
                                            << tile.height);
            const std::string cut = cutBitmap(bmp, tile.x, tile.y, tile.width, tile.height);
            // For the uncuttable variants every tile, including the whole picture, must be empty.
            if (!variant.cuttable) {
                EXPECT_EQ(cut, "");
                continue;
            }
            const QString crop = QStringLiteral("crop.png");
            const QString geometry =
                QStringLiteral("%1x%2+%3+%4").arg(tile.width).arg(tile.height).arg(tile.x).arg(tile.y);
            // "+repage" drops the crop's page offset so the PNG holds only the tile, and "PNG24:"
            // writes it as 24-bit colour.
            ASSERT_EQ(magick("convert", {variant.file, "-crop", geometry, "+repage", "PNG24:" + crop}), 0);
            // Both images are turned into RGB32 so that pixel values compare alike whatever format
            // each loader gives, and equality must be exact.
            const QImage expected = QImage(path(crop)).convertToFormat(QImage::Format_RGB32);
            const QImage actual = loadImageFrame(cut).convertToFormat(QImage::Format_RGB32);
            ASSERT_FALSE(expected.isNull());
            ASSERT_EQ(actual.size(), expected.size());
            int wrongPixels = 0;
            for (int y = 0; y < expected.height(); ++y)
                for (int x = 0; x < expected.width(); ++x)
                    wrongPixels += actual.pixel(x, y) != expected.pixel(x, y);
            EXPECT_EQ(wrongPixels, 0);
        }
    }
}

// The slide preview's work on a sheet: measure, convert, cut 10 x 10 tiles. Several loaders may run
// at once and must all cut the same tiles.
std::vector<std::string> cutSheet(const std::string &sheet) {
    // The tile size comes from the source image's own dimensions: 900 / 10 = 90 and 1600 / 10 =
    // 160 for the default sheet, so every tile is 160 x 90.
    const double tileHeight = bitmapHeight(sheet) / 10.0;
    const double tileWidth = bitmapWidth(sheet) / 10.0;
    std::string bitmap;
    // A failed conversion answers no tiles at all, which the caller's size check of 100 catches.
    if (!convertImage(sheet, 1, "", bitmap))
        return {};
    std::vector<std::string> tiles;
    for (int row = 0; row < 10; ++row)
        for (int column = 0; column < 10; ++column)
            tiles.push_back(cutBitmap(bitmap, int(column * tileWidth), int(row * tileHeight), int(tileWidth),
                                      int(tileHeight)));
    return tiles;
}

TEST(PreviewPipeline, LoadersCutTheSameTilesInParallel) {
    const std::string sheet = encode(regionSheet(), "jpeg", 90);
    std::vector<std::vector<std::string>> results(4);
    std::vector<std::thread> loaders;
    for (auto &result : results)
        loaders.emplace_back([&sheet, &result] { result = cutSheet(sheet); });
    for (auto &loader : loaders)
        loader.join();

    const std::vector<std::string> &tiles = results.front();
    ASSERT_EQ(tiles.size(), 100u);
    for (const auto &other : results)
        EXPECT_TRUE(other == tiles);
    for (int k = 0; k < 100; ++k) {
        SCOPED_TRACE(k);
        // 43254 bytes, as for the single tile, since every cut is 160 x 90 at 24 bits.
        ASSERT_EQ(tiles[k].size(), 43254u);
        const QRgb centre = loadImageFrame(tiles[k]).pixel(80, 45);
        const QRgb expected = regionColor(k % 10, k / 10);
        EXPECT_NEAR(qRed(centre), qRed(expected), 4);
        EXPECT_NEAR(qGreen(centre), qGreen(expected), 4);
        EXPECT_NEAR(qBlue(centre), qBlue(expected), 4);
    }
}

} // namespace
