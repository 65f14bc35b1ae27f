#include "text/Gbk.h"
#include "text/Text.h"

#include <gtest/gtest.h>

using namespace text;

namespace {

// One GBK character whose second byte is the letter 'A'.
const std::string kTrailA = "\x81\x41";

TEST(TextBetween, Cases) {
    struct Case {
        std::string text, left, right;
        int start;
        bool caseSensitive;
        std::string expected;
    };
    const Case cases[] = {
        {"a\"b\"c", gbk("#引号"), gbk("#引号"), 0, false, "b"},
        {"{\"id\":42,", gbk("{#引号id#引号:"), ",", 0, false, "42"},
        {"x=1;y=2;", "y=", ";", 0, false, "2"},
        {"x=1;y=2;", "y=", ";", 6, false, ""},   // start beyond the y=
        {"x=1;y=2;", "y=", ";", -3, false, "2"}, // negative start means 1
        {"<b>x</b>", "<B>", "</B>", 0, false, "x"},
        {"<b>x</b>", "<B>", "</B>", 0, true, ""},
        {"ab;;", "b;", ";", 0, false, ""}, // right marker directly behind the left one
        {"abc", "z", "c", 0, false, ""},
        {"abc", "a", "z", 0, false, ""},
        {"k=v;k=w;", "k=", ";", 2, false, "w"},
        {"ab", "a", "b", 0, false, ""},
        {kTrailA + "A<B>", "A", ">", 0, true, "<B"}, // the trail byte 'A' is never a match
    };
    for (const Case &c : cases)
        EXPECT_EQ(textBetween(c.text, c.left, c.right, c.start, c.caseSensitive), c.expected)
            << c.text << " " << c.left << " " << c.right;
}

TEST(TextAfterLast, Cases) {
    EXPECT_EQ(textAfterLast("12-abc-def", "-"), "def");
    EXPECT_EQ(textAfterLast("abc", "-"), "");
    EXPECT_EQ(textAfterLast("abc-", "-"), "");
    EXPECT_EQ(textAfterLast("aXb", "x"), "");
    EXPECT_EQ(textAfterLast("aXb", "x", true), "b");
    EXPECT_EQ(textAfterLast("a--b", "--"), "b");
    EXPECT_EQ(textAfterLast("1-" + kTrailA + "z", "A"), ""); // only a trail byte matches
}

TEST(ReplaceMany, PairsApplyInTurnOnEachOthersOutput) {
    EXPECT_EQ(replaceMany("&amp;lt;", {{"&amp;", "&"}, {"&lt;", "<"}}), "<");
    EXPECT_EQ(replaceMany("abc", {{"", "x"}}), "abc");
    EXPECT_EQ(replaceMany("aaa", {{"a", "aa"}}), "aaaaaa"); // inserted text is not scanned again
    EXPECT_EQ(replaceMany("aaaa", {{"aa", "b"}}), "bb");    // occurrences never overlap
    EXPECT_EQ(replaceMany("a-b-c", {{"-", ""}}), "abc");
    EXPECT_EQ(replaceMany("xAxa", {{"a", "!"}}), "x!x!");              // case ignored by default
    EXPECT_EQ(replaceMany("xAxa", {{"a", "!"}}, -1, 0, true), "xAx!"); // case-sensitive
    EXPECT_EQ(replaceMany("aaaa", {{"a", "b"}}, 2), "bbaa");          // count
    EXPECT_EQ(replaceMany("aaaa", {{"a", "b"}}, -1, 3), "aabb");      // start position
    EXPECT_EQ(replaceMany("a", {{"a", "b"}, {"", "z"}, {"b", "c"}}), "c");
    EXPECT_EQ(replaceMany(kTrailA + "A", {{"A", "a"}}, -1, 0, true), kTrailA + "a");
}

TEST(Search, ForwardAndBackwardStepOverTwoByteCharacters) {
    EXPECT_EQ(findForward("abcabc", "bc"), 2);
    EXPECT_EQ(findForward("abcabc", "bc", 3), 5);
    EXPECT_EQ(findForward("abcabc", "bc", 7), -1);
    EXPECT_EQ(findForward("abc", ""), -1);
    EXPECT_EQ(findForward(kTrailA, "A"), -1);
    EXPECT_EQ(findForward("ABC", "b", 1, true), 2);
    EXPECT_EQ(findForward("ABC", "b", 1, false), -1);
    EXPECT_EQ(findForward("\xC4\xE3", "\xE3"), -1);            // never from a trail byte
    // Non-letters are never folded: '[' (0x5B) is not '{' (0x7B).
    EXPECT_EQ(findForward("{", "[", 1, true), -1);
}

TEST(NumberedList, SplittingFollowsTheRowRules) {
    using Values = std::vector<std::string>;
    EXPECT_EQ(numberedListValues("1-a\r\n2-b"), (Values{"a", "b"}));
    EXPECT_EQ(numberedListValues("1-a\r\n"), (Values{"a"}));
    EXPECT_EQ(numberedListValues(""), Values{});
    EXPECT_EQ(numberedListValues("1-a\r\n\r\n2-b"), (Values{"a", "", "b"}));
    EXPECT_EQ(numberedListValues("12-a-b"), (Values{"b"}));
    EXPECT_EQ(numberedListValues("1-a\r2-b"), (Values{"b"})); // a CR alone does not end a row
    EXPECT_EQ(splitLines("1-a\r\n\r\n").size(), 2u);
}

// Every GBK character whose second byte is "|" (0x7C), as the decoder finds them.
std::vector<std::string> charactersEndingInBar() {
    std::vector<std::string> found;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        const std::string pair{static_cast<char>(lead), '|'};
        if (gbkToUtf8(pair) != "\xEF\xBF\xBD")
            found.push_back(pair);
    }
    return found;
}

