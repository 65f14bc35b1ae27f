// The note page as the server sends it (UTF-8 bytes), decoded to GBK as the page request decodes
// it, and its fields cut out; the raw bytes are cut as GBK too, so broken two-byte characters
// reach the parser. Then the newly aired episodes it lists go the way of the notice: into the
// file text, which the start-up merge reads back.

#include "Check.h"
#include "MergedRows.h"
#include "catalog/Catalog.h"
#include "core/Notice.h"
#include "text/Gbk.h"
#include "text/Text.h"

#include <cstdint>
#include <string>
#include <string_view>

using fuzzcheck::require;

namespace {

bool holds(std::string_view text, std::string_view marker) { return text::findForward(text, marker) > 0; }

void checkNote(const core::NotePage &note) {
    // A field ends at the first closing marker after its opening one.
    require(!holds(note.version, "];") && !holds(note.announcement, "];") && !holds(note.description, "];"),
            "a text field holds its closing marker");
    for (const std::string &item : note.episodes) {
        require(!item.empty(), "an empty episode item is kept");
        require(text::trimBlanks(item) == item, "an episode item is not trimmed");
        require(!holds(item, "]") && !holds(item, text::gbk("】")), "an episode item holds a closing bracket");
    }
}

// The items as the notice writes them into the newly aired episodes file, read back by the merge
// that start-up runs: an item of three fields on one line comes back as one episode with its title
// and id (an id of another form than an episode's left out), an item of fewer fields adds nothing, and the two tables stay row for row.
void checkFileRoundTrip(const std::vector<std::string> &items) {
    const auto update = core::newlyAiredUpdate(items, 0, "");
    if (!update)
        return;
    require(update->newEpisodes == core::newestEpisodeNumber(items), "new episodes are not counted from 0 rows");
    size_t expected = 0;
    bool oneLineEach = true;
    for (const std::string &item : items) {
        oneLineEach = oneLineEach && item.find("\r\n") == std::string::npos;
        expected += text::splitFields(text::fromGbk(item), u'|').size() >= 3;
    }
    const fuzzcheck::MergedRows rows = fuzzcheck::mergeNewlyAired(update->fileText);
    if (!oneLineEach)
        return;
    require(static_cast<size_t>(rows.titles.size()) == expected, "an item of three fields did not come back as one episode");
    size_t row = 0;
    for (const std::string &item : items) {
        const QString decoded = text::fromGbk(item); // one line, decoded as the file's lines are
        const auto fields = text::splitFields(decoded, u'|');
        if (fields.size() < 3)
            continue;
        const QString number = fields[0].toString() + u'-';
        require(rows.titles[row] == text::textAfterLast(number + fields[1].toString(), u"-"),
                "a title did not come back");
        // An id of an episode's form comes back as it is; any other leaves its row without one.
        const QString id = text::textAfterLast(number + fields[2].toString(), u"-");
        require(rows.ids[row] == (catalog::isJapaneseSohuIdForm(id) ? id : QString()), "an id did not come back");
        ++row;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view page(reinterpret_cast<const char *>(data), size);

    const std::string decoded = text::utf8ToGbk(page);
    require(fuzzcheck::isValidGbk(decoded), "UTF-8 decoded to invalid GBK");
    if (fuzzcheck::isValidUtf8(page)) {
        // A character GBK cannot hold comes back as "?"; every other one as itself.
        const std::string again = text::gbkToUtf8(decoded);
        require(fuzzcheck::isValidUtf8(again), "GBK encoded to invalid UTF-8");
        if (page.find('?') == std::string_view::npos && decoded.find('?') == std::string::npos)
            require(again == page, "a page of GBK characters did not survive GBK and back");
    }
    const std::string encoded = text::gbkToUtf8(page);
    require(fuzzcheck::isValidUtf8(encoded), "GBK encoded to invalid UTF-8");

    const core::NotePage note = core::parseNotePage(decoded);
    checkNote(note);
    checkFileRoundTrip(note.episodes);
    checkNote(core::parseNotePage(page));

    core::isNewerVersion("1.2", note.version);
    return 0;
}
