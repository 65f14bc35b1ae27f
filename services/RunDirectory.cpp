/*
 * Tells whether a folder takes new files by trying to make one there, and picks the folder for the
 * player page with that test: the run directory first, then the user's cache folder.
 */
#include "services/RunDirectory.h"

#include "core/Places.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace services {

bool canWriteInto(const QString &folder) {
    if (folder.isEmpty())
        return false;
    // The XXXXXX becomes random characters, so the probe never meets an existing file;
    // QTemporaryFile removes it when probe goes out of scope.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral("XXXXXX.probe")));
    return probe.open();
}

QString playerPageFolder() {
    const QString runDirectory = core::runDirectory();
    if (canWriteInto(runDirectory))
        return runDirectory;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // mkpath also succeeds when the folder exists; when it fails, the run directory is answered
    // even though it cannot be written.
    if (cache.isEmpty() || !QDir().mkpath(cache))
        return runDirectory;
    return QDir::toNativeSeparators(cache);
}

} // namespace services
