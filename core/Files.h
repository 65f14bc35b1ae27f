#pragma once
// Whole-file helpers and the INI file format. Paths are QString; file contents are bytes, and so
// are the INI file's sections, keys and values (the configuration file's GBK is encoded and
// decoded by its reader, see Configuration).

#include <QString>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace core {

bool fileExists(const QString &path);
bool deleteFile(const QString &path);
// The whole file as bytes; nothing when it cannot be read.
std::optional<std::string> readFile(const QString &path);
// Replaces the file through a temporary file and a rename, so a failed write never leaves a
// half-written file under the name. Answers false on any failure.
bool writeFile(const QString &path, std::string_view bytes);
// Marks a file hidden where the file system has such an attribute (Windows); a no-op elsewhere.
bool setHidden(const QString &path);
// A path as the standard library's file functions take it (UTF-8 names on Linux, UTF-16 on
// Windows): never through GBK.
std::filesystem::path fsPath(const QString &path);

// INI texts: `[section]` lines and `key=value` lines. Reading answers `fallback` when the file,
// the section or the key is missing.
std::string iniRead(const QString &path, std::string_view section, std::string_view key,
                    std::string_view fallback = {});
// Sets one key, keeping every other line of the file. Answers false when the file cannot be written.
bool iniWrite(const QString &path, std::string_view section, std::string_view key, std::string_view value);

// The value of a key in an INI text, or `fallback` (the pure part of iniRead).
std::string iniValue(std::string_view ini, std::string_view section, std::string_view key,
                     std::string_view fallback = {});
// The INI text with one key set (the pure part of iniWrite).
std::string iniWithValue(std::string_view ini, std::string_view section, std::string_view key,
                         std::string_view value);

} // namespace core
