// Folds the compiled-in catalogue's titles when the program is built, so the program searches them
// by pinyin, initials and folded forms without making a transliterator:
//   searchforms <output.cpp> <readings.txt> <mandarinTitles.txt> <japaneseTitles.txt>

#include "search/TitleFolder.h"
#include "text/Gbk.h"
#include "text/Text.h"

#include <unicode/uclean.h>

#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Reads the whole file into `bytes` and returns false only when the file cannot be opened, so an
// empty file still succeeds with empty bytes.
bool readFile(const char *path, QByteArray &bytes) {
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bytes = file.readAll();
    return true;
}

// A C++ UTF-16 literal of the text, or nullptr for a null text. Only printable ASCII is written as
// itself, so the output does not depend on the compiler's source encoding.
std::string literal(const QString &text) {
    // A null text becomes nullptr, while an empty text becomes u"". Callers that need a string in
    // every row therefore swap a null value for an empty one before calling.
    if (text.isNull())
        return "nullptr";
    std::string out = "u\"";
    // Works in code points rather than UTF-16 units, so a character beyond U+FFFF comes out as one
    // \U escape instead of two surrogate escapes.
    for (const char32_t c : text.toUcs4()) {
        char buffer[16];
        if (c == u'"' || c == u'\\' || c == u'?') {
            std::snprintf(buffer, sizeof buffer, "\\%c", static_cast<char>(c));
        } else if (c >= 0x20 && c < 0x7f) {
            buffer[0] = static_cast<char>(c);
            buffer[1] = 0;
        } else if (c <= 0xffff) {
            std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(c));
        } else {
            std::snprintf(buffer, sizeof buffer, "\\U%08X", static_cast<unsigned>(c));
        }
        out += buffer;
    }
    return out + "\"";
}

// Each line that is not blank and does not start with # holds a phrase and then its syllables,
// separated by spaces. The first bad line stops reading with false and its path and line number on
// stderr.
bool readReadings(const char *path, std::vector<search::Reading> &readings) {
    QByteArray bytes;
    if (!readFile(path, bytes))
        return false;
    int lineNumber = 0;
    for (const QString &line : QString::fromUtf8(bytes).split(u'\n')) {
        ++lineNumber;
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u'#'))
            continue;
        // The trimmed line is non-empty and starts with no space, so `words` holds at least one
        // entry and takeFirst always has something to take.
        QStringList words = trimmed.split(u' ', Qt::SkipEmptyParts);
        search::Reading reading{words.takeFirst(), words};
        // A phrase with no syllables is rejected, and so is any syllable with a character outside
        // a–z, such as a tone digit or a capital.
        bool letters = !reading.syllables.isEmpty();
        for (const QString &syllable : reading.syllables)
            for (QChar c : syllable)
                letters = letters && c >= u'a' && c <= u'z';
        // Each character of the phrase needs exactly one syllable. "重庆 chong qing" passes with 2
        // and 2, while "重庆 chong" fails.
        if (!letters || reading.phrase.toUcs4().size() != reading.syllables.size()) {
            std::fprintf(stderr, "%s:%d: a word and one lower-case toneless syllable per character\n", path,
                         lineNumber);
            return false;
        }
        readings.push_back(std::move(reading));
    }
    return true;
}

// Returns 2 for a wrong argument count and 1 for any other failure. The output file is opened only
// after the whole text is built, so a failure before that point never touches it.
int run(int argc, char **argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: searchforms <output.cpp> <readings.txt> <mandarinTitles.txt> <japaneseTitles.txt>\n");
        return 2;
    }
    std::vector<search::Reading> readings;
    if (!readReadings(argv[2], readings))
        return 1;
    search::TitleFolder folder(readings);
    if (!folder.valid()) {
        std::fprintf(stderr, "searchforms: the Unicode library lacks Han-Latin or Traditional-Simplified\n");
        return 1;
    }

    std::string out = "// Written by tools/searchforms from the catalogue's titles when the program is built.\n"
                      "#include \"search/CompiledData.h\"\n\nnamespace search::compiled {\n\n";
    const char *names[] = {"kMandarinTitle", "kJapaneseTitle"};
    for (int table = 0; table < 2; ++table) {
        QByteArray bytes;
        if (!readFile(argv[3 + table], bytes)) {
            std::fprintf(stderr, "searchforms: cannot read %s\n", argv[3 + table]);
            return 1;
        }
        // Title files are decoded as GBK, and their numbered values are taken in order. argv[3]
        // fills kMandarinTitles and argv[4] fills kJapaneseTitles.
        const QStringList titles =
            text::numberedListValues(text::fromGbk(QByteArrayView(bytes)));
        out += "const RawForms " + std::string(names[table]) + "s[] = {\n";
        for (const QString &title : titles) {
            const search::TitleForms forms = folder.fold(title);
            // Each row is {folded, pinyin, initials}. Null pinyin or initials are written as u"",
            // but a null folded form is written as nullptr.
            out += "    {" + literal(forms.folded) + ", " + literal(forms.pinyin.isNull() ? QStringLiteral("") : forms.pinyin) +
                   ", " + literal(forms.initials.isNull() ? QStringLiteral("") : forms.initials) + "},\n";
        }
        out += "};\nconst int " + std::string(names[table]) + "Count = " + std::to_string(titles.size()) + ";\n\n";
    }

    out += "const SimplifiedPair kSimplified[] = {\n";
    const auto pairs = folder.simplifiedCharacters();
    for (const auto &[traditional, simplified] : pairs) {
        // Forty-eight bytes holds two eight-digit hex values with the braces, commas and newline.
        char line[48];
        std::snprintf(line, sizeof line, "    {0x%X, 0x%X},\n", static_cast<unsigned>(traditional),
                      static_cast<unsigned>(simplified));
        out += line;
    }
    out += "};\nconst int kSimplifiedCount = " + std::to_string(pairs.size()) + ";\n\n";

    out += "const RawReading kReadings[] = {\n";
    for (const search::Reading &reading : readings)
        out += "    {" + literal(reading.phrase) + ", " + literal(reading.syllables.join(u' ')) + "},\n";
    // A placeholder row keeps the array from being empty. kReadingCount below still counts only
    // the real readings, so the placeholder is never read as one.
    if (readings.empty())
        out += "    {nullptr, nullptr},\n";
    out += "};\nconst int kReadingCount = " + std::to_string(readings.size()) + ";\n\n} // namespace search::compiled\n";

    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(out.data(), static_cast<qint64>(out.size())) != static_cast<qint64>(out.size())) {
        std::fprintf(stderr, "searchforms: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    const int status = run(argc, argv);
    // The library's caches freed, so a leak-checking build of the tool ends cleanly.
    u_cleanup();
    return status;
}
