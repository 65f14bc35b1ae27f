#pragma once
// The search data made from the catalogue when the program is built (tools/searchforms writes its
// definitions), read in place.

namespace search::compiled {

// One compiled-in title's forms; `folded` is null when the title folds to itself.
struct RawForms {
    const char16_t *folded;
    const char16_t *pinyin;
    const char16_t *initials;
};
extern const RawForms kMandarinTitles[];
extern const int kMandarinTitleCount;
extern const RawForms kJapaneseTitles[];
extern const int kJapaneseTitleCount;

// Every character that Traditional-Simplified turns into another single character, ascending by
// the traditional one.
struct SimplifiedPair {
    char32_t traditional;
    char32_t simplified;
};
extern const SimplifiedPair kSimplified[];
extern const int kSimplifiedCount;

// Readings that replace the common reading of a character within a word ("乐谱": "yue pu").
struct RawReading {
    const char16_t *phrase;
    const char16_t *syllables; // one per character, separated by blanks
};
extern const RawReading kReadings[];
extern const int kReadingCount;

} // namespace search::compiled
