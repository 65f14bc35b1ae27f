/*
 * Turns an episode's show page into a sprite id and a duration, derives the frame count, and
 * builds the show page and sprite sheet paths. PreviewSheets collects the sheets of one load:
 * add(), or cutSheet() then put(), stores each sheet's tiles by index. firstFailed_ marks the
 * earliest sheet that arrived undecoded. take() joins the tiles of the unbroken run of decoded
 * sheets from sheet 0. frameAt() maps a position on the preview bar back to a frame number.
 */
#include "imaging/PreviewFrames.h"

#include "imaging/ImageOps.h"
#include "text/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace imaging {
namespace {

// The leading number of a text (blanks, a sign, digits and a fraction), truncated toward zero;
// 0 when the text does not start with a number. Absurd values are capped rather than overflowing.
long long leadingWholeNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    constexpr long long kCap = 1'000'000'000'000LL;
    long long value = 0;
    // Reading stops at the first non-digit, so a fraction is dropped: "  -42.9" gives -42. Capping
    // before each step keeps value * 10 + 9 far inside long long.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min(kCap, value * 10 + (text[i] - '0'));
    return negative ? -value : value;
}

} // namespace

std::string timeText(long long seconds) {
    // 3725 seconds gives h = 1, m = 2, s = 5, so "01:02:05"; 360000 seconds gives hours "100".
    const long long h = seconds / 3600;
    const long long m = (seconds - h * 3600) / 60;
    const long long s = seconds - h * 3600 - m * 60;
    auto part = [](long long v) {
        std::string digits = std::to_string(v);
        if (v < 10)
            digits.insert(digits.begin(), '0');
        return digits;
    };
    return part(h) + ":" + part(m) + ":" + part(s);
}

int frameCount(long long durationSeconds) {
    // A 600-second episode gives 600 / 6 - 1 = 99 frames; 3 seconds gives trunc(-0.5), which is 0.
    const double frames = std::trunc(static_cast<double>(durationSeconds) / kSecondsPerFrame - 1);
    // Far beyond what ten sheets hold either way; capping keeps the conversion defined.
    return static_cast<int>(std::clamp(frames, -1e9, 1e9));
}

ShowPageInfo parseShowPage(std::string_view page) {
    ShowPageInfo info;
    info.spriteId = text::textBetween(page, "{\"id\":", ",");
    info.duration = leadingWholeNumber(text::textBetween(page, "\"duration\":", ","));
    return info;
}

std::string showPagePath(std::string_view pptvId) { return "/show/" + std::string(pptvId) + ".html"; }

std::string spriteSheetPath(std::string_view spriteId, int sheet) {
    return "/0/" + std::string(spriteId) + "_6_10x10_" + std::to_string(sheet) + "_720.jpg";
}

PreviewSheets::PreviewSheets(int frames) : frames_(frames) {
    constexpr int perSheet = kSheetRows * kSheetColumns;
    // Rounds up to whole sheets of 100: 250 frames need 3 sheets, and 2000 frames are held to 10.
    const int wanted = frames <= 0 ? 0 : std::min(kMaxSheets, (frames + perSheet - 1) / perSheet);
    sheets_.resize(static_cast<size_t>(wanted));
    // No sheet has failed yet, so every index below sheetsWanted() passes the firstFailed_ test in
    // wanted().
    firstFailed_ = wanted;
}

void PreviewSheets::add(int sheet, const std::string &bytes) {
    if (wanted(sheet))
        put(sheet, cutSheet(bytes, sheet, frames_));
}

