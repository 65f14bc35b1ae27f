#pragma once
// The compiled-in catalogue of every TV episode (two audios) and movie.
//
// Tables are built once on the GUI thread during start-up, extended by the newly aired episodes
// file, and only read afterwards (workers included), so reading needs no lock.

#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <string_view>

namespace catalog {

enum class TableId {
    MandarinTitles,
    MandarinSohuIds,
    MandarinLetvIds,
    MandarinIqiyiIds,
    MandarinThumbUrls,
    MandarinPptvIds,
    JapaneseTitles,
    JapaneseSohuIds,
    MovieTitles,
    MovieVideoIds,
    MovieYoukuIds,
};
inline constexpr int kTableCount = 11;

// The table's name as the program calls it ("mandarinTitles", ...), also its data file's stem.
std::string_view tableName(TableId id);
// The compiled-in NumberedList text of a table: GBK bytes, CR LF between rows.
std::string_view compiledList(TableId id);
// The same text decoded: the one place where the catalogue's GBK becomes program text.
QString compiledText(TableId id);

// One table: the values of its rows, addressed by row number (1-based, as the episodes are
// numbered). A number outside the table reads as the empty text rather than stopping the program.
class Table {
public:
    Table() = default;
    explicit Table(QStringList values) : values_(std::move(values)) {}
    int rowCount() const { return static_cast<int>(values_.size()); }
    const QString &value(int row) const;
    // Appends a NumberedList row ("n-value"); its value is the text after the last "-".
    void appendRow(QStringView row);

private:
    QStringList values_;
};

struct Catalog {
    std::array<Table, kTableCount> tables;
    const Table &operator[](TableId id) const { return tables[static_cast<size_t>(id)]; }
    Table &operator[](TableId id) { return tables[static_cast<size_t>(id)]; }
};

// The program's catalogue. Empty until buildTables() runs at start-up.
const Catalog &tables();
// Builds the eleven tables from the compiled-in texts, replacing what was there.
void buildTables();
// The newly aired episodes file's GBK bytes as text. The file is decoded line by line, so a broken
// character at the end of a line never takes the line's end along.
QString newlyAiredText(std::string_view gbkFile);
// Appends the newly aired Japanese-audio episodes of a file's text ("n|title|sohuId[|...]" lines,
// CR LF separated) to japaneseTitles and japaneseSohuIds. Lines with fewer than three fields are
// skipped. An id not of a Japanese episode's form keeps its row, without a play id. Answers the
// number of episodes merged.
int mergeNewlyAired(QStringView fileText);
// Whether a text has the form of a Japanese episode's play id: digits, or "*" followed by
// lower-case letters and digits (an episode shown on another site's cover). Nothing else may reach
// the player's address, where "&" or "=" would add parameters of its own.
bool isJapaneseSohuIdForm(QStringView id);

} // namespace catalog
