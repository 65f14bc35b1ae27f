// The newly aired episodes file ("n|title|sohuId" lines, CR LF separated) as start-up merges it
// into the catalogue, whatever bytes it holds; and the same lines written back the way the notice
// writes the file, which must merge into the same episodes.

#include "Check.h"
#include "catalog/Catalog.h"
#include "core/Notice.h"
#include "text/Text.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using fuzzcheck::require;

namespace {

struct Rows {
    std::vector<std::string> titles;
    std::vector<std::string> ids;
    bool operator==(const Rows &) const = default;
};

// Merges a file text and answers the rows it appended to the two Japanese-audio tables.
Rows merge(std::string_view fileText) {
    const catalog::Table &titles = catalog::tables()[catalog::TableId::JapaneseTitles];
    const catalog::Table &ids = catalog::tables()[catalog::TableId::JapaneseSohuIds];
    if (titles.rowCount() > 100000)
        catalog::buildTables(); // keeps the tables from growing run after run
    const int before = titles.rowCount();
    require(ids.rowCount() == before, "the two tables differ in rows");
    const int merged = catalog::mergeNewlyAired(fileText);
    require(merged >= 0 && titles.rowCount() == before + merged && ids.rowCount() == before + merged,
            "the merge left the tables of unequal length");
    require(merged <= static_cast<int>(text::splitLines(fileText).size()), "more episodes than lines");
    Rows rows;
    for (int row = before + 1; row <= before + merged; ++row) {
        rows.titles.push_back(titles.value(row));
        rows.ids.push_back(ids.value(row));
    }
    for (const auto *values : {&rows.titles, &rows.ids}) {
        for (const std::string &value : *values) {
            // A row's value is what follows its last "-"; no value spans a line end.
            require(text::findForward(value, "-") < 0, "a value holds a \"-\"");
            require(value.find("\r\n") == std::string::npos, "a value holds a line end");
        }
    }
    return rows;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view file(reinterpret_cast<const char *>(data), size);
    const Rows read = merge(file);

    // The file's lines as the items of a note page: the notice writes them, one per line, and
    // start-up reads back the very same episodes. The items are written with the catalogue empty,
    // so the newest one decides alone whether the file is rewritten at all.
    std::vector<std::string> items;
    for (std::string_view line : text::splitLines(file)) {
        if (!line.empty())
            items.emplace_back(line);
    }
    const auto update = core::newlyAiredUpdate(items, 0, "");
    if (!update)
        return 0;
    require(merge(update->fileText) == read, "the written file merges into other episodes");
    // A file that already holds these items is not written again.
    require(!core::newlyAiredUpdate(items, 0, update->fileText), "the same items rewrite the file");
    return 0;
}
