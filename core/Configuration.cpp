#include "core/Configuration.h"

#include "catalog/Catalog.h"
#include "text/Gbk.h"
#include "core/Files.h"

#include <charconv>
#include <cmath>

namespace core {

double leadingNumber(std::string_view text) {
    // A text that does not start with a decimal number counts as 0; a number followed by other
    // text counts as the number. The decimal point is always ".", whatever the user's locale.
    std::string_view digits = text;
    while (!digits.empty() && (digits.front() == ' ' || digits.front() == '\t' || digits.front() == '+'))
        digits.remove_prefix(1);
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const bool decimal = !digits.empty() && (isDigit(digits.front()) ||
                                             (digits.size() > 1 && digits.front() == '.' && isDigit(digits[1])));
    double number = 0.0;
    if (decimal)
        std::from_chars(digits.data(), digits.data() + digits.size(), number, std::chars_format::fixed);
    return std::isfinite(number) ? number : 0.0;
}

std::string versionToKeep(std::string_view stored) {
    if (leadingNumber(stored) - 1.2 <= 0.0000001)
        return std::string(kProgramVersion);
    return std::string(stored);
}

std::string loadLocalVersion(const std::string &configPath) {
    if (configPath.empty())
        return std::string(kProgramVersion);
    const std::string sectionAndKey = text::gbk(kVersionSectionAndKey);
    const std::string stored = iniRead(configPath, sectionAndKey, sectionAndKey);
    const std::string version = versionToKeep(stored);
    if (version == kProgramVersion) // also rewrites a stored "1.2", unchanged
        iniWrite(configPath, sectionAndKey, sectionAndKey, version);
    return version;
}

int mergeNewlyAiredFile(const std::string &path) {
    if (path.empty())
        return 0;
    if (!fileExists(path))
        writeFile(path, {});
    return catalog::mergeNewlyAired(catalog::newlyAiredText(readFile(path).value_or(std::string())));
}

} // namespace core
