// The search beyond the text as typed: folded (full width, traditional characters, case) and by
// pinyin or its initials, over the real catalogue, typed into the real window.

#include "MainWindowFixture.h"

#include "catalog/Catalog.h"
#include "core/Files.h"
#include "search/Search.h"
#include "text/Gbk.h"

#include <QCoreApplication>

#include <algorithm>
#include <initializer_list>

namespace {

using catalog::TableId;

class SearchFoldingTest : public MainWindowTest {
protected:
    // The list's rows (0-based) for which `keep` holds of number and title.
    template <typename Keep> std::vector<int> listRowsWhere(Keep keep) const {
        std::vector<int> rows;
        const ui::EpisodeListModel *list = controls().tvList->episodes();
        for (int i = 0; i < list->rowCount(); ++i)
            if (keep(list->row(i)->number(), list->row(i)->title()))
                rows.push_back(i);
        return rows;
    }
    // What the search rule of the text as typed finds: number and title joined hold the text.
    std::vector<int> typedMatches(const QString &needle) const {
        return listRowsWhere([&](const QString &number, const QString &title) {
            return (number + title).contains(needle, Qt::CaseSensitive);
        });
    }
    std::vector<int> titlesHolding(std::initializer_list<QString> words) const {
        return listRowsWhere([&](const QString &, const QString &title) {
            return std::any_of(words.begin(), words.end(), [&](const QString &w) { return title.contains(w); });
        });
    }
    std::vector<int> shownResults() const {
        std::vector<int> rows;
        if (controls().searchResults->isHidden())
            return rows;
        const ui::EpisodeListModel *results = controls().searchResults->episodes();
        for (int i = 0; i < results->rowCount(); ++i)
            rows.push_back(results->cell(i, 1).toInt() - 1);
        return rows;
    }
};

struct Case {
    const char *typed;
    // The rows it must find, exactly: those whose title holds one of these words, or (when empty)
    // those that `sameAs` finds as typed.
    std::initializer_list<QString> titlesHolding;
    const char *sameAs = nullptr;
};

// Each way of typing finds what a person means by it, and nothing else, in both audios' lists.
TEST_F(SearchFoldingTest, EveryWayOfTypingFindsWhatIsMeant) {
    const Case cases[] = {
        // pinyin, blanks and case ignored; initials
        {"shouyeren", {"守夜人"}},
        {"Shou Ye Ren", {"守夜人"}},
        {"syr", {"守夜人"}},
        {"qinglanting", {"青岚町"}},
        {"qltdsyr", {"青岚町的守夜人"}},
        {"xuejianyuan", {"雪见原"}},
        // words read otherwise than their characters alone; "v" for the "u" of "nu"
        {"yuepu", {"乐谱"}},
        {"lesuo", {"勒索"}},
        {"nvzhubo", {"女主播"}},
        {"youchai", {"邮差"}},
        // traditional characters, full-width digits and letters, letters without case
        {"青嵐町", {"青岚町"}},
        {"雪見原", {"雪见原"}},
        {"１２", {}, "12"},
        {"ｓｙｒ", {"守夜人"}},
        {"sos", {"SOS"}},
        // what finds nothing still finds nothing
        {"shouyerenzz", {}, "没有这样的集"},
    };
    for (int audio : {1, 0}) {
        chooseAudio(audio);
        for (const Case &c : cases) {
            const QString typed = QString::fromUtf8(c.typed);
            search(typed);
            const std::vector<int> expected = c.sameAs ? typedMatches(QString::fromUtf8(c.sameAs))
                                                       : titlesHolding(c.titlesHolding);
            EXPECT_EQ(shownResults(), expected) << c.typed << " in audio " << audio;
            if (!c.sameAs) {
                EXPECT_FALSE(expected.empty()) << c.typed << ": the catalogue has no such title";
            }
        }
    }
}

// The texts the list was searched by before: every row the text as typed finds is still found, in
// the list's order, and texts without letters find exactly those rows.
TEST_F(SearchFoldingTest, WhatTheTextAsTypedFindsIsAlwaysKept) {
    chooseAudio(1);
    for (const char *typed : {"12", "3", "5", "查", "1234", "?", "没有这样的集", "（上）", "X", "x", "b", "A座"}) {
        const QString text = QString::fromUtf8(typed);
        search(text);
        const std::vector<int> shown = shownResults();
        const std::vector<int> asTyped = typedMatches(text);
        EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end())) << typed;
        EXPECT_TRUE(std::includes(shown.begin(), shown.end(), asTyped.begin(), asTyped.end())) << typed;
        if (search::pinyinForSearch(text).isNull() && text.toCaseFolded() == text) {
            EXPECT_EQ(shown, asTyped) << typed;
        }
    }
}

// The build folds the titles with the transliterators; a typed text is folded without them. Both
// must give the same text for every title, or a title typed as shown would miss itself folded.
TEST_F(SearchFoldingTest, TypedTextsFoldAsTheCompiledInTitles) {
    for (bool mandarin : {true, false}) {
        const catalog::Table &titles = catalog::tables()[mandarin ? TableId::MandarinTitles : TableId::JapaneseTitles];
        const auto forms = search::compiledTitleForms(mandarin);
        ASSERT_EQ(static_cast<int>(forms.size()), titles.rowCount());
        for (int n = 1; n <= titles.rowCount(); ++n) {
            const search::TitleForms &f = forms[static_cast<size_t>(n - 1)];
            EXPECT_EQ(search::foldForSearch(titles.value(n)), f.folded.isNull() ? titles.value(n) : f.folded)
                << titles.value(n).toStdString();
        }
    }
}

// Newly aired titles are folded on a worker after the window is up, with the same readings as the
// compiled-in ones; the list keeps its rows and selection meanwhile.
TEST_F(SearchFoldingTest, NewlyAiredTitlesAreFoundOnceFolded) {
    ASSERT_TRUE(core::writeFile(documents.file("岚影迷_最新集数.txt"),
                                text::toGbk(QStringLiteral("774|青嵐町的樂譜|12345678\r\n775|SOS 邮差|12345679\r\n")).toStdString()));
    start();
    ASSERT_EQ(listRows(), 775);
    // Typed as shown, a newly aired title is found before its forms are known.
    search(QStringLiteral("青嵐町"));
    EXPECT_EQ(shownResults().back(), 773);

    controls().tvList->selectRow(774);
    window->episodeList()->foldNewlyAiredTitles();
    ASSERT_TRUE(testsupport::waitForWorkers());
    EXPECT_EQ(controls().tvList->currentRow(), 774);

    const struct {
        const char *typed;
        std::vector<int> aired; // the newly aired rows among the results
    } cases[] = {{"qinglanting", {773}}, {"青岚町", {773}}, {"yuepu", {773}}, {"qltdyp", {773}},
                 {"youchai", {774}},     {"sosyc", {774}},  {"Sos", {774}}};
    for (const auto &c : cases) {
        search(QString::fromUtf8(c.typed));
        std::vector<int> aired;
        for (int row : shownResults())
            if (row >= 773)
                aired.push_back(row);
        EXPECT_EQ(aired, c.aired) << c.typed;
    }
}

} // namespace
