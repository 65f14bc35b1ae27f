/*
 * Implements the shared text helpers twice: once over QStringView with 0-based positions, and once
 * over byte strings with 1-based positions, where a byte of 0x80 or more leads a two-byte
 * character. The byte half sends every search through walk. It steps whole characters and hands
 * each match start to a callback that answers whether to go on; findForward, replaceMany,
 * textAfterLast and splitFields are all built on it. Both halves fold case through matchesAt,
 * which lowers only A to Z. textBetween first passes both markers through quoteMarker, which calls
 * replaceMany to turn the quote word into a double quote.
 */
#include "Text.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace text {
namespace {

// "#引号" in GBK, like every program text that holds it (the source file itself is UTF-8).
constexpr std::string_view kQuoteWord = "#\xD2\xFD\xBA\xC5";

constexpr std::string_view kFullWidthBlank = "\xA1\xA1"; // "　" in GBK

// Length of the character at `i`: a lead byte takes the byte after it along.
size_t characterLength(std::string_view s, size_t i) {
    // A lone lead byte as the last byte counts as one byte, so a caller stepping by this length
    // never runs past the end.
    return (static_cast<unsigned char>(s[i]) >= 0x80 && i + 1 < s.size()) ? 2 : 1;
}

// Adds 32 to A to Z only; every byte of 0x80 or more passes unchanged, so the bytes of two-byte
// characters are never altered.
unsigned char foldAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

bool matchesAt(std::string_view hay, size_t pos, std::string_view needle, bool ignoreCase) {
    // Callers keep pos at or below the size, so the subtraction cannot wrap; a needle longer than
    // the rest of the text fails here instead of matching a partial tail.
    if (hay.size() - pos < needle.size())
        return false;
    if (!ignoreCase)
        return hay.compare(pos, needle.size(), needle) == 0;
    // Compares byte by byte after folding both sides, so "Content-Type" matches "content-type",
    // while two differing bytes of 0x80 or more stay different.
    for (size_t i = 0; i < needle.size(); ++i) {
        if (foldAscii(static_cast<unsigned char>(hay[pos + i])) != foldAscii(static_cast<unsigned char>(needle[i])))
            return false;
    }
    return true;
}

// Walks character by character from `from` (0-based); calls `onMatch(pos)` for every match start
// until it answers false. A lead byte that ends the text ends the walk.
template <typename OnMatch>
void walk(std::string_view hay, size_t from, std::string_view needle, bool ignoreCase, OnMatch onMatch) {
    if (needle.empty())
        return;
    size_t i = from;
    while (i < hay.size()) {
        // The match test runs before the step, so the last position is still tried even when it
        // holds a lone lead byte.
        if (matchesAt(hay, i, needle, ignoreCase) && !onMatch(i))
            return;
        // Steps over the whole two-byte character, so the next test never starts at its second
        // byte.
        if (static_cast<unsigned char>(hay[i]) >= 0x80) {
            if (i + 1 >= hay.size())
                return;
            i += 2;
        } else {
            ++i;
        }
    }
}

std::string quoteMarker(std::string_view marker) {
    // Replaces every occurrence (count -1) from the first byte, matching case-sensitively.
    return replaceMany(marker, {{kQuoteWord, "\""}}, -1, 0, true);
}

} // namespace

// ---- Program texts ----

