// The text rules on program texts (QString, 0-based positions) and the GBK edge functions.
#include "text/Gbk.h"
#include "text/Text.h"

#include <gtest/gtest.h>

#include <ostream>

// Failures show the texts, not their bytes.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

using namespace text;
using namespace Qt::StringLiterals;

namespace {

// "한" and "😀" (a surrogate pair): characters GBK cannot hold.
const QString kHangul = QStringLiteral("한");
const QString kEmoji = QStringLiteral("😀");

TEST(ProgramText, TextBetween) {
    struct Case {
        QString text, left, right;
        qsizetype from;
        bool caseSensitive;
        QString expected;
    };
    const Case cases[] = {
        {u"a\"b\"c"_s, u"#引号"_s, u"#引号"_s, 0, false, u"b"_s},
        {u"{\"id\":42,"_s, u"{#引号id#引号:"_s, u","_s, 0, false, u"42"_s},
        {u"x=1;y=2;"_s, u"y="_s, u";"_s, 0, false, u"2"_s},
        {u"x=1;y=2;"_s, u"y="_s, u";"_s, 5, false, {}},  // from beyond the y=
        {u"x=1;y=2;"_s, u"y="_s, u";"_s, -3, false, u"2"_s}, // below 0 means 0
        {u"<b>x</b>"_s, u"<B>"_s, u"</B>"_s, 0, false, u"x"_s},
        {u"<b>x</b>"_s, u"<B>"_s, u"</B>"_s, 0, true, {}},
        {u"ab;;"_s, u"b;"_s, u";"_s, 0, false, {}}, // right marker directly behind the left one
        {u"abc"_s, u"z"_s, u"c"_s, 0, false, {}},
        {u"abc"_s, u"a"_s, u"z"_s, 0, false, {}},
        {u"k=v;k=w;"_s, u"k="_s, u";"_s, 1, false, u"w"_s},
        {u"<font>岚"_s + kHangul + u"</font>"_s, u"<FONT>"_s, u"</font>"_s, 0, false, u"岚"_s + kHangul},
        {u"α=Α;"_s, u"α="_s, u";"_s, 0, false, u"Α"_s},
        {u"Α=1;"_s, u"α="_s, u";"_s, 0, false, {}}, // only A to Z are folded, never Greek
    };
    for (const Case &c : cases)
        EXPECT_EQ(textBetween(c.text, c.left, c.right, c.from, c.caseSensitive), c.expected)
            << c.text.toStdString() << " " << c.left.toStdString() << " " << c.right.toStdString();
}

TEST(ProgramText, FindForwardIsZeroBasedAndFoldsOnlyAsciiLetters) {
    EXPECT_EQ(findForward(u"abcabc", u"bc"), 1);
    EXPECT_EQ(findForward(u"abcabc", u"bc", 2), 4);
    EXPECT_EQ(findForward(u"abcabc", u"bc", 6), -1);
    EXPECT_EQ(findForward(u"abc", u""), -1);
    EXPECT_EQ(findForward(u"ABC", u"b", 0, true), 1);
    EXPECT_EQ(findForward(u"ABC", u"b", 0, false), -1);
    EXPECT_EQ(findForward(u"{", u"[", 0, true), -1);
    EXPECT_EQ(findForward(u"ＡＢ", u"ａｂ", 0, true), -1); // full-width letters keep their case
    // A character GBK lacks is found as it is, and "?" never stands for it.
    EXPECT_EQ(findForward(u"第1集 ?"_s + kHangul + kEmoji, kHangul), 5);
    EXPECT_EQ(findForward(u"第1集 ?"_s + kHangul + kEmoji, kEmoji, 0, true), 6);
    EXPECT_EQ(findForward(u"第1集 "_s + kHangul, u"?"), -1);
}

TEST(ProgramText, ReplaceManyAppliesPairsInTurn) {
    EXPECT_EQ(replaceMany(u"&amp;lt;", {{u"&amp;", u"&"}, {u"&lt;", u"<"}}), u"<");
    EXPECT_EQ(replaceMany(u"abc", {{u"", u"x"}}), u"abc");
    EXPECT_EQ(replaceMany(u"aaa", {{u"a", u"aa"}}), u"aaaaaa"); // inserted text is not scanned again
    EXPECT_EQ(replaceMany(u"aaaa", {{u"aa", u"b"}}), u"bb");    // occurrences never overlap
    EXPECT_EQ(replaceMany(u"xAxa", {{u"a", u"!"}}), u"x!x!");
    EXPECT_EQ(replaceMany(u"xAxa", {{u"a", u"!"}}, -1, 0, true), u"xAx!");
    EXPECT_EQ(replaceMany(u"aaaa", {{u"a", u"b"}}, 2), u"bbaa");
    EXPECT_EQ(replaceMany(u"aaaa", {{u"a", u"b"}}, -1, 2), u"aabb"); // each scan begins at 2
    EXPECT_EQ(replaceMany(u"a", {{u"a", u"b"}, {u"", u"z"}, {u"b", u"c"}}), u"c");
    EXPECT_EQ(replaceMany(u"["_s + kHangul + u"]"_s, {{kHangul, u"岚"}}), u"[岚]");
}

TEST(ProgramText, TextAfterLastAndNumberedLists) {
    EXPECT_EQ(textAfterLast(u"12-abc-def", u"-"), u"def");
    EXPECT_EQ(textAfterLast(u"abc", u"-"), u"");
    EXPECT_EQ(textAfterLast(u"abc-", u"-"), u"");
    EXPECT_EQ(textAfterLast(u"aXb", u"x"), u"");
    EXPECT_EQ(textAfterLast(u"aXb", u"x", true), u"b");
    EXPECT_EQ(textAfterLast(u"a---b", u"--"), u"b"); // the last match of the walk, overlapping ones too

    EXPECT_EQ(numberedListValues(u"1-a\r\n2-b"), (QStringList{u"a"_s, u"b"_s}));
    EXPECT_EQ(numberedListValues(u"1-a\r\n"), QStringList{u"a"_s});
    EXPECT_EQ(numberedListValues(u""), QStringList{});
    EXPECT_EQ(numberedListValues(u"1-a\r\n\r\n2-b"), (QStringList{u"a"_s, {}, u"b"_s}));
    EXPECT_EQ(numberedListValues(u"12-a-b"), QStringList{u"b"_s});
    EXPECT_EQ(numberedListValues(u"1-a\r2-b"), QStringList{u"b"_s});

    const QString title = u"新"_s + kHangul;
    const QString line = u"774|"_s + title + u"|s774"_s;
    EXPECT_EQ(splitFields(line, u'|'), (QList<QStringView>{u"774", title, u"s774"}));
    EXPECT_EQ(splitFields(u"", u'|'), QList<QStringView>{u""});
    EXPECT_EQ(splitFields(u"a||b", u'|'), (QList<QStringView>{u"a", u"", u"b"}));
}

TEST(ProgramText, TrimBlanksAndDecimalValues) {
    EXPECT_EQ(trimBlanks(u" \t a b \t"), u"a b");
    EXPECT_EQ(trimBlanks(u"　 a　b 　", Blanks::Text), u"a　b");
    EXPECT_EQ(trimBlanks(u" \ta\t ", Blanks::Text), u"\ta\t");
    EXPECT_EQ(trimBlanks(u"　a", Blanks::Ascii), u"　a");
    EXPECT_EQ(trimBlanks(u"　　", Blanks::Text), u"");

    EXPECT_EQ(decimalValue(u"2000"), 2000);
    for (const char16_t *bad : {u"", u" 1", u"+1", u"１２", u"٣", u"9223372036854775808"})
        EXPECT_EQ(decimalValue(QStringView(bad)), std::nullopt);
}

// The edge functions: GBK bytes as iconv's table reads them, and a character GBK lacks written
// as "?" into a GBK file or form.
TEST(GbkEdge, DecodesAndEncodesProgramTexts) {
    EXPECT_EQ(toGbk(u"岚影迷 a"), QByteArray("\xE1\xB0\xD3\xB0\xC3\xD4 a"));
    EXPECT_EQ(fromGbk("\xE1\xB0\xD3\xB0\xC3\xD4 a"), u"岚影迷 a");
    EXPECT_EQ(fromGbk("a\xFF" "b"), u"a\uFFFDb");
    EXPECT_EQ(fromGbk("a\xD6"), u"a\uFFFD");
    EXPECT_EQ(toGbk(u"第"_s + kHangul + kEmoji + u"集"_s), QByteArray("\xB5\xDA??\xBC\xAF"));
    EXPECT_EQ(toGbk(u""), QByteArray());
    EXPECT_EQ(fromGbk(QByteArray()), QString());
}

} // namespace
