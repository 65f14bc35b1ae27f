/*
 * Reads and writes whole files through Qt, converts paths for std::filesystem, marks files hidden
 * on Windows, and reads and writes INI texts held as bytes. iniRead and iniWrite load the whole
 * file and pass it to iniValue or iniWithValue, which split it with iniLines and recognise
 * sections with isSectionLine and keys with keyOf; iniWrite then writes back the whole text
 * through writeFile. Section names and keys are compared as exact bytes after their blanks are
 * trimmed.
 */
#include "core/Files.h"

#include "text/Text.h"

#include <QFile>
#include <QSaveFile>
#include <QString>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace core {
namespace {

// Splits an INI text into lines at LF, dropping each line's CR.
std::vector<std::string> iniLines(std::string_view ini) {
    std::vector<std::string> lines;
    size_t begin = 0;
    // The loop stops once begin reaches the end, so a final LF adds no empty line: "a\r\nb" gives
    // "a" and "b", and "a\n\n" gives "a" and "".
    while (begin < ini.size()) {
        size_t end = ini.find('\n', begin);
        if (end == std::string_view::npos)
            end = ini.size();
        std::string_view line = ini.substr(begin, end - begin);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.emplace_back(line);
        begin = end + 1;
    }
    return lines;
}

bool isSectionLine(std::string_view line, std::string *name) {
    const std::string t = text::trimBlanks(line);
    // The brackets must close the trimmed line at both ends; "[]" is a section whose name is
    // empty.
    if (t.size() < 2 || t.front() != '[' || t.back() != ']')
        return false;
    if (name)
        *name = text::trimBlanks(std::string_view(t).substr(1, t.size() - 2));
    return true;
}

// The key of a "key=value" line, or nothing.
std::optional<std::string> keyOf(std::string_view line) {
    // The first "=" splits the line: in "a=b=c" the key is "a" and iniValue answers "b=c".
    const auto eq = line.find('=');
    if (eq == std::string_view::npos)
        return std::nullopt;
    return text::trimBlanks(line.substr(0, eq));
}

} // namespace

bool fileExists(const QString &path) { return !path.isEmpty() && QFile::exists(path); }

bool deleteFile(const QString &path) { return !path.isEmpty() && QFile::remove(path); }

std::optional<std::string> readFile(const QString &path) {
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // A read error answers nothing rather than the bytes read so far.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes.toStdString();
}

bool writeFile(const QString &path, std::string_view bytes) {
    if (path.isEmpty())
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) {
        // Discards the temporary file, so the file under the name stays as it was.
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

std::filesystem::path fsPath(const QString &path) {
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    const QByteArray utf8 = path.toUtf8();
    // The UTF-8 bytes go in as a u8string, so the path does not depend on the locale's narrow
    // encoding.
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
#endif
}

bool setHidden(const QString &path) {
#ifdef Q_OS_WIN
    const std::wstring wide = path.toStdWString();
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && SetFileAttributesW(wide.c_str(), attributes | FILE_ATTRIBUTE_HIDDEN);
#else
    // Elsewhere, success only means the file exists.
    return fileExists(path);
#endif
}

std::string iniRead(const QString &path, std::string_view section, std::string_view key,
                    std::string_view fallback) {
    const auto ini = readFile(path);
    // An unreadable file answers the fallback, just as a missing key does.
    if (!ini)
        return std::string(fallback);
    return iniValue(*ini, section, key, fallback);
}

std::string iniValue(std::string_view ini, std::string_view section, std::string_view key,
                     std::string_view fallback) {
    bool inSection = false;
    for (const std::string &line : iniLines(ini)) {
        std::string name;
        if (isSectionLine(line, &name)) {
            // Each header resets inSection, so a repeated section is searched in every occurrence
            // and the first matching key wins.
            inSection = (name == section);
            continue;
        }
        if (!inSection)
            continue;
        if (const auto k = keyOf(line); k && *k == key)
            return text::trimBlanks(std::string_view(line).substr(line.find('=') + 1));
    }
    return std::string(fallback);
}

std::string iniWithValue(std::string_view ini, std::string_view section, std::string_view key,
                         std::string_view value) {
    std::vector<std::string> lines = iniLines(ini);
    const std::string entry = std::string(key) + "=" + std::string(value);
    int sectionAt = -1;
    // Only the section's first occurrence is edited. For "[a]", "x=1", "", "[b]" and a.y=2,
    // insertAt moves to 2 past "x=1", the loop breaks at "[b]", and "y=2" lands before the blank
    // line.
    int insertAt = -1; // behind the last non-empty line of the section
    bool done = false;
    for (size_t i = 0; i < lines.size() && !done; ++i) {
        std::string name;
        if (isSectionLine(lines[i], &name)) {
            if (sectionAt >= 0)
                break;
            if (name == section) {
                sectionAt = static_cast<int>(i);
                insertAt = sectionAt + 1;
            }
            continue;
        }
        if (sectionAt < 0)
            continue;
        if (const auto k = keyOf(lines[i]); k && *k == key) {
            // Only the first matching key line is replaced; done ends the loop.
            lines[i] = entry;
            done = true;
        } else if (!text::trimBlanks(lines[i]).empty()) {
            insertAt = static_cast<int>(i) + 1;
        }
    }
    if (!done) {
        if (sectionAt < 0) {
            // A missing section goes at the end, after a blank line unless the last line is
            // already blank; an empty text becomes "[s]\r\nk=v\r\n".
            if (!lines.empty() && !text::trimBlanks(lines.back()).empty())
                lines.emplace_back();
            lines.push_back("[" + std::string(section) + "]");
            lines.push_back(entry);
        } else {
            lines.insert(lines.begin() + insertAt, entry);
        }
    }
    std::string out;
    for (const std::string &line : lines)
        out += line + "\r\n";
    return out;
}

bool iniWrite(const QString &path, std::string_view section, std::string_view key, std::string_view value) {
    // A file that cannot be read counts as the empty text, so what is written holds only the new
    // section and key.
    const std::string current = readFile(path).value_or(std::string());
    return writeFile(path, iniWithValue(current, section, key, value));
}

} // namespace core
