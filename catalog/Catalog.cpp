/*
 * Builds the catalogue's tables from GBK text lists compiled into the program as resources, keeps
 * them in one file-local Catalog, and extends its Japanese-audio tables from the newly aired
 * episodes file. compiledList finds a table's resource by its name, compiledText decodes it, and
 * buildTables turns each decoded list into a Table whose values are then read by 1-based row.
 * buildTables replaces every table whole, so it has to run before mergeNewlyAired, or the merged
 * rows are lost.
 */
#include "catalog/Catalog.h"

#include "text/Gbk.h"
#include "text/Text.h"

#include <QResource>
#include <QString>

#include <algorithm>
#include <string>

namespace catalog {
namespace {

// tableName indexes this array by the enumerator's value, so its order must follow TableId:
// TableId::JapaneseTitles is 6, and kNames[6] is "japaneseTitles".
constexpr std::array<std::string_view, kTableCount> kNames = {
    "mandarinTitles", "mandarinSohuIds",  "mandarinLetvIds", "mandarinIqiyiIds", "mandarinThumbUrls",
    "mandarinPptvIds", "japaneseTitles",  "japaneseSohuIds", "movieTitles",      "movieVideoIds",
    "movieYoukuIds",
};

// The order in which start-up builds the tables.
constexpr std::array<TableId, kTableCount> kBuildOrder = {
    TableId::MandarinTitles,  TableId::JapaneseTitles, TableId::MovieTitles,     TableId::MandarinIqiyiIds,
    TableId::MandarinLetvIds, TableId::MandarinSohuIds, TableId::JapaneseSohuIds, TableId::MovieVideoIds,
    TableId::MovieYoukuIds,   TableId::MandarinThumbUrls, TableId::MandarinPptvIds,
};

// Written only by buildTables and mergeNewlyAired; everything else reaches it read-only through
// tables().
Catalog g_catalog;

} // namespace

std::string_view tableName(TableId id) { return kNames[static_cast<size_t>(id)]; }

std::string_view compiledList(TableId id) {
    // The tables are compiled in uncompressed, so their bytes can be read in place.
    const QResource resource(QStringLiteral(":/catalog/") + QString::fromLatin1(tableName(id)) +
                             QStringLiteral(".txt"));
    // A missing resource, or a compressed one whose data() would be compressed bytes, answers the
    // empty view.
    if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression)
        return {};
    return {reinterpret_cast<const char *>(resource.data()), static_cast<size_t>(resource.size())};
}

QString compiledText(TableId id) { return text::fromGbk(compiledList(id)); }

const QString &Table::value(int row) const {
    static const QString kEmpty;
    // Rows run from 1 to rowCount(): with three rows, value(3) reads values_[2], while value(0)
    // and value(4) read kEmpty, a function-local static so the returned reference stays valid.
    if (row < 1 || row > rowCount())
        return kEmpty;
    return values_[static_cast<size_t>(row - 1)];
}

void Table::appendRow(QStringView row) { values_.push_back(text::textAfterLast(row, u"-")); }

const Catalog &tables() { return g_catalog; }

void buildTables() {
    // Each table is assigned whole; the order only sets which one is built first.
    for (TableId id : kBuildOrder)
        g_catalog[id] = Table(text::numberedListValues(compiledText(id)));
}

QString newlyAiredText(std::string_view gbkFile) {
    QString decoded;
    // The byte count is only a size estimate for the decoded text.
    decoded.reserve(static_cast<qsizetype>(gbkFile.size()));
    for (std::string_view line : text::splitLines(gbkFile))
        decoded.append(text::fromGbk(line)).append(u"\r\n");
    return decoded;
}

int mergeNewlyAired(QStringView fileText) {
    int merged = 0;
    for (QStringView line : text::splitLines(fileText)) {
        const auto fields = text::splitFields(line, u'|');
        if (fields.size() < 3) // short or empty line: nothing to merge
            continue;
        // The "-" makes each appended row "n-value", the form appendRow expects; for "5|Title|123"
        // the number is "5-" and the title row "5-Title".
        const QString number = fields[0].toString() + u'-';
        g_catalog[TableId::JapaneseTitles].appendRow(QString(number).append(fields[1]));
        // The id as the row keeps it: what follows the row's last "-".
        const QString id = text::textAfterLast(QString(number).append(fields[2]), u"-");
        // An id that passes stores "5-123"; one that fails stores just "5-", keeping the row
        // numbers of both tables in step.
        g_catalog[TableId::JapaneseSohuIds].appendRow(isJapaneseSohuIdForm(id) ? number + id : number);
        ++merged;
    }
    return merged;
}

bool isJapaneseSohuIdForm(QStringView id) {
    const auto digit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    const auto lowerOrDigit = [&](QChar c) { return digit(c) || (c >= u'a' && c <= u'z'); };
    // "*ab3" passes, "*" alone and "*AB" fail; without the star only digits pass, so "12" passes
    // but "12&x" and the empty text fail.
    if (id.startsWith(u'*')) {
        id = id.sliced(1);
        return !id.isEmpty() && std::all_of(id.begin(), id.end(), lowerOrDigit);
    }
    return !id.isEmpty() && std::all_of(id.begin(), id.end(), digit);
}

} // namespace catalog
