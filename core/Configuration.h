#pragma once
// The program's configuration file and the newly aired episodes file in the documents folder.

#include <QString>

#include <string>
#include <string_view>

namespace core {

// The version this program is, as the configuration file stores it.
inline constexpr std::string_view kProgramVersion = "1.2";
inline const QString kVersionSectionAndKey = QStringLiteral("版本号"); // written as GBK

// The number value of a text: the decimal number at its start ("1.3", "1.3 beta", "2500000"), else 0.
// Only a decimal number counts: "inf", "nan" and the like are not numbers here.
double leadingDecimal(std::string_view text);
double leadingDecimal(QStringView text);

// The version to keep given the stored one: a stored version greater than 1.2 (by more than
// 1e-7) stays; a missing, empty, non-numeric or older one becomes "1.2".
QString versionToKeep(QStringView stored);

// Reads the stored version at `configPath`, writes "1.2" back when the rule above replaces it, and
// answers the version in force. An empty path (no documents folder) touches no file.
QString loadLocalVersion(const QString &configPath);

// Merges the newly aired episodes file at `path` into the catalogue, creating the file empty when
// it is missing. Answers the number of episodes merged.
int mergeNewlyAiredFile(const QString &path);

} // namespace core
