#include "services/RunDirectory.h"

#include "core/Places.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace services {

bool canWriteInto(const std::string &folder) {
    if (folder.empty())
        return false;
    QTemporaryFile probe(QDir(QString::fromStdString(folder)).filePath(QStringLiteral("XXXXXX.probe")));
    return probe.open();
}

std::string playerPageFolder() {
    const std::string runDirectory = core::runDirectory();
    if (canWriteInto(runDirectory))
        return runDirectory;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (cache.isEmpty() || !QDir().mkpath(cache))
        return runDirectory;
    return QDir::toNativeSeparators(cache).toStdString();
}

} // namespace services
