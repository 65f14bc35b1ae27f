// The note page's fields, the newly aired episodes it lists, the version test, the message
// board's code and list, and the addresses a page may hand over.

#include "core/Board.h"
#include "core/Notice.h"
#include "text/Gbk.h"

#include <gtest/gtest.h>

namespace {

using text::gbk;

TEST(NotePage, FieldsWithTheirMarkupUndone) {
    const std::string page = gbk("<p>版本=[1.3];</p><p>公告=[a</p><p>b &amp; c<br/>d];</p>"
                                 "<p>更新说明=[一；二];</p><p>最新集数=【[775|t1|s1]，[776|t2|s2]】</p>");
    const core::NotePage note = core::parseNotePage(page);
    EXPECT_EQ(note.version, "1.3");
    EXPECT_EQ(note.announcement, gbk("a\r\nb & c\r\nd"));
    EXPECT_EQ(note.description, gbk("一；二"));
    EXPECT_EQ(note.episodes, (std::vector<std::string>{"775|t1|s1", "776|t2|s2"}));

    // A page without the markers leaves every field empty.
    const core::NotePage empty = core::parseNotePage(gbk("<p>这里什么也没有。</p>"));
    EXPECT_EQ(empty.version + empty.announcement + empty.description, "");
    EXPECT_TRUE(empty.episodes.empty());
}

TEST(NotePage, ItemsSkipEmptyBracketsAndStopAtAMissingBracket) {
    struct Case {
        const char *field;
        std::vector<std::string> items;
    };
    const Case cases[] = {
        {"[ 775|a|s ][][  ][776|b|s]", {"775|a|s", "776|b|s"}},
        {"x[1|a|s]y[2|b|s", {"1|a|s"}},
        {"[[1|a|s]", {"[1|a|s"}},
        {"[][1|a|s]", {"1|a|s"}},
        {"[]1|a|s]", {}}, // after an empty item the search for "[" goes on right behind it
        {"", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(core::collectItems(c.field, "[", "]"), c.items) << c.field;
}

TEST(NewlyAired, WrittenOnlyWhenTheCatalogueLacksEpisodesAndTheFileChanges) {
    const std::vector<std::string> items = {"775|t1|s1", "776|t2|s2"};
    const auto update = core::newlyAiredUpdate(items, 775, "");
    ASSERT_TRUE(update);
    EXPECT_EQ(update->fileText, "775|t1|s1\r\n776|t2|s2\r\n");
    EXPECT_EQ(update->newEpisodes, 1);
    EXPECT_EQ(core::newlyAiredMessage(update->newEpisodes), gbk("成功更新1集，点击确定完成更新"));

    EXPECT_FALSE(core::newlyAiredUpdate(items, 776, ""));
    EXPECT_FALSE(core::newlyAiredUpdate(items, 800, ""));
    EXPECT_FALSE(core::newlyAiredUpdate({}, 10, ""));
    // A last item without a number before "|" names episode 0.
    EXPECT_FALSE(core::newlyAiredUpdate({"775|t1|s1", "t2|s2"}, 1, ""));
    EXPECT_FALSE(core::newlyAiredUpdate({"775"}, 1, ""));
    // A number beyond any episode count the program can hold names no episode either.
    for (const char *item : {"2147483648|t|s", "99999999999|t|s"})
        EXPECT_EQ(core::newestEpisodeNumber({item}), 0) << item;
    EXPECT_FALSE(core::newlyAiredUpdate({"99999999999|t|s"}, 775, ""));
    EXPECT_EQ(core::newestEpisodeNumber({"2147483647|t|s"}), 2147483647);
    // A page that lists only its newest episode: once the file holds it, the catalogue still has
    // fewer rows than the newest number, and nothing is written (or restarted) again.
    const std::vector<std::string> newestOnly = {"790|t|s"};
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
        EXPECT_EQ(core::isNewerVersion(c.local, c.remote), c.newer) << c.local << " " << c.remote;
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
    EXPECT_EQ(core::updateAddressFromList(list, "1.3"), "http://dl/second.exe");
    EXPECT_EQ(core::updateAddressFromList(list, "1.4"), "http://dl/new.exe");
    EXPECT_EQ(core::updateAddressFromList(list, "1.5"), "");
    // An entry whose address is no web address is passed over.
    const std::string forged = item("1.3", "http://dl/good.exe") + item("1.3", "file:///c:/evil.exe") +
                               item("1.3", "http://dl/a\rb.exe");
    EXPECT_EQ(core::updateAddressFromList(forged, "1.3"), "http://dl/good.exe");
}

} // namespace
