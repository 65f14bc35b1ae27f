#pragma once
// The text rules shared by the whole program, in two halves.
//
// Program texts are QString: the first half (search, cut between markers, replace, numbered lists,
// fields, blanks) works on them with 0-based positions, as Qt counts. Letter case is folded for
// the ASCII letters A to Z only, never for other letters (full-width, Greek, Cyrillic).
//
// The second half works on bytes, for the byte layer: HTTP header blocks, cookies, addresses,
// percent-encoding. There a byte of 0x80 or more starts a two-byte character, so no search ever
// matches from a trail byte, and positions are 1-based byte positions.
//
// The functions are pure and may be called from any thread.

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace text {

// What trimBlanks takes for a blank.
enum class Blanks {
    Ascii, // space and tab: protocol and file-format texts (HTTP header lines, INI lines)
    Text,  // space and the full-width space "　" (U+3000, GBK A1 A1), tabs kept: the page request's texts
};

// ---- Program texts ----

// The 0-based position of the first `needle` at or after `from` (values below 0 mean 0), or -1.
// An empty needle is never found.
qsizetype findForward(QStringView haystack, QStringView needle, qsizetype from = 0, bool ignoreCase = false);

// The text strictly between the first `left` at or after `from` and the first `right` after it;
// empty when either is missing or `right` follows `left` directly. In both markers the word
// "#引号" stands for a double quote. Case is ignored unless `caseSensitive` is set.
QString textBetween(QStringView text, QStringView left, QStringView right, qsizetype from = 0,
                    bool caseSensitive = false);

struct TextReplacement {
    QStringView find;
    QStringView replacement;
};
// Applies each pair in turn, each on the result of the one before, in one left-to-right scan per
// pair (inserted text is never scanned again, occurrences never overlap). `count` < 0 replaces
// every occurrence; each scan begins at `from`. An empty find text leaves the text as it is.
QString replaceMany(QStringView text, std::initializer_list<TextReplacement> pairs, qsizetype count = -1,
                    qsizetype from = 0, bool caseSensitive = false);

// Everything after the last occurrence of `marker`; empty when it is missing or ends the text.
QString textAfterLast(QStringView text, QStringView marker, bool ignoreCase = false);

// The text without blanks at either end.
QString trimBlanks(QStringView text, Blanks blanks = Blanks::Ascii);

// Splits a CR LF separated text, by the rules of splitLines on bytes below.
QList<QStringView> splitLines(QStringView text);
// A NumberedList ("1-value" CR LF "2-value" ...) split into the values of its rows, in order.
// The value of a row is the text after its last "-".
QStringList numberedListValues(QStringView list);
// Splits at every occurrence of `separator`.
QList<QStringView> splitFields(QStringView line, QChar separator);

// The value of a text made of the decimal digits 0 to 9 only; nothing for any other text or for a
// value beyond the range of std::int64_t.
std::optional<std::int64_t> decimalValue(QStringView digits);

// ---- Bytes ----

// Forward search from the 1-based position `start` (values below 1 mean 1). Answers the
// 1-based position of the first match, or -1.
int findForward(std::string_view haystack, std::string_view needle, int start = 1, bool ignoreCase = false);

// The text strictly between the first `left` at or after `start` and the first `right` after it.
// In both markers the word "#引号" (in GBK) stands for a double quote. Case is ignored unless
// `caseSensitive` is set.
std::string textBetween(std::string_view text, std::string_view left, std::string_view right, int start = 0,
                        bool caseSensitive = false);

struct Replacement {
    std::string_view find;
    std::string_view replacement;
};
// Applies each pair in turn, each on the result of the one before, in one left-to-right scan per
// pair. `count` < 0 replaces every occurrence; `start` < 1 means position 1.
std::string replaceMany(std::string_view text, std::initializer_list<Replacement> pairs, int count = -1,
                        int start = 0, bool caseSensitive = false);

// Everything after the last occurrence of `marker`; empty when it is missing or ends the text.
std::string textAfterLast(std::string_view text, std::string_view marker, bool ignoreCase = false);

// ASCII-only case folding, for protocol and file-format names (HTTP header names, INI keys);
// bytes of 0x80 and above are never changed.
std::string asciiLower(std::string_view text);
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

// The text without blanks at either end. It is walked by characters, so the second byte of a GBK
// character is never taken for half of a full-width space.
std::string trimBlanks(std::string_view text, Blanks blanks = Blanks::Ascii);

// The value of a text made of decimal digits only (no sign, no blanks); nothing for any other
// text or for a value beyond the range of std::int64_t.
std::optional<std::int64_t> decimalValue(std::string_view digits);

// Which bytes percent-encoding leaves as they are.
enum class PercentKeep {
    Unreserved, // letters, digits, "-", "_", ".", "~": a value put into an address
    Printable,  // printable ASCII: an address that keeps its own "/", "?", "&" and escapes
};
// Every other byte becomes "%" and two upper-case hexadecimal digits ("匿名" in GBK: %C4%E4%C3%FB).
std::string percentEncoded(std::string_view bytes, PercentKeep keep = PercentKeep::Unreserved);
// Every "%" with two hexadecimal digits becomes that byte; everything else stays ("+" too).
std::string percentDecoded(std::string_view text);

// Splits a CR LF separated text: an empty piece between separators is an empty row, an empty
// piece after the last separator is dropped, and the empty text has no rows. CR and LF are never
// the second byte of a GBK character, so no character is cut.
std::vector<std::string_view> splitLines(std::string_view text);

// A NumberedList ("1-value" CR LF "2-value" ...) split into the values of its rows, in order.
// The value of a row is the text after its last "-".
std::vector<std::string> numberedListValues(std::string_view list);

// Splits at every occurrence of `separator`, walking the text by characters: "|" and many other
// ASCII bytes are also the second byte of GBK characters, which are never cut.
std::vector<std::string_view> splitFields(std::string_view line, char separator);

} // namespace text
