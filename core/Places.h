#pragma once
// Where the program keeps its files: the run directory, the user's documents folder and the names
// of the files it writes there. Paths are UTF-8 (native separators); file names stay as written.

#include <string>
#include <string_view>

namespace core {

// In the documents folder.
inline constexpr std::string_view kConfigFileName = "岚影迷_配置.ini";
inline constexpr std::string_view kNewlyAiredFileName = "岚影迷_最新集数.txt";
// Beside the program.
inline constexpr std::string_view kPlayerPageFileName = "岚影目录.htm";
inline constexpr std::string_view kDownloadedProgramFileName = "岚影迷.exe.tmp";

// The directory of the executable, without a trailing separator.
std::string runDirectory();
// The user's documents folder with a trailing separator, or the empty text when it does not exist.
std::string documentsFolder();
// For tests: a documents folder to use instead of the user's (empty text: the user's again).
void setDocumentsFolderForTesting(std::string folder);

// The platform's path separator ("/" here, "\" on Windows).
std::string_view pathSeparator();

} // namespace core
