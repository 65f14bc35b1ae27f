/*
 * Matches search texts against episode rows, using title forms that are either read in place from
 * the compiled tables or folded at run time by a TitleFolder. A Query prepares the typed text
 * once. It folds that text with the compiled traditional-to-simplified table, so no transliterator
 * is needed while typing. Each row is then tried as typed, as folded, and as pinyin or initials,
 * stopping at the first hit.
 */
#include "search/Search.h"

#include "search/CompiledData.h"
#include "search/TitleFolder.h"
#include "text/Text.h"

#include <algorithm>
#include <string>

namespace search {
namespace {

// Wraps the compiled text without copying it. A null pointer gives a null string, which Query
// reads as a title that folds to itself.
QString rawText(const char16_t *text) {
    if (!text)
        return {};
    return QString::fromRawData(reinterpret_cast<const QChar *>(text),
                                static_cast<qsizetype>(std::char_traits<char16_t>::length(text)));
}

// Every compiled-in title is marked known, so Query goes on to try its folded and pinyin forms.
std::vector<TitleForms> compiledForms(const compiled::RawForms *raw, int count) {
    std::vector<TitleForms> forms;
    forms.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        forms.push_back({true, rawText(raw[i].folded), rawText(raw[i].pinyin), rawText(raw[i].initials)});
    return forms;
}

// Binary search over kSimplified, which is kept ascending by the traditional character; a
// character not listed comes back unchanged.
char32_t simplifiedOf(char32_t c) {
    const compiled::SimplifiedPair *end = compiled::kSimplified + compiled::kSimplifiedCount;
    const compiled::SimplifiedPair *found = std::lower_bound(
        compiled::kSimplified, end, c, [](const compiled::SimplifiedPair &p, char32_t v) { return p.traditional < v; });
    return found != end && found->traditional == c ? found->simplified : c;
}

} // namespace

std::span<const TitleForms> compiledTitleForms(bool mandarin) {
    // The texts are the compiled-in ones, not copies; a list's forms are made when it is first
    // filled.
    if (mandarin) {
        // Each list is a function-local static, built once on first call; the language makes that
        // first initialisation thread-safe.
        static const std::vector<TitleForms> forms = compiledForms(compiled::kMandarinTitles, compiled::kMandarinTitleCount);
        return forms;
    }
    static const std::vector<TitleForms> forms = compiledForms(compiled::kJapaneseTitles, compiled::kJapaneseTitleCount);
    return forms;
}

// One folder serves every title of a call, so the titles share its cache of character syllables;
// the compiled word readings are split on blanks into one syllable per character.
std::vector<TitleForms> foldTitles(const QStringList &titles) {
    std::vector<Reading> readings;
    for (int i = 0; i < compiled::kReadingCount; ++i)
        readings.push_back({rawText(compiled::kReadings[i].phrase),
                            rawText(compiled::kReadings[i].syllables).split(u' ', Qt::SkipEmptyParts)});
    TitleFolder folder(std::move(readings));
    std::vector<TitleForms> forms;
    forms.reserve(static_cast<size_t>(titles.size()));
    for (const QString &title : titles)
        forms.push_back(folder.fold(title));
    return forms;
}

QString foldForSearch(QStringView text) {
    const QString wide = text.toString().normalized(QString::NormalizationForm_KC);
    QString simple;
    simple.reserve(wide.size());
    // Works by code point rather than by UTF-16 unit, so a character outside the basic plane is
    // looked up whole. Case folding comes last, after simplifying, in the same order as
    // TitleFolder::fold.
    for (const char32_t c : wide.toUcs4()) {
        const char32_t simplified = simplifiedOf(c);
        simple.append(QString::fromUcs4(&simplified, 1));
    }
    return simple.toCaseFolded();
}

QString pinyinForSearch(QStringView text) {
    const QString wide = text.toString().normalized(QString::NormalizationForm_KC);
    QString letters;
    for (QChar c : wide) {
        if (c.isSpace())
            continue;
        const char16_t lower = c.toLower().unicode();
        // Example: "Nv Er" gives "nuer", while "Shou 2" gives null because of the digit.
        if (lower < u'a' || lower > u'z')
            return {};
        letters.append(QChar(lower == u'v' ? u'u' : lower));
    }
    // A text of blanks only gives null, so Query skips the pinyin test.
    return letters.isEmpty() ? QString() : letters;
}

Query::Query(QString typed) : typed_(std::move(typed)) {
    folded_ = foldForSearch(typed_);
    // Recorded so that matches can skip the folded comparison when neither the text nor the title
    // changes under folding.
    foldChangesText_ = folded_ != typed_;
    pinyin_ = pinyinForSearch(typed_);
}

bool Query::occursInJoined(const QString &number, const QString &title, const QString &needle) const {
    // Emptied, not cleared: clearing gives the buffer up, and every row would allocate it again.
    joined_.resize(0);
    joined_.append(number).append(title);
    return text::findForward(joined_, needle) >= 0;
}

// Titles whose forms are not known are only ever matched as typed.
bool Query::matches(const QString &number, const QString &title, const TitleForms &forms) const {
    if (typed_.isEmpty() || occursInJoined(number, title, typed_))
        return true;
    if (!forms.known)
        return false;
    // A text and a title that both fold to themselves were compared above already.
    if ((foldChangesText_ || !forms.folded.isNull()) && !folded_.isEmpty() &&
        occursInJoined(number, forms.folded.isNull() ? title : forms.folded, folded_))
        return true;
    // Example: typed "sy" is found in the initials "syz" of a three-character title even when its
    // pinyin does not contain "sy".
    return !pinyin_.isEmpty() && (forms.pinyin.contains(pinyin_) || forms.initials.contains(pinyin_));
}

} // namespace search
