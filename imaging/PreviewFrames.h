#pragma once
// The widget-free half of the slide preview: reading an episode's show page, the frame count and
// time texts, the sprite sheet addresses, and cutting the sheets into one BMP per frame.
//
// Sheets hold 10 x 10 frames, one frame every 6 seconds; an episode has at most ten sheets.

#include <string>
#include <string_view>
#include <vector>

namespace imaging {

inline constexpr int kSecondsPerFrame = 6;
inline constexpr int kSheetColumns = 10;
inline constexpr int kSheetRows = 10;
inline constexpr int kMaxSheets = 10;

// "hh:mm:ss" of a number of seconds: each part two digits at least, hours with all their digits.
std::string timeText(long long seconds);

// The frame count of an episode: duration / 6 - 1, truncated toward zero (0 or less: no preview).
int frameCount(long long durationSeconds);

// What the show page tells: the sprite id (text between {"id": and ,) and the duration in seconds
// (text between "duration": and , read as a number; a text that is no number gives 0).
struct ShowPageInfo {
    std::string spriteId;
    long long duration = 0;
};
ShowPageInfo parseShowPage(std::string_view page);

// Paths on PPTV's hosts: the show page of a PPTV id, and sprite sheet `sheet` (0 to 9) of a sprite id.
std::string showPagePath(std::string_view pptvId);
std::string spriteSheetPath(std::string_view spriteId, int sheet);

// The frames of one load. `tiles[k - 1]` is the BMP of frame k; tileWidth and tileHeight (real
// numbers) are those of the last sheet fetched.
struct PreviewTiles {
    std::vector<std::string> tiles;
    double tileWidth = 0;
    double tileHeight = 0;
    int sheetsFetched = 0;
};

// The frames of one load, put together from its sheets as they arrive, in any order. The outcome
// is that of fetching sheets 0, 1, ... one after another until `frames` tiles are cut or ten sheets
// were tried: a sheet that does not arrive or does not decode ends the load there, since the
// frames of later sheets would stand for the wrong times. A cut that fails adds empty bytes, so a
// sheet that decodes always adds its 100 tiles (fewer for the last one needed).
class PreviewSheets {
public:
    // What one sheet gives: its tile size (measured even when it does not decode) and, when it
    // decodes, its tiles.
    struct SheetFrames {
        bool decoded = false;
        double tileWidth = 0;
        double tileHeight = 0;
        std::vector<std::string> tiles;
    };

    explicit PreviewSheets(int frames);

    // The sheets a load fetches when none fails: enough for the frames, at most ten; none when no
    // frames are wanted (such a load cannot succeed).
    int sheetsWanted() const { return static_cast<int>(sheets_.size()); }
    // The bytes of sheet `sheet` (empty when it could not be fetched), cut at once unless its
    // frames can no longer be shown (see wanted()).
    void add(int sheet, const std::string &bytes);
    // The same in two steps, so that sheets can be cut on other threads: cutSheet() touches
    // nothing shared, put() hands its result over.
    static SheetFrames cutSheet(const std::string &bytes, int sheet, int frames);
    void put(int sheet, SheetFrames frames);
    // Whether a sheet still counts: one of the wanted sheets, not yet in, and no sheet before it
    // has failed.
    bool wanted(int sheet) const;
    // Whether the outcome is known: every wanted sheet has arrived, or one has failed and every
    // sheet before it has arrived. Sheets after that point change nothing.
    bool decided() const;
    // The frames of the load; a sheet that has not arrived counts as one that could not be fetched.
    PreviewTiles take();
    int frames() const { return frames_; }

private:
    struct Sheet {
        bool arrived = false;
        SheetFrames frames;
    };
    // The first sheet that has not arrived or did not decode (sheetsWanted() when there is none).
    int stopPoint() const;

    int frames_;
    int firstFailed_;
    std::vector<Sheet> sheets_;
};

// The frame a position on the preview bar stands for: trunc(maximum / barWidth * (x - barLeft)),
// clamped to 1..maximum.
int frameAt(int maximum, int barWidth, int x, int barLeft);

} // namespace imaging
