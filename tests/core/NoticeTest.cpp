// The note page's fields, the newly aired episodes it lists, the version test, the message
// board's code and list, and the addresses a page may hand over.

#include "core/Board.h"
#include "core/Notice.h"
#include "text/Gbk.h"

#include <gtest/gtest.h>

namespace {

using text::gbk;

TEST(NotePage, FieldsWithTheirMarkupUndone) {
    const QString page = QStringLiteral("<p>版本=[1.3];</p><p>公告=[a</p><p>b &amp; c<br/>d];</p>"
                                        "<p>更新说明=[一；二];</p><p>最新集数=【[775|t1|s1]，[776|t2|s2]】</p>");
    const core::NotePage note = core::parseNotePage(page);
    EXPECT_EQ(note.version, "1.3");
    EXPECT_EQ(note.announcement, QStringLiteral("a\r\nb & c\r\nd"));
    EXPECT_EQ(note.description, QStringLiteral("一；二"));
    EXPECT_EQ(note.episodes, (QStringList{"775|t1|s1", "776|t2|s2"}));

    // A page without the markers leaves every field empty.
    const core::NotePage empty = core::parseNotePage(u"<p>这里什么也没有。</p>");
    EXPECT_EQ(empty.version + empty.announcement + empty.description, "");
    EXPECT_TRUE(empty.episodes.isEmpty());
}

// The page is UTF-8: its text never passes through GBK, so a character GBK lacks stays itself
// (and is written as "?" only where the newly aired file, which is GBK, must hold it).
TEST(NotePage, TextIsDecodedFromUtf8UpToItsFirstNul) {
    const std::string body = "<p>\xE5\x85\xAC\xE5\x91\x8A=[\xED\x95\x9C \xE4\xB8\xAD];</p>" // 公告=[한 中];
                             "<p>\xE6\x9C\x80\xE6\x96\xB0\xE9\x9B\x86\xE6\x95\xB0=\xE3\x80\x90"   // 最新集数=【
                             "[775|\xED\x95\x9C|s1]\xE3\x80\x91</p>";                                  // [775|한|s1]】
    const core::NotePage note = core::parseNotePage(core::notePageText(body + std::string("\0[tail]", 7)));
    EXPECT_EQ(note.announcement, QStringLiteral("한 中"));
    EXPECT_EQ(note.episodes, QStringList{QStringLiteral("775|한|s1")});
    EXPECT_FALSE(core::notePageText(body + std::string("\0[tail]", 7)).contains(QStringLiteral("tail")));
    EXPECT_EQ(core::newlyAiredUpdate(note.episodes, 0, "")->fileText, "775|?|s1\r\n");
    EXPECT_EQ(core::notePageText("a\xFF" "b"), QStringLiteral("a\uFFFDb")); // broken UTF-8
}

TEST(NotePage, ItemsSkipEmptyBracketsAndStopAtAMissingBracket) {
    struct Case {
        const char16_t *field;
        QStringList items;
    };
    const Case cases[] = {
        {u"[ 775|a|s ][][  ][776|b|s]", {"775|a|s", "776|b|s"}},
        {u"x[1|a|s]y[2|b|s", {"1|a|s"}},
        {u"[[1|a|s]", {"[1|a|s"}},
        {u"[][1|a|s]", {"1|a|s"}},
        {u"[]1|a|s]", {}}, // after an empty item the search for "[" goes on right behind it
        {u"", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(core::collectItems(c.field, u"[", u"]"), c.items) << QStringView(c.field).toString().toStdString();
}

TEST(NewlyAired, WrittenOnlyWhenTheCatalogueLacksEpisodesAndTheFileChanges) {
    const QStringList items = {"775|t1|s1", "776|t2|s2"};
    const auto update = core::newlyAiredUpdate(items, 775, "");
    ASSERT_TRUE(update);
    EXPECT_EQ(update->fileText, "775|t1|s1\r\n776|t2|s2\r\n");
    EXPECT_EQ(update->newEpisodes, 1);
    EXPECT_EQ(core::newlyAiredMessage(update->newEpisodes), QStringLiteral("成功更新1集，点击确定完成更新"));
    // The file is GBK, byte for byte (printf '775|新的一集|s' | iconv -t GBK).
    EXPECT_EQ(core::newlyAiredUpdate({QStringLiteral("776|新的一集|s")}, 775, "")->fileText,
              "776|\xD0\xC2\xB5\xC4\xD2\xBB\xBC\xAF|s\r\n");

    EXPECT_FALSE(core::newlyAiredUpdate(items, 776, ""));
    EXPECT_FALSE(core::newlyAiredUpdate(items, 800, ""));
    EXPECT_FALSE(core::newlyAiredUpdate({}, 10, ""));
    // A last item without a number before "|" names episode 0.
    EXPECT_FALSE(core::newlyAiredUpdate({"775|t1|s1", "t2|s2"}, 1, ""));
    EXPECT_FALSE(core::newlyAiredUpdate({"775"}, 1, ""));
    // A number beyond any episode count the program can hold names no episode either.
    for (const char *item : {"2147483648|t|s", "99999999999|t|s"})
        EXPECT_EQ(core::newestEpisodeNumber({QString::fromLatin1(item)}), 0) << item;
    EXPECT_FALSE(core::newlyAiredUpdate({"99999999999|t|s"}, 775, ""));
    EXPECT_EQ(core::newestEpisodeNumber({"2147483647|t|s"}), 2147483647);
    // A page that lists only its newest episode: once the file holds it, the catalogue still has
    // fewer rows than the newest number, and nothing is written (or restarted) again.
    const QStringList newestOnly = {"790|t|s"};
    const auto first = core::newlyAiredUpdate(newestOnly, 773, "");
    ASSERT_TRUE(first);
    EXPECT_FALSE(core::newlyAiredUpdate(newestOnly, 774, first->fileText));
}

TEST(NotePage, VersionTestWithItsTolerance) {
    struct Case {
        const char *local, *remote;
        bool newer;
    };
    for (const Case &c : {Case{"1.2", "1.3", true}, Case{"1.2", "1.2", false}, Case{"1.2", "", false},
                          Case{"1.2", "1.20000001", false}, Case{"1.2", "1.2000002", true}, Case{"1.3", "1.2", false},
                          Case{"1.2", "abc", false}, Case{"1.2", "2 beta", true}})
        EXPECT_EQ(core::isNewerVersion(QString::fromLatin1(c.local), QString::fromLatin1(c.remote)), c.newer)
            << c.local << " " << c.remote;
}

TEST(NotePage, OnlyHttpAddressesWithoutControlCharactersAreHandedOver) {
    struct Case {
        std::string address;
        bool accepted;
    };
    const Case cases[] = {
        {"http://dl.lanyingmi.net/release/a.exe", true},
        {"HTTPS://dl.lanyingmi.net/a.exe?x=1", true},
        {"http://dl.lanyingmi.net:8080/a", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"dl.lanyingmi.net/a.exe", false},
        {"http://", false},
        {"http:///a", false},
        {"http://dl.lanyingmi.net/a\r\nHost: x", false},
        {"http://dl.lanyingmi.net/a\n", false},
        {std::string("http://dl.lanyingmi.net/a") + '\0' + "b", false},
        {"http://dl.lanyingmi.net/a\tb", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(core::isWebAddress(c.address), c.accepted) << c.address;
}

TEST(Board, CodeAndListEntry) {
    EXPECT_EQ(core::boardCodeOf(R"(<a href="http://bbs/Ccenter.aspx?z=hx71840a">)"), "hx71840a");
    EXPECT_EQ(core::boardCodeOf(R"(<a href="http://bbs/CCENTER.aspx?z=ab">)"), "ab");
    EXPECT_EQ(core::boardCodeOf("no board here"), "");
    // A code that could change the address it goes into counts as missing.
    EXPECT_EQ(core::boardCodeOf("Ccenter.aspx?z=a&b=c\""), "");
    EXPECT_EQ(core::boardCodeOf("Ccenter.aspx?z=a\r\nb\""), "");
    EXPECT_EQ(core::boardContentAddress("hx"), "http://bbs.lanyingmi.net/Ccenter.aspx?z=hx");
    EXPECT_EQ(core::boardListForm(), "Yz0=dq&Yz1=71840&Yz2=&Yz3=&Yz4=");

    const auto item = [](const std::string &title, const std::string &address) {
        return "<li><font>" + title + "</font><a href='http://bbs/note/fd.htm?" + address + "'>x</a></li>\r\n";
    };
    const std::string list = "<ul>" + item("1.1", "http://dl/old.exe") + item("1.3", "http://dl/first.exe") +
                             item("1.30", "http://dl/wrong.exe") + item("1.3", "http://dl/second.exe") +
                             "<li></li>" + item("1.4", "http://dl/new.exe") + "</ul>";
    EXPECT_EQ(core::updateAddressFromList(list, u"1.3"), "http://dl/second.exe");
    EXPECT_EQ(core::updateAddressFromList(list, u"1.4"), "http://dl/new.exe");
    EXPECT_EQ(core::updateAddressFromList(list, u"1.5"), "");
    // An entry whose address is no web address is passed over.
    const std::string forged = item("1.3", "http://dl/good.exe") + item("1.3", "file:///c:/evil.exe") +
                               item("1.3", "http://dl/a\rb.exe");
    EXPECT_EQ(core::updateAddressFromList(forged, u"1.3"), "http://dl/good.exe");
}

} // namespace