namespace {

// The UTF-16 counterpart of foldAscii: only A to Z are lowered, whereas Qt::CaseInsensitive folds
// other letters too.
char16_t foldAscii16(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

bool matchesAt(QStringView hay, qsizetype pos, QStringView needle, bool ignoreCase) {
    // Same bounds rule as the byte version: a needle running past the end never matches.
    if (hay.size() - pos < needle.size())
        return false;
    if (!ignoreCase)
        return hay.sliced(pos, needle.size()) == needle;
    for (qsizetype i = 0; i < needle.size(); ++i) {
        if (foldAscii16(hay[pos + i].unicode()) != foldAscii16(needle[i].unicode()))
            return false;
    }
    return true;
}

// The same substitution for program texts: all occurrences, from position 0, matched
// case-sensitively.
QString quoteMarker(QStringView marker) { return replaceMany(marker, {{u"#引号", u"\""}}, -1, 0, true); }

} // namespace

qsizetype findForward(QStringView haystack, QStringView needle, qsizetype from, bool ignoreCase) {
    // Negative starts are clamped, so findForward(t, n, -5) searches from 0.
    from = std::max<qsizetype>(from, 0);
    if (needle.isEmpty() || from >= haystack.size())
        return -1;
    // The case-sensitive path can use Qt's search as it is; only the ASCII-folded path needs the
    // scan below.
    if (!ignoreCase)
        return haystack.indexOf(needle, from, Qt::CaseSensitive);
    // Stops once fewer than needle.size() characters remain, since no match can start there.
    for (qsizetype i = from; i + needle.size() <= haystack.size(); ++i) {
        if (matchesAt(haystack, i, needle, true))
            return i;
    }
    return -1;
}

QString textBetween(QStringView text, QStringView left, QStringView right, qsizetype from, bool caseSensitive) {
    const QString l = quoteMarker(left);
    const QString r = quoteMarker(right);
    // A marker that is empty after substitution gives no result rather than matching everywhere.
    if (l.isEmpty() || r.isEmpty())
        return {};
    const qsizetype lp = findForward(text, l, from, !caseSensitive);
    if (lp < 0)
        return {};
    // Example: text "a[b]c" with "[" and "]": lp is 1, after is 2 and rp is 3, so the slice from 2
    // of length 1 gives "b".
    const qsizetype after = lp + l.size();
    // Searching from after keeps the right marker from overlapping the left one.
    const qsizetype rp = findForward(text, r, after, !caseSensitive);
    if (rp < 0 || rp == after) // missing, or directly behind the left marker
        return {};
    return text.sliced(after, rp - after).toString();
}

QString replaceMany(QStringView text, std::initializer_list<TextReplacement> pairs, qsizetype count, qsizetype from,
                    bool caseSensitive) {
    QString current = text.toString();
    from = std::max<qsizetype>(from, 0);
    for (const TextReplacement &pair : pairs) {
        // A pair is skipped when from lies at or past the end, which an earlier pair can cause by
        // shortening the text.
        if (pair.find.isEmpty() || from >= current.size())
            continue;
        QString out;
        out.reserve(current.size());
        // Text before from is copied unchanged and never searched.
        out.append(QStringView(current).first(from));
        qsizetype copied = from;
        qsizetype done = 0;
        // Each search resumes at copied, just past the last replaced occurrence, so inserted text
        // is never rescanned. Example: "aaa" with "aa" to "b" matches at 0, resumes at 2, finds no
        // second "aa" and gives "ba".
        for (qsizetype pos = findForward(current, pair.find, from, !caseSensitive);
             pos >= 0 && (count < 0 || done < count);
             pos = findForward(current, pair.find, copied, !caseSensitive)) {
            out.append(QStringView(current).sliced(copied, pos - copied));
            out.append(pair.replacement);
            copied = pos + pair.find.size();
            ++done;
        }
        // The rest after the last replaced occurrence, or everything from from onwards when
        // nothing matched.
        out.append(QStringView(current).sliced(copied));
        current = std::move(out);
    }
    return current;
}

QString textAfterLast(QStringView text, QStringView marker, bool ignoreCase) {
    if (marker.isEmpty())
        return {};
    const qsizetype last = ignoreCase ? [&] {
        // Scans backward from the last position where the marker still fits; when the marker is
        // longer than the text, i starts below 0 and the loop never runs.
        for (qsizetype i = text.size() - marker.size(); i >= 0; --i) {
            if (matchesAt(text, i, marker, true))
                return i;
        }
        return qsizetype(-1);
    }()
                                      : text.lastIndexOf(marker, -1, Qt::CaseSensitive);
    if (last < 0)
        return {};
    // When the marker ends the text, this slice is empty.
    return text.sliced(last + marker.size()).toString();
}

QString trimBlanks(QStringView text, Blanks blanks) {
    const auto blank = [blanks](QChar c) {
        // Space counts in both modes; tab counts only with Ascii, and U+3000 only with Text.
        return c == u' ' || (blanks == Blanks::Ascii ? c == u'\t' : c == u'\u3000');
    };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && blank(text[begin]))
        ++begin;
    // end stops at begin, so an all-blank text gives the empty string.
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin).toString();
}

QList<QStringView> splitLines(QStringView text) {
    QList<QStringView> rows;
    qsizetype begin = 0;
    // Example: "a\r\n\r\nb\r\n" gives "a", "" and "b"; the loop ends when begin reaches the size,
    // which drops the empty piece after the last CR LF.
    while (begin < text.size()) {
        const qsizetype end = text.indexOf(u"\r\n", begin);
        if (end < 0) {
            rows.push_back(text.sliced(begin));
            break;
        }
        rows.push_back(text.sliced(begin, end - begin));
        begin = end + 2;
    }
    return rows;
}

