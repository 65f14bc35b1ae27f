// The note page as the server sends it (UTF-8 bytes), decoded as the notice decodes it, and its
// fields cut out; the raw bytes are read as GBK too, so broken two-byte characters reach the
// parser. Then the newly aired episodes it lists go the way of the notice: into the file (GBK),
// which the start-up merge reads back.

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

bool holds(QStringView text, QStringView marker) { return text::findForward(text, marker) >= 0; }

void checkNote(const core::NotePage &note) {
    // A field ends at the first closing marker after its opening one.
    require(!holds(note.version, u"];") && !holds(note.announcement, u"];") && !holds(note.description, u"];"),
            "a text field holds its closing marker");
    for (const QString &item : note.episodes) {
        require(!item.isEmpty(), "an empty episode item is kept");
        require(text::trimBlanks(item) == item, "an episode item is not trimmed");
        require(!holds(item, u"]") && !holds(item, u"】"), "an episode item holds a closing bracket");
    }
}

// The items as the notice writes them into the newly aired episodes file, read back by the merge
// that start-up runs: an item of three fields on one line comes back as one episode with its title
// and id (an id of another form than an episode's left out), an item of fewer fields adds nothing, and the two tables stay row for row.
void checkFileRoundTrip(const QStringList &items) {
    const auto update = core::newlyAiredUpdate(items, 0, "");
    if (!update)
        return;
    require(update->newEpisodes == core::newestEpisodeNumber(items), "new episodes are not counted from 0 rows");
    size_t expected = 0;
    bool oneLineEach = true;
    // Each item as the file holds it: in GBK, "?" for a character GBK lacks.
    QStringList written;
    for (const QString &item : items)
        written.push_back(text::fromGbk(text::toGbk(item)));
    for (const QString &item : written) {
        oneLineEach = oneLineEach && !item.contains(QStringLiteral("\r\n"));
        expected += text::splitFields(item, u'|').size() >= 3;
    }
    const fuzzcheck::MergedRows rows = fuzzcheck::mergeNewlyAired(update->fileText);
    if (!oneLineEach)
        return;
    require(static_cast<size_t>(rows.titles.size()) == expected, "an item of three fields did not come back as one episode");
    size_t row = 0;
    for (const QString &item : written) {
        const auto fields = text::splitFields(item, u'|');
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

    const QString decoded = core::notePageText(page);
    if (fuzzcheck::isValidUtf8(page) && page.find('\0') == std::string_view::npos && !page.starts_with("\xEF\xBB\xBF"))
        require(decoded.toStdString() == page, "a UTF-8 page did not decode to its own characters");
    const std::string encoded = text::gbkToUtf8(page);
    require(fuzzcheck::isValidUtf8(encoded), "GBK encoded to invalid UTF-8");

    const core::NotePage note = core::parseNotePage(decoded);
    checkNote(note);
    checkFileRoundTrip(note.episodes);
    checkNote(core::parseNotePage(text::fromGbk(page)));

    core::isNewerVersion(u"1.2", note.version);
    return 0;
}
