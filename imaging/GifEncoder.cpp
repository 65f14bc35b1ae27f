// The GIF encoder and the palette it chooses for a picture of more than 256 colours.

#include "imaging/GifEncoder.h"

#include <leptonica/allheaders.h>
#include <gif_lib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace imaging::gif {

namespace {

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


} // namespace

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

} // namespace imaging::gif
