#pragma once
// GBK text helpers shared by the whole program.
//
// Every program text is a byte string in GBK: positions are 1-based byte positions and a byte of
// 0x80 or more starts a two-byte character, so no search ever matches from a trail byte. The
// functions are pure and may be called from any thread.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace text {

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

// What trimBlanks takes for a blank.
enum class Blanks {
    Ascii, // space and tab: protocol and file-format texts (HTTP header lines, INI lines)
    Text,  // space and the full-width space "　" (GBK A1 A1), tabs kept: the page request's texts
};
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
