// The newly aired episodes file ("n|title|sohuId" lines, CR LF separated) as start-up merges it
// into the catalogue, whatever bytes it holds; and the same lines written back the way the notice
// writes the file, which must merge into the same episodes.

#include "MergedRows.h"
#include "core/Notice.h"
#include "text/Gbk.h"
#include "text/Text.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using fuzzcheck::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view file(reinterpret_cast<const char *>(data), size);
    const fuzzcheck::MergedRows read = fuzzcheck::mergeNewlyAired(file);

    // The file's lines as the items of a note page: the notice writes them, one per line, and
    // start-up reads back the very same episodes. The items are written with the catalogue empty,
    // so the newest one decides alone whether the file is rewritten at all.
    QStringList items;
    for (std::string_view line : text::splitLines(file)) {
        if (!line.empty())
            items.push_back(text::fromGbk(line));
    }
    const auto update = core::newlyAiredUpdate(items, 0, "");
    if (!update)
        return 0;
    // A broken or unmapped character is read as U+FFFD and written as "?": every other file reads
    // back the same.
    const fuzzcheck::MergedRows again = fuzzcheck::mergeNewlyAired(update->fileText);
    if (!items.join(QString()).contains(QChar::ReplacementCharacter))
        require(again == read, "the written file merges into other episodes");
    // A file that already holds these items is not written again.
    require(!core::newlyAiredUpdate(items, 0, update->fileText), "the same items rewrite the file");
    return 0;
}