QStringList numberedListValues(QStringView list) {
    QStringList values;
    const QList<QStringView> rows = splitLines(list);
    values.reserve(rows.size());
    for (QStringView row : rows)
        values.push_back(textAfterLast(row, u"-"));
    return values;
}

QList<QStringView> splitFields(QStringView line, QChar separator) {
    QList<QStringView> fields;
    qsizetype begin = 0;
    // Each field ends at a separator, and the piece after the last one is always added. So "a||b"
    // gives "a", "" and "b", and an empty line gives one empty field.
    for (qsizetype pos = line.indexOf(separator); pos >= 0; pos = line.indexOf(separator, begin)) {
        fields.push_back(line.sliced(begin, pos - begin));
        begin = pos + 1;
    }
    fields.push_back(line.sliced(begin));
    return fields;
}

std::optional<std::int64_t> decimalValue(QStringView digits) {
    std::string ascii;
    ascii.reserve(static_cast<size_t>(digits.size()));
    for (QChar c : digits) {
        // Only the ASCII digits pass; any other character, a full-width digit or a sign included,
        // rejects the whole text before conversion.
        if (c < u'0' || c > u'9')
            return std::nullopt;
        ascii += static_cast<char>(c.unicode());
    }
    // The byte version does the range check; an empty text reaches it and is rejected there.
    return decimalValue(std::string_view(ascii));
}

// ---- Bytes ----

int findForward(std::string_view haystack, std::string_view needle, int start, bool ignoreCase) {
    // Converts the 1-based start to a 0-based index; 0 and negative starts mean the first byte.
    const size_t from = start < 1 ? 0 : static_cast<size_t>(start - 1);
    if (from >= haystack.size())
        return -1;
    int found = -1;
    // The walk starts at the start position itself, as the region does.
    walk(haystack, from, needle, ignoreCase, [&](size_t pos) {
        // Back to 1-based: in "abcabc", a search for "c" from 4 begins at index 3, meets index 5
        // and answers 6.
        found = static_cast<int>(pos) + 1;
        // Returning false stops the walk after the first match.
        return false;
    });
    return found;
}

std::string textBetween(std::string_view text, std::string_view left, std::string_view right, int start,
                        bool caseSensitive) {
    const std::string l = quoteMarker(left);
    const std::string r = quoteMarker(right);
    if (l.empty() || r.empty())
        return {};
    const int lp = findForward(text, l, start, !caseSensitive);
    if (lp < 0)
        return {};
    // after is the 1-based position just past the left marker, and the search for the right marker
    // begins there.
    const int after = lp + static_cast<int>(l.size());
    const int rp = findForward(text, r, after, !caseSensitive);
    if (rp < 0 || rp == after) // missing, or directly behind the left marker
        return {};
    // Example: "a[b]c" gives lp 2, after 3 and rp 4, and substr(2, 1) is "b".
    return std::string(text.substr(static_cast<size_t>(after - 1), static_cast<size_t>(rp - after)));
}

std::string replaceMany(std::string_view text, std::initializer_list<Replacement> pairs, int count, int start,
                        bool caseSensitive) {
    std::string current(text);
    const size_t from = start < 1 ? 0 : static_cast<size_t>(start - 1);
    for (const Replacement &pair : pairs) {
        if (pair.find.empty() || from >= current.size())
            continue;
        std::string out;
        out.reserve(current.size());
        out.append(current, 0, from);
        size_t copied = from;
        int done = 0;
        walk(current, from, pair.find, !caseSensitive, [&](size_t pos) {
            if (pos < copied) // inside the occurrence just replaced: occurrences never overlap
                return true;
            // Once count replacements are done, the walk is stopped and the rest is copied below
            // unchanged.
            if (count >= 0 && done >= count)
                return false;
            out.append(current, copied, pos - copied);
            out.append(pair.replacement);
            // copied moves past the matched text of current, so matches are always read from the
            // text as it was before this pair, never from inserted text.
            copied = pos + pair.find.size();
            ++done;
            return true;
        });
        out.append(current, copied, std::string::npos);
        current = std::move(out);
    }
    return current;
}

std::string textAfterLast(std::string_view text, std::string_view marker, bool ignoreCase) {
    // The last match met walking forward from the first character.
    size_t last = std::string_view::npos;
    // Returning true keeps the walk going, so last ends as the final match start met walking
    // forward; an empty marker is never matched and gives the empty result.
    walk(text, 0, marker, ignoreCase, [&](size_t pos) {
        last = pos;
        return true;
    });
    if (last == std::string_view::npos)
        return {};
    return std::string(text.substr(last + marker.size()));
}

