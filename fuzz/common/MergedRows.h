#pragma once
// The newly aired episodes file merged into the catalogue as start-up merges it, and the rows it
// appended, with what must hold of every merge.

#include "Check.h"
#include "catalog/Catalog.h"
#include "text/Text.h"

#include <QStringList>

#include <string_view>

namespace fuzzcheck {

struct MergedRows {
    QStringList titles;
    QStringList ids;
    bool operator==(const MergedRows &) const = default;
};

// `file` is the file's GBK bytes, decoded as start-up reads them.
inline MergedRows mergeNewlyAired(std::string_view file) {
    const QString fileText = catalog::newlyAiredText(file);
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
    MergedRows rows;
    for (int row = before + 1; row <= before + merged; ++row) {
        rows.titles.push_back(titles.value(row));
        rows.ids.push_back(ids.value(row));
    }
    for (const auto *values : {&rows.titles, &rows.ids}) {
        for (const QString &value : *values) {
            // A row's value is what follows its last "-"; no value spans a line end.
            require(!value.contains(u'-'), "a value holds a \"-\"");
            require(!value.contains(QStringLiteral("\r\n")), "a value holds a line end");
        }
    }
    // Whatever the file holds, a merged play id is of an episode's form or empty.
    for (const QString &id : rows.ids)
        require(id.isEmpty() || catalog::isJapaneseSohuIdForm(id), "a play id of another form was merged");
    return rows;
}

} // namespace fuzzcheck
