// The configuration file, whatever bytes it holds: reading a key, setting one, and reading back
// what was set, in memory and through a real file. Input: three bytes giving the lengths of the
// section, the key and the value, those three texts, then the file's text.

#include "Check.h"
#include "core/Files.h"
#include "text/Text.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

using fuzzcheck::require;

namespace {

std::unique_ptr<QTemporaryDir> g_folder;

// What a line of the file can stand for as it is written: texts without line ends, a section name
// and a key without blanks at their ends (reading trims them), a key without "=", and no entry
// that reads as a section line.
bool writable(std::string_view section, std::string_view key, std::string_view value) {
    for (std::string_view part : {section, key, value}) {
        if (part.find_first_of("\r\n") != std::string_view::npos || text::trimBlanks(part) != part)
            return false;
    }
    const std::string entry = std::string(key) + "=" + std::string(value);
    return key.find('=') == std::string_view::npos && !(entry.front() == '[' && entry.back() == ']');
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    g_folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/fuzz_ini_XXXXXX");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 3)
        return 0;
    std::string_view rest(reinterpret_cast<const char *>(data + 3), size - 3);
    auto take = [&rest](size_t length) {
        const std::string_view part = rest.substr(0, length);
        rest.remove_prefix(part.size());
        return part;
    };
    const std::string_view section = take(data[0] % 16);
    const std::string_view key = take(data[1] % 16);
    const std::string_view value = take(data[2] % 32);
    const std::string_view ini = rest;

    core::iniValue(ini, section, key, "fallback");
    const std::string written = core::iniWithValue(ini, section, key, value);
    require(written.size() >= 2 && written.compare(written.size() - 2, 2, "\r\n") == 0,
            "the written file does not end with a line end");
    if (!writable(section, key, value))
        return 0;
    require(core::iniValue(written, section, key) == value, "the value set does not read back");
    // Setting it again changes nothing, and every other key of another section keeps its value.
    require(core::iniWithValue(written, section, key, value) == written, "setting the same value again changes the file");
    for (std::string_view other : {std::string_view("x"), std::string_view()}) {
        if (other != section)
            require(core::iniValue(written, other, key, "-") == core::iniValue(ini, other, key, "-"),
                    "a key of another section changed");
    }

    // The same through a real file; one in 16 inputs, as a file costs a write and a rename.
    if (data[0] & 0x80 && (data[1] & 0xF0) == 0) {
        const QString path = g_folder->path() + QStringLiteral("/config.ini");
        core::writeFile(path, ini);
        require(core::iniWrite(path, section, key, value), "the file could not be written");
        require(core::iniRead(path, section, key) == value, "the value set does not read back from the file");
        require(core::readFile(path).value_or("") == written, "the file holds other bytes than the text written");
    }
    return 0;
}
