#pragma once
// Where the program keeps its files: the run directory, the user's documents folder and the names
// of the files it writes there. Paths are QString with native separators, so a folder name GBK
// cannot spell is a path like any other; file names stay as written.

#include <QString>

namespace core {

// In the documents folder.
inline const QString kConfigFileName = QStringLiteral("岚影迷_配置.ini");
inline const QString kNewlyAiredFileName = QStringLiteral("岚影迷_最新集数.txt");
// Beside the program.
inline const QString kPlayerPageFileName = QStringLiteral("岚影目录.htm");
inline const QString kDownloadedProgramFileName = QStringLiteral("岚影迷.exe.tmp");
// In the application data folder.
inline const QString kHistoryFileName = QStringLiteral("history.sqlite");

// The directory of the executable, without a trailing separator.
QString runDirectory();
// The user's documents folder with a trailing separator, or the empty text when it does not exist.
QString documentsFolder();
// For tests: a documents folder to use instead of the user's (empty text: the user's again).
void setDocumentsFolderForTesting(QString folder);
// The program's own data folder (the watch history lives there) with a trailing separator: the
// platform's application data location, which need not exist yet; empty when there is none.
QString appDataFolder();
// For tests: a data folder to use instead of the user's (empty text: the user's again).
void setAppDataFolderForTesting(QString folder);

// The file `name` in `directory` (given without a trailing separator), with the platform's
// separator ("/" here, "\" on Windows) between them.
QString fileIn(const QString &directory, const QString &name);

} // namespace core
