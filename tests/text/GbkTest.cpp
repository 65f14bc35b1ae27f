#include "text/Gbk.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <iconv.h>

using namespace text;

namespace {

// glibc's own GBK decoder, used as the reference: the UTF-8 of `bytes`, or nothing when it
// cannot convert all of them.
std::optional<std::string> iconvGbk(std::string_view bytes) {
    iconv_t cd = iconv_open("UTF-8", "GBK");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::string out(bytes.size() * 4 + 4, '\0');
    char *src = const_cast<char *>(bytes.data());
    size_t srcLeft = bytes.size();
    char *dst = out.data();
    size_t dstLeft = out.size();
    const size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1) || srcLeft != 0)
        return std::nullopt;
    out.resize(out.size() - dstLeft);
    return out;
}

const std::string kReplacement = "\xEF\xBF\xBD"; // U+FFFD

TEST(Gbk, RoundTripsChineseText) {
    const std::string gbkBytes = utf8ToGbk("岚影迷");
    EXPECT_EQ(gbkBytes, "\xE1\xB0\xD3\xB0\xC3\xD4");
    EXPECT_EQ(gbkToUtf8(gbkBytes), "岚影迷");
    EXPECT_EQ(gbkToUtf8(""), "");
}

// Every lead byte 0x81..0xFE with every second byte, between two ASCII letters: a pair glibc
// maps is that character, any other pair is one replacement character, and the letter after the
// pair always survives.
TEST(Gbk, EveryTwoByteUnitDecodesAsGlibcDoesAndNeverSwallowsTheNextCharacter) {
    std::vector<std::string> mismatches;
    int mapped = 0;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x00; trail <= 0xFF; ++trail) {
            const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
            const std::optional<std::string> reference = iconvGbk(pair);
            mapped += reference.has_value();
            const std::string expected = "a" + reference.value_or(kReplacement) + "b";
            const std::string got = gbkToUtf8("a" + pair + "b");
            if (got != expected && mismatches.size() < 10) {
                char name[8];
                std::snprintf(name, sizeof name, "%02X%02X", lead, trail);
                mismatches.push_back(name);
            }
        }
    }
    EXPECT_TRUE(mismatches.empty()) << "first pairs that differ: " << ::testing::PrintToString(mismatches);
    EXPECT_GT(mapped, 21000); // glibc's GBK table is there at all
}

TEST(Gbk, BytesOutsideTheTwoByteRange) {
    // 0x80 is the euro sign on its own in code page 936 and in glibc; 0xFF is no character and
    // no lead byte: either stands alone, and the byte after it is read on its own.
    EXPECT_EQ(gbkToUtf8("a\x80" "b"), "a€b");
    EXPECT_EQ(gbkToUtf8("a\xFF" "b"), "a" + kReplacement + "b");
    EXPECT_EQ(gbkToUtf8("\xFF\xD6\xD0"), kReplacement + "中");
    // A lead byte that ends the text is one replacement character.
    EXPECT_EQ(gbkToUtf8("a\xD6"), "a" + kReplacement);
    // An unmapped pair (a user-defined code) in a run of text costs exactly one character.
    EXPECT_EQ(gbkToUtf8(utf8ToGbk("岚") + "\xAA\xA1" + utf8ToGbk("影迷")), "岚" + kReplacement + "影迷");
}

TEST(Gbk, Utf8CharactersGbkCannotHoldBecomeQuestionMarks) {
    EXPECT_EQ(utf8ToGbk("a😀b"), "a?b"); // GBK cannot hold it
    EXPECT_EQ(utf8ToGbk("a\xC3" "b"), "a?b"); // broken UTF-8
}

} // namespace