TEST(SplitFields, NeverCutsATwoByteCharacterWhoseSecondByteIsTheSeparator) {
    const std::vector<std::string> characters = charactersEndingInBar();
    EXPECT_EQ(characters.size(), 118u);
    for (const std::string &c : characters) {
        // A newly aired title holding the character, and one ending in it.
        const std::string title = gbk("新") + c + gbk("一集");
        EXPECT_EQ(splitFields("774|" + title + "|s774", '|'),
                  (std::vector<std::string_view>{"774", title, "s774"}));
        EXPECT_EQ(splitFields("775|" + c + "|", '|'), (std::vector<std::string_view>{"775", c, ""}));
    }
    EXPECT_EQ(splitFields("", '|'), (std::vector<std::string_view>{""}));
    EXPECT_EQ(splitFields("a||b", '|'), (std::vector<std::string_view>{"a", "", "b"}));
}

TEST(AsciiNames, FoldOnlyAscii) {
    EXPECT_EQ(text::asciiLower("Content-TYPE"), "content-type");
    EXPECT_EQ(text::asciiLower("\xC4\xE3Z"), "\xC4\xE3z"); // GBK bytes stay as they are
    EXPECT_TRUE(text::equalsIgnoringAsciiCase("Set-Cookie", "set-cookie"));
    EXPECT_FALSE(text::equalsIgnoringAsciiCase("Set-Cookie", "Set-Cookie2"));
}

TEST(TrimBlanks, AsciiOrTextBlanks) {
    const std::string wide = gbk("　");
    const std::string ah = gbk("啊"); // B0 A1: its second byte is half of a full-width space
    struct Case {
        std::string text;
        Blanks blanks;
        std::string expected;
    };
    const Case cases[] = {
        {" \t a b \t", Blanks::Ascii, "a b"},
        {" \t ", Blanks::Ascii, ""},
        {wide + " a" + wide + "b " + wide, Blanks::Text, "a" + wide + "b"},
        {" \ta\t ", Blanks::Text, "\ta\t"}, // the page request's rule keeps tabs
        {ah + wide, Blanks::Text, ah},
        {ah + "\xA1", Blanks::Text, ah + "\xA1"}, // B0 A1 A1: no full-width space in it
        {"\xA1" + ah, Blanks::Text, "\xA1" + ah}, // A1 B0 A1: none either
        {wide + wide, Blanks::Text, ""},
        {"", Blanks::Text, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(trimBlanks(c.text, c.blanks), c.expected) << c.text;
}

TEST(DecimalValue, DigitsOnly) {
    EXPECT_EQ(decimalValue("2000"), 2000);
    EXPECT_EQ(decimalValue("0"), 0);
    EXPECT_EQ(decimalValue("9223372036854775807"), INT64_MAX);
    for (const char *bad :
         {"", " 1", "1 ", "+1", "-1", "0x10", "12a", "9223372036854775808", "99999999999999999999"})
        EXPECT_EQ(decimalValue(bad), std::nullopt) << bad;
}

TEST(PercentEncoding, EncodesAndDecodesBytes) {
    EXPECT_EQ(percentEncoded(gbk("匿名")), "%C4%E4%C3%FB");
    EXPECT_EQ(percentEncoded("a-Z_0.~ /?&=%"), "a-Z_0.~%20%2F%3F%26%3D%25");
    EXPECT_EQ(percentEncoded(std::string("\0\x7F", 2)), "%00%7F");
    // An address keeps its own structure and escapes; blanks, controls and GBK bytes are escaped.
    EXPECT_EQ(percentEncoded("/a b?x=%41&y=" + gbk("岚") + "\t", PercentKeep::Printable),
              "/a%20b?x=%41&y=%E1%B0%09");

    EXPECT_EQ(percentDecoded("%C4%e4%C3%FB"), gbk("匿名"));
    EXPECT_EQ(percentDecoded("a+b%20c"), "a+b c");
    for (const char *kept : {"%", "%4", "%zz", "%+1", "100%", "%-1"})
        EXPECT_EQ(percentDecoded(kept), kept);
    const std::string everyByte = [] {
        std::string bytes;
        for (int c = 0; c < 256; ++c)
            bytes += static_cast<char>(c);
        return bytes;
    }();
    EXPECT_EQ(percentDecoded(percentEncoded(everyByte)), everyByte);
}

} // namespace
