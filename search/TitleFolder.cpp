/*
 * Folds titles at run time with ICU. The folded form is made by NFKC normalisation, then
 * Traditional-Simplified, then case folding; the pinyin and initials forms come from a toneless
 * syllable for each character. A TitleFolder holds the two transliterators, the normaliser and a
 * cache of syllables, so one folder is meant to fold many titles in turn. If any of the three
 * could not be made, fold answers forms whose known flag stays false. Word readings replace the
 * single-character syllables wherever their word occurs in the simplified title.
 */
#include "search/TitleFolder.h"

#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>

#include <unordered_map>

namespace search {
namespace {

// Both sides are UTF-16, so the code units are copied with no conversion.
icu::UnicodeString toIcu(QStringView text) {
    return icu::UnicodeString(reinterpret_cast<const char16_t *>(text.utf16()), static_cast<int32_t>(text.size()));
}

QString fromIcu(const icu::UnicodeString &text) {
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

// Answers null when ICU reports a failure, and valid() then turns false for the whole folder.
std::unique_ptr<icu::Transliterator> transliterator(const char *id) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> made(
        icu::Transliterator::createInstance(icu::UnicodeString::fromUTF8(id), UTRANS_FORWARD, status));
    return U_SUCCESS(status) ? std::move(made) : nullptr;
}

bool isAsciiLetter(UChar32 c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

} // namespace

struct TitleFolder::Impl {
    std::vector<Reading> readings;
    // Pinyin without tones, lower case: "守" -> "shou", "女" -> "nu".
    std::unique_ptr<icu::Transliterator> pinyin = transliterator("Han-Latin; Latin-ASCII; Lower");
    std::unique_ptr<icu::Transliterator> simplified = transliterator("Traditional-Simplified");
    // Set in the constructor; the instance belongs to ICU, not to the folder.
    const icu::Normalizer2 *nfkc = nullptr;
    std::unordered_map<UChar32, QString> syllables; // the pinyin of each character met so far

    // Caches by code point, empty results included, so each character is transliterated at most
    // once per folder.
    const QString &syllableOf(UChar32 c) {
        auto found = syllables.find(c);
        if (found != syllables.end())
            return found->second;
        icu::UnicodeString read(c);
        pinyin->transliterate(read);
        // A character without a reading comes back as it was: no syllable.
        QString letters;
        for (int32_t i = 0; i < read.length(); ++i)
            if (read[i] >= u'a' && read[i] <= u'z')
                letters.append(QChar(read[i]));
        // The returned reference stays valid later, since an unordered_map does not move its
        // elements when it rehashes.
        return syllables.emplace(c, std::move(letters)).first->second;
    }
};

TitleFolder::TitleFolder(std::vector<Reading> readings) : d_(std::make_unique<Impl>()) {
    d_->readings = std::move(readings);
    UErrorCode status = U_ZERO_ERROR;
    d_->nfkc = icu::Normalizer2::getNFKCInstance(status);
    // A failed lookup leaves nfkc null, so valid() reports the failure instead of the constructor
    // failing.
    if (U_FAILURE(status))
        d_->nfkc = nullptr;
}

TitleFolder::~TitleFolder() = default;

bool TitleFolder::valid() const { return d_->pinyin && d_->simplified && d_->nfkc; }

TitleForms TitleFolder::fold(QStringView title) {
    TitleForms forms;
    if (!valid())
        return forms;
    UErrorCode status = U_ZERO_ERROR;
    // Full-width digits, letters and signs as their ordinary forms, then traditional characters as
    // simplified ones: character for character, so positions in `simple` are those of its syllables.
    icu::UnicodeString simple = d_->nfkc->normalize(toIcu(title), status);
    if (U_FAILURE(status))
        return forms;
    d_->simplified->transliterate(simple);
    icu::UnicodeString folded(simple);
    folded.foldCase();
    forms.folded = fromIcu(folded);
    // A title that folds to itself keeps a null folded form, which Query reads as "compare the
    // title itself".
    if (forms.folded == title)
        forms.folded = QString();

    // The syllable of every character, by the words with readings of their own first.
    std::vector<QString> syllableAt(static_cast<size_t>(simple.length()));
    for (const Reading &reading : d_->readings) {
        const icu::UnicodeString phrase = toIcu(reading.phrase);
        // A reading whose syllable count differs from its character count is skipped, so the inner
        // loop never steps past the matched phrase. A reading found at position 3 with syllables
        // "yue pu" fills positions 3 and 4.
        if (phrase.isEmpty() || phrase.countChar32() != reading.syllables.size())
            continue;
        // Matches never overlap, because the search resumes after the whole phrase. A later
        // reading overwrites positions that an earlier one set.
        for (int32_t at = simple.indexOf(phrase); at >= 0; at = simple.indexOf(phrase, at + phrase.length())) {
            int32_t i = at;
            for (const QString &syllable : reading.syllables) {
                syllableAt[static_cast<size_t>(i)] = syllable;
                i = simple.moveIndex32(i, 1);
            }
        }
    }
    for (int32_t i = 0; i < simple.length(); i = simple.moveIndex32(i, 1)) {
        const UChar32 c = simple.char32At(i);
        QString syllable = syllableAt[static_cast<size_t>(i)];
        if (syllable.isEmpty()) {
            UErrorCode scriptStatus = U_ZERO_ERROR;
            // Each ASCII letter is its own syllable, so a Latin word adds all its letters to both
            // pinyin and initials. Other non-Han characters, such as digits and kana, are skipped
            // unless a reading set them.
            if (isAsciiLetter(c))
                syllable = QChar(static_cast<char16_t>(c)).toLower();
            else if (uscript_getScript(c, &scriptStatus) == USCRIPT_HAN)
                syllable = d_->syllableOf(c);
        }
        if (syllable.isEmpty())
            continue;
        forms.pinyin.append(syllable);
        // The initial is the syllable's first letter: "shou" gives "s".
        forms.initials.append(syllable.front());
    }
    // Set only once a whole fold has succeeded; the early returns leave it false.
    forms.known = true;
    return forms;
}

// Walks every code point in the set, so it is slow. The pairs come out ascending by the
// traditional character, because the set's ranges are visited upward.
std::vector<std::pair<char32_t, char32_t>> TitleFolder::simplifiedCharacters() const {
    std::vector<std::pair<char32_t, char32_t>> pairs;
    if (!d_->simplified)
        return pairs;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeSet han(u"[[:Han:][:Ideographic:]]", status);
    if (U_FAILURE(status))
        return pairs;
    for (int32_t r = 0; r < han.getRangeCount(); ++r) {
        for (UChar32 c = han.getRangeStart(r); c <= han.getRangeEnd(r); ++c) {
            icu::UnicodeString one(c);
            d_->simplified->transliterate(one);
            if (one.countChar32() == 1 && one.char32At(0) != c)
                pairs.emplace_back(static_cast<char32_t>(c), static_cast<char32_t>(one.char32At(0)));
        }
    }
    return pairs;
}

} // namespace search