std::string asciiLower(std::string_view text) {
    std::string out(text);
    // Example: "Content-Type" becomes "content-type".
    for (char &c : out)
        c = static_cast<char>(foldAscii(static_cast<unsigned char>(c)));
    return out;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    // Equal sizes plus a folded match at 0 mean equal texts; two empty texts compare equal.
    return a.size() == b.size() && matchesAt(a, 0, b, true);
}

std::string trimBlanks(std::string_view text, Blanks blanks) {
    auto blankAt = [&](size_t i, size_t length) {
        // A two-byte character is a blank only as the full-width space under Blanks::Text. A
        // one-byte character is a blank as a space, or as a tab under Blanks::Ascii.
        if (length == 2)
            return blanks == Blanks::Text && text.substr(i, 2) == kFullWidthBlank;
        return text[i] == ' ' || (text[i] == '\t' && blanks == Blanks::Ascii);
    };
    // begin starts past the end and end starts at 0, so a text with no non-blank character leaves
    // begin >= end and gives the empty string.
    size_t begin = text.size();
    size_t end = 0; // one past the last character that is no blank
    for (size_t i = 0; i < text.size();) {
        const size_t length = characterLength(text, i);
        // Example with Blanks::Text: a full-width blank, then "ab", then a space gives begin 2 and
        // end 4, so "ab" is kept.
        if (!blankAt(i, length)) {
            begin = std::min(begin, i);
            end = i + length;
        }
        i += length;
    }
    return begin < end ? std::string(text.substr(begin, end - begin)) : std::string();
}

std::optional<std::int64_t> decimalValue(std::string_view digits) {
    std::uint64_t value = 0;
    const char *end = digits.data() + digits.size();
    // Parses into an unsigned 64-bit value, so from_chars itself refuses a leading sign.
    const auto [stop, error] = std::from_chars(digits.data(), end, value);
    // stop != end rejects trailing characters such as "12a". Values above the int64 maximum, such
    // as 9223372036854775808, are refused even though they fit the unsigned value.
    if (digits.empty() || error != std::errc() || stop != end ||
        value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return std::nullopt;
    return static_cast<std::int64_t>(value);
}

std::string percentEncoded(std::string_view bytes, PercentKeep keep) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    auto kept = [keep](unsigned char c) {
        if (keep == PercentKeep::Printable)
            return c > 0x20 && c < 0x7F;
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
               c == '_' || c == '.' || c == '~';
    };
    std::string out;
    // Each byte takes at most three output bytes.
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (kept(c)) {
            out += ch;
        } else {
            out += '%';
            // The high and low nibbles index the digit table: a space, 0x20, becomes "%20".
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string percentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char byte = 0;
        const char *digits = text.data() + i + 1;
        // i + 3 <= size makes sure both digit bytes exist before from_chars reads them.
        if (text[i] == '%' && i + 3 <= text.size() &&
            std::from_chars(digits, digits + 2, byte, 16).ptr == digits + 2) {
            out += static_cast<char>(byte);
            // Skips the two digits; the loop's ++i then moves past the second one. Example: "%%41"
            // copies the first "%" and turns "%41" into "A".
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> rows;
    size_t begin = 0;
    while (begin < text.size()) {
        const size_t end = text.find("\r\n", begin);
        if (end == std::string_view::npos) {
            rows.push_back(text.substr(begin));
            break;
        }
        rows.push_back(text.substr(begin, end - begin));
        begin = end + 2;
    }
    return rows;
}

std::vector<std::string> numberedListValues(std::string_view list) {
    std::vector<std::string> values;
    const auto rows = splitLines(list);
    values.reserve(rows.size());
    for (std::string_view row : rows)
        values.push_back(textAfterLast(row, "-"));
    return values;
}

std::vector<std::string_view> splitFields(std::string_view line, char separator) {
    std::vector<std::string_view> fields;
    size_t begin = 0;
    // The one-byte needle goes through walk, so a separator byte that is the second byte of a
    // two-byte character is stepped over.
    walk(line, 0, std::string_view(&separator, 1), false, [&](size_t pos) {
        fields.push_back(line.substr(begin, pos - begin));
        begin = pos + 1;
        return true;
    });
    // The piece after the last separator, which is empty when the line ends with one.
    fields.push_back(line.substr(begin));
    return fields;
}

} // namespace text
