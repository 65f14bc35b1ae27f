#include "core/Configuration.h"

#include "catalog/Catalog.h"
#include "text/Gbk.h"
#include "core/Files.h"

#include <charconv>
#include <cmath>

namespace core {

double leadingDecimal(std::string_view text) {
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

double leadingDecimal(QStringView text) {
    // Only ASCII takes part in a number; any other character ends it as a letter would.
    const QByteArray latin1 = text.toLatin1();
    return leadingDecimal(std::string_view(latin1.constData(), static_cast<size_t>(latin1.size())));
}

QString versionToKeep(QStringView stored) {
    if (leadingDecimal(stored) - 1.2 <= 0.0000001)
        return QString::fromLatin1(kProgramVersion);
    return stored.toString();
}

QString loadLocalVersion(const QString &configPath) {
    const QString programVersion = QString::fromLatin1(kProgramVersion);
    if (configPath.isEmpty())
        return programVersion;
    // The configuration file is GBK on disk: the key is encoded and the stored value decoded here.
    const std::string sectionAndKey = text::toGbk(kVersionSectionAndKey).toStdString();
    const QString stored = text::fromGbk(iniRead(configPath, sectionAndKey, sectionAndKey));
    const QString version = versionToKeep(stored);
    if (version == programVersion) // also rewrites a stored "1.2", unchanged
        iniWrite(configPath, sectionAndKey, sectionAndKey, kProgramVersion);
    return version;
}

int mergeNewlyAiredFile(const QString &path) {
    if (path.isEmpty())
        return 0;
    if (!fileExists(path))
        writeFile(path, {});
    return catalog::mergeNewlyAired(catalog::newlyAiredText(readFile(path).value_or(std::string())));
}

} // namespace core
