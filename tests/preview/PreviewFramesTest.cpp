// The widget-free part of the slide preview: show page, frame count, time text, bar position and
// the cutting of sheets into frames.

#include "Pictures.h"
#include "imaging/ImageOps.h"
#include "imaging/PreviewFrames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace {

TEST(PreviewFrames, TimeTextAndFrameCount) {
    const std::pair<long long, const char *> times[] = {
        {0, "00:00:00"}, {6, "00:00:06"}, {714, "00:11:54"}, {1440, "00:24:00"}, {3725, "01:02:05"}, {360000, "100:00:00"}};
    for (const auto &[seconds, expected] : times)
        EXPECT_EQ(imaging::timeText(seconds), expected) << seconds;

    const std::pair<long long, int> counts[] = {{1440, 239}, {0, -1}, {5, 0}, {11, 0}, {12, 1}, {6006, 1000}, {6012, 1001}};
    for (const auto &[duration, frames] : counts)
        EXPECT_EQ(imaging::frameCount(duration), frames) << duration;
}

TEST(PreviewFrames, ShowPageFields) {
    const imaging::ShowPageInfo info =
        imaging::parseShowPage(R"(<script>var webcfg = {"id":23456789,"title":"x","duration":1440,"pl":"a"};</script>)");
    EXPECT_EQ(info.spriteId, "23456789");
    EXPECT_EQ(info.duration, 1440);
    // A missing field or a text that is no number reads as 0.
    EXPECT_EQ(imaging::parseShowPage(R"({"id":1,"title":"x"})").duration, 0);
    EXPECT_EQ(imaging::parseShowPage(R"({"id":1,"duration":"long",)").duration, 0);
    EXPECT_EQ(imaging::parseShowPage(R"({"id":1,"duration":99999999999999999999999,)").duration, 1'000'000'000'000LL);
    EXPECT_EQ(imaging::parseShowPage("").spriteId, "");
    EXPECT_EQ(imaging::spriteSheetPath("23456789", 2), "/0/23456789_6_10x10_2_720.jpg");
    EXPECT_EQ(imaging::showPagePath("AbC"), "/show/AbC.html");
}

TEST(PreviewFrames, BarPositionToFrame) {
    EXPECT_EQ(imaging::frameAt(239, 261, 198, 68), 119);
    EXPECT_EQ(imaging::frameAt(239, 261, 68, 68), 1);    // left end
    EXPECT_EQ(imaging::frameAt(239, 261, 0, 68), 1);     // beyond it
    EXPECT_EQ(imaging::frameAt(239, 261, 329, 68), 239); // right end
    EXPECT_EQ(imaging::frameAt(239, 261, 900, 68), 239);
    EXPECT_EQ(imaging::frameAt(239, 0, 198, 68), 1);     // a bar without width
}

// The sprite sheets the simulator draws, made once.
const std::string &sheetBytes(int n) {
    static std::map<int, std::string> sheets;
    auto it = sheets.find(n);
    if (it == sheets.end())
        it = sheets.emplace(n, servicesim::spriteSheetJpeg(n)).first;
    return it->second;
}

// Sheets taken one after another in reading order until the outcome is known, as a loader that
// fetches one at a time does; `asked` lists the sheets it fetched.
imaging::PreviewTiles inReadingOrder(int frames, const std::set<int> &missing, std::vector<int> *asked = nullptr) {
    imaging::PreviewSheets sheets(frames);
    for (int n = 0; n < sheets.sheetsWanted() && !sheets.decided(); ++n) {
        if (asked)
            asked->push_back(n);
        sheets.add(n, missing.count(n) ? std::string() : sheetBytes(n));
    }
    return sheets.take();
}

