/*
 * Checks the compiled catalogue tables: each table's row count and value form, the GBK byte length
 * and round trip of titles, the numbered source lists, empty reads outside a table, and how newly
 * aired text is appended to the Japanese title and id tables. SetUp rebuilds the tables before
 * every test, so the merge tests each start from 773 Japanese rows whatever an earlier test
 * appended.
 */
#include "catalog/Catalog.h"
#include "text/Gbk.h"
#include "text/Text.h"

#include <gtest/gtest.h>

#include <regex>

using catalog::TableId;

namespace {

struct TableForm {
    TableId id;
    int rows;
    // std::regex_match must match the whole value, so a valid id with extra characters before or
    // after it fails.
    const char *pattern; // every value matches it (ECMAScript, on the bytes)
};

// Titles are checked for their GBK byte length separately.
const TableForm kForms[] = {
    {TableId::MandarinSohuIds, 775, "[0-9]{6,7}"},
    {TableId::MandarinLetvIds, 775, "[0-9]{7,8}"},
    {TableId::MandarinIqiyiIds, 775, "[0-9a-f]{32}&tvId=[0-9]{6,9}"},
    {TableId::MandarinThumbUrls, 775,
     "http://pic[0-9]\\.iqiyipic\\.com/image/[0-9]{8}/[0-9a-f]{2}/[0-9a-f]{2}/v_[0-9]+_m_601_160_90\\.jpg"},
    {TableId::MandarinPptvIds, 775, "[A-Za-z0-9]{15,19}"},
    {TableId::JapaneseSohuIds, 773, "[0-9]{8}|\\*[a-z0-9]{11}"},
    {TableId::MovieVideoIds, 18, "[0-9]{6,8}"},
    {TableId::MovieYoukuIds, 18, "X[A-Za-z0-9]{12}"},
};

class CatalogTest : public testing::Test {
protected:
    // Without this rebuild, rows merged by one test would still be there in the next, and the
    // counts 778 and 100773 below would be off.
    void SetUp() override { catalog::buildTables(); }
    const catalog::Table &table(TableId id) { return catalog::tables()[id]; }
};

TEST_F(CatalogTest, CompiledTablesHaveTheirRowCountsAndValueForms) {
    for (const TableForm &form : kForms) {
        const catalog::Table &t = table(form.id);
        ASSERT_EQ(t.rowCount(), form.rows) << catalog::tableName(form.id);
        const std::regex pattern(form.pattern);
        // Rows are numbered from 1, so the loop runs from 1 up to rowCount inclusive.
        for (int n = 1; n <= t.rowCount(); ++n)
            EXPECT_TRUE(std::regex_match(t.value(n).toStdString(), pattern)) << catalog::tableName(form.id) << " row " << n;
    }
    // Counts the Japanese ids in the second form of that table's pattern, the one starting with
    // "*".
    int tencent = 0;
    for (int n = 1; n <= 773; ++n)
        tencent += table(TableId::JapaneseSohuIds).value(n).startsWith(u'*');
    EXPECT_EQ(tencent, 14);
}

TEST_F(CatalogTest, TitlesAreGbkWithinTheirByteLengths) {
    struct Titles {
        TableId id;
        int rows;
        size_t shortest, longest;
    };
    // Bounds are in GBK bytes, not characters: a title of four characters that take two GBK bytes
    // each measures 8.
    for (const Titles &t : {Titles{TableId::MandarinTitles, 775, 8, 42}, Titles{TableId::JapaneseTitles, 773, 8, 38},
                            Titles{TableId::MovieTitles, 18, 8, 16}}) {
        ASSERT_EQ(table(t.id).rowCount(), t.rows);
        for (int n = 1; n <= t.rows; ++n) {
            const QString &title = table(t.id).value(n);
            const QByteArray gbk = text::toGbk(title);
            EXPECT_GE(static_cast<size_t>(gbk.size()), t.shortest) << n;
            EXPECT_LE(static_cast<size_t>(gbk.size()), t.longest) << n;
            // A replacement character would mean the title failed to decode, and the round trip
            // below must give back the same text, so every character has a GBK form.
            EXPECT_FALSE(title.contains(QChar::ReplacementCharacter)) << "not GBK: row " << n;
            EXPECT_EQ(text::fromGbk(gbk), title) << n;
        }
    }
}

TEST_F(CatalogTest, CompiledListsAreNumberedWithoutFinalLineEnd) {
    for (int i = 0; i < catalog::kTableCount; ++i) {
        const auto id = static_cast<TableId>(i);
        // The raw source list for each table must be non-empty, have no trailing CRLF, and start
        // each line with its 1-based number and "-", the first with "1-".
        const std::string_view list = catalog::compiledList(id);
        ASSERT_FALSE(list.empty()) << catalog::tableName(id);
        EXPECT_FALSE(list.ends_with("\r\n")) << catalog::tableName(id);
        const auto rows = text::splitLines(list);
        for (size_t n = 0; n < rows.size(); ++n)
            ASSERT_TRUE(rows[n].starts_with(std::to_string(n + 1) + "-")) << catalog::tableName(id) << " " << n;
    }
}

// Index 0, index 19 (one past the 18 movie rows) and a negative index all read as an empty string.
TEST_F(CatalogTest, OutsideIndexReadsEmpty) {
    EXPECT_EQ(table(TableId::MovieTitles).value(0), "");
    EXPECT_EQ(table(TableId::MovieTitles).value(19), "");
    EXPECT_EQ(table(TableId::MovieTitles).value(-5), "");
}

TEST_F(CatalogTest, NewlyAiredMergeAppendsGoodLinesAndSkipsShortOnes) {
    const std::string file = "774|t1|12345678\r\n"
                             "\r\n"                      // empty line
                             "bad line\r\n"              // one field
                             "x|y\r\n"                   // two fields
                             "775|t2|*v0000000000|extra\r\n"
                             "776|a-b|87654321\r"        // CR without LF: joins the next line
                             "777|c|11111111\r\n"
                             "778|\xFF\xFF|22222222\r\n" // not GBK: each byte one U+FFFD
                             "779|z\x81\r\n"            // a broken character keeps the line's end
                             "780|y|33333333\r\n";
    // Five rows result: the empty, one-field and two-field lines are skipped, and the lone CR
    // makes 776 and 777 a single line. Rows are numbered on from the table's end in file order,
    // not from the file's first field, so the line starting "778" becomes row 777 and the one
    // starting "780" becomes row 778.
    EXPECT_EQ(catalog::mergeNewlyAired(catalog::newlyAiredText(file)), 5);
    const catalog::Table &titles = table(TableId::JapaneseTitles);
    const catalog::Table &ids = table(TableId::JapaneseSohuIds);
    // Both tables grow together, 773 compiled rows plus 5 merged ones.
    ASSERT_EQ(titles.rowCount(), 778);
    ASSERT_EQ(ids.rowCount(), 778);
    EXPECT_EQ(titles.value(774), "t1");
    EXPECT_EQ(ids.value(774), "12345678");
    EXPECT_EQ(titles.value(775), "t2");
    EXPECT_EQ(ids.value(775), "*v0000000000");
    EXPECT_EQ(titles.value(776), "b"); // the part after the title's last "-"
    EXPECT_EQ(ids.value(776), ""); // "87654321\r777" is no play id: the row stays without one
    EXPECT_EQ(titles.value(777), u"\uFFFD\uFFFD");
    EXPECT_EQ(titles.value(778), "y"); // "779|z" + a broken character is a line of two fields
    EXPECT_EQ(ids.value(778), "33333333");
}

// Only ids of the forms the catalogue's Japanese episodes use reach the player's address; any
// other keeps its row (title and number) but has no play id.
TEST_F(CatalogTest, NewlyAiredIdsOfAnotherFormLoseTheirPlayId) {
    const struct {
        std::string field, id;
    } cases[] = {
        {"12345678", "12345678"},
        {"*r0011i30i8e", "*r0011i30i8e"},
        {"x-12345678", "12345678"}, // a value is what follows the last "-", as in every table
        {"12345678&tvId=1", ""},
        {"1234=5678", ""},
        {"*", ""},
        {"*R0011", ""},
        {"*r0011&x=1", ""},
        {"12 34", ""},
        {"\"><script>", ""},
        {"\xB2\xE2\xCA\xD4", ""},
        {"", ""},
    };
    std::string file;
    // Case i gets a line numbered 774 + i, so its result lands in row 774 + i.
    for (size_t i = 0; i < std::size(cases); ++i)
        file += std::to_string(774 + i) + "|t|" + cases[i].field + "\r\n";
    // Every line has three fields, so all twelve become rows even when the id is refused.
    ASSERT_EQ(catalog::mergeNewlyAired(catalog::newlyAiredText(file)), static_cast<int>(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(table(TableId::JapaneseSohuIds).value(774 + static_cast<int>(i)).toStdString(), cases[i].id)
            << cases[i].field;
        EXPECT_EQ(table(TableId::JapaneseTitles).value(774 + static_cast<int>(i)), "t");
    }
}

TEST_F(CatalogTest, NewlyAiredMergeCopesWithAHugeFile) {
    std::string file;
    // Passed straight in as Latin-1 text; these ASCII lines read the same either way.
    for (int n = 0; n < 100000; ++n)
        file += std::to_string(774 + n) + "|t|12345678\r\n";
    EXPECT_EQ(catalog::mergeNewlyAired(QString::fromLatin1(file)), 100000);
    // 773 compiled rows plus the 100000 appended.
    EXPECT_EQ(table(TableId::JapaneseTitles).rowCount(), 100773);
    // Empty text adds no row and returns 0.
    EXPECT_EQ(catalog::mergeNewlyAired(u""), 0);
}

} // namespace