PreviewSheets::SheetFrames PreviewSheets::cutSheet(const std::string &bytes, int sheet, int frames) {
    SheetFrames s;
    // The size is measured before decoding, so a sheet that fails to decode still gives take() its
    // tile size.
    s.tileHeight = bitmapHeight(bytes) / static_cast<double>(kSheetRows);
    s.tileWidth = bitmapWidth(bytes) / static_cast<double>(kSheetColumns);
    const DecodedBitmap decoded = decodeBitmap(bytes);
    const std::string_view bitmap = decoded.bytes();
    if (bitmap.empty())
        return s;
    s.decoded = true;
    // The frames still wanted once the sheets before this one have given theirs.
    constexpr int perSheet = kSheetRows * kSheetColumns;
    // With 250 frames, sheet 2 gives 250 - 200 = 50 tiles; a sheet past the last one needed gives
    // 0.
    const int count = std::clamp(frames - sheet * perSheet, 0, perSheet);
    s.tiles.reserve(static_cast<size_t>(count));
    const int w = static_cast<int>(s.tileWidth), h = static_cast<int>(s.tileHeight);
    for (int i = 0; i < count; ++i) {
        // Tile 23 is row 3, column 4. Offsets come from the real-valued size before truncation: a
        // 1605-pixel-wide sheet puts tiles at x = 0, 160, 321, ..., each 160 wide.
        const int r = i / kSheetColumns + 1, c = i % kSheetColumns + 1;
        s.tiles.push_back(cutBitmap(bitmap, static_cast<int>((c - 1) * s.tileWidth),
                                    static_cast<int>((r - 1) * s.tileHeight), w, h));
    }
    return s;
}

bool PreviewSheets::wanted(int sheet) const {
    // A sheet after a failed one is refused, because stopPoint() ends at or before the failure, so
    // its frames could never be taken.
    return sheet >= 0 && sheet < sheetsWanted() && sheet <= firstFailed_ && !sheets_[static_cast<size_t>(sheet)].arrived;
}

void PreviewSheets::put(int sheet, SheetFrames frames) {
    // A sheet delivered twice keeps its first result.
    if (sheet < 0 || sheet >= sheetsWanted() || sheets_[static_cast<size_t>(sheet)].arrived)
        return;
    Sheet &s = sheets_[static_cast<size_t>(sheet)];
    s.arrived = true;
    s.frames = std::move(frames);
    if (!s.frames.decoded)
        firstFailed_ = std::min(firstFailed_, sheet);
    // The frames of sheets after a failed one will not be shown.
    for (int k = firstFailed_ + 1; k < sheetsWanted(); ++k)
        std::vector<std::string>().swap(sheets_[static_cast<size_t>(k)].frames.tiles);
}

int PreviewSheets::stopPoint() const {
    int k = 0;
    while (k < sheetsWanted() && sheets_[static_cast<size_t>(k)].frames.decoded)
        ++k;
    return k;
}

bool PreviewSheets::decided() const {
    const int k = stopPoint();
    // With 3 sheets wanted and sheet 1 arrived undecoded, k = 1 and the outcome is known even
    // while sheet 2 is still out.
    return k == sheetsWanted() || sheets_[static_cast<size_t>(k)].arrived;
}

PreviewTiles PreviewSheets::take() {
    PreviewTiles result;
    const int stop = stopPoint();
    for (int k = 0; k < stop; ++k) {
        std::vector<std::string> &tiles = sheets_[static_cast<size_t>(k)].frames.tiles;
        result.tiles.insert(result.tiles.end(), std::make_move_iterator(tiles.begin()),
                            std::make_move_iterator(tiles.end()));
    }
    // The last sheet fetched: the one that ended the load, else the last one wanted.
    result.sheetsFetched = std::min(stop + 1, sheetsWanted());
    if (result.sheetsFetched > 0) {
        const SheetFrames &last = sheets_[static_cast<size_t>(result.sheetsFetched - 1)].frames;
        result.tileWidth = last.tileWidth;
        result.tileHeight = last.tileHeight;
    }
    return result;
}

int frameAt(int maximum, int barWidth, int x, int barLeft) {
    // For maximum 500, a bar 250 wide and x 100 past its left edge: 500 / 250 * 100 = 200. A bar
    // width of zero or less gives 0, which is raised to frame 1.
    double k = barWidth > 0 ? std::trunc(static_cast<double>(maximum) / barWidth * (x - barLeft)) : 0;
    if (k < 1)
        k = 1;
    else if (k > maximum)
        k = maximum;
    return static_cast<int>(k);
}

} // namespace imaging