TEST(PreviewFrames, SheetsAreCutInReadingOrderUntilEnoughFrames) {
    std::vector<int> asked;
    imaging::PreviewTiles cut = inReadingOrder(239, {}, &asked);
    EXPECT_EQ(asked, (std::vector<int>{0, 1, 2}));
    ASSERT_EQ(cut.tiles.size(), 239u);
    EXPECT_EQ(cut.tileWidth, 160.0);
    EXPECT_EQ(cut.tileHeight, 90.0);
    EXPECT_EQ(cut.sheetsFetched, 3);
    for (const std::string &tile : cut.tiles) {
        ASSERT_EQ(imaging::bitmapWidth(tile), 160);
        ASSERT_EQ(imaging::bitmapHeight(tile), 90);
    }

    // A missing sheet ends the fetching even when later sheets exist: their frames would stand
    // for the wrong times, so the count falls short.
    asked.clear();
    cut = inReadingOrder(239, {1}, &asked);
    EXPECT_EQ(asked, (std::vector<int>{0, 1}));
    EXPECT_EQ(cut.tiles.size(), 100u);
    EXPECT_EQ(cut.tileWidth, 0.0); // that of the last sheet asked for, which did not come
    EXPECT_EQ(cut.sheetsFetched, 2);

    // Bytes that are no picture count as a missing sheet; no frames wanted asks for nothing.
    imaging::PreviewSheets garbage(50);
    EXPECT_EQ(garbage.sheetsWanted(), 1);
    garbage.add(0, "BM not a bitmap");
    EXPECT_TRUE(garbage.decided());
    EXPECT_TRUE(garbage.take().tiles.empty());
    EXPECT_EQ(imaging::PreviewSheets(0).sheetsWanted(), 0);
    EXPECT_TRUE(imaging::PreviewSheets(0).decided());
    EXPECT_EQ(imaging::PreviewSheets(-1).sheetsWanted(), 0);
    // More than ten sheets' worth of frames: all ten are fetched, and the count falls short.
    EXPECT_EQ(imaging::PreviewSheets(1001).sheetsWanted(), 10);
    EXPECT_EQ(imaging::PreviewSheets(1000).sheetsWanted(), 10);
    EXPECT_EQ(imaging::PreviewSheets(101).sheetsWanted(), 2);
}

TEST(PreviewFrames, SheetsInAnyOrderGiveWhatReadingOrderGives) {
    struct Case {
        const char *what;
        int frames;
        std::set<int> missing;
    };
    const Case cases[] = {
        {"all there", 239, {}},
        {"a sheet in the middle missing", 450, {2}},
        {"the first missing", 239, {0}},
        {"two missing", 450, {1, 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const imaging::PreviewTiles expected = inReadingOrder(c.frames, c.missing);
        imaging::PreviewSheets probe(c.frames);
        std::vector<int> reverse(static_cast<size_t>(probe.sheetsWanted()));
        for (size_t i = 0; i < reverse.size(); ++i)
            reverse[i] = static_cast<int>(reverse.size() - 1 - i);
        std::vector<int> oddFirst;
        for (int n = 1; n < probe.sheetsWanted(); n += 2)
            oddFirst.push_back(n);
        for (int n = 0; n < probe.sheetsWanted(); n += 2)
            oddFirst.push_back(n);
        for (const std::vector<int> &order : {reverse, oddFirst}) {
            imaging::PreviewSheets sheets(c.frames);
            size_t given = 0;
            for (; given < order.size() && !sheets.decided(); ++given)
                sheets.add(order[given], c.missing.count(order[given]) ? std::string() : sheetBytes(order[given]));
            // Decided exactly when every sheet up to the one that ends the load is in.
            const int ending = std::min(expected.sheetsFetched, sheets.sheetsWanted()) - 1;
            for (int n = 0; n <= ending; ++n)
                EXPECT_NE(std::find(order.begin(), order.begin() + static_cast<long>(given), n),
                          order.begin() + static_cast<long>(given));
            const imaging::PreviewTiles got = sheets.take();
            EXPECT_TRUE(got.tiles == expected.tiles) << got.tiles.size() << " tiles against " << expected.tiles.size();
            EXPECT_EQ(got.tileWidth, expected.tileWidth);
            EXPECT_EQ(got.tileHeight, expected.tileHeight);
            EXPECT_EQ(got.sheetsFetched, expected.sheetsFetched);
        }
    }

    // A load stopped before its sheets came (the program ending) counts them as missing.
    imaging::PreviewSheets stopped(239);
    stopped.add(1, sheetBytes(1));
    EXPECT_FALSE(stopped.decided());
    const imaging::PreviewTiles none = stopped.take();
    EXPECT_TRUE(none.tiles.empty());
    EXPECT_EQ(none.sheetsFetched, 1);
    EXPECT_EQ(none.tileWidth, 0.0);
}

} // namespace
