/*
 * Answers where the program's folders are, with test overrides for the documents and data folders
 * kept in two globals behind one mutex. Each getter reads its override under the lock and uses the
 * platform's standard location when the override is empty. Folders come back with native
 * separators and one trailing separator.
 */
#include "core/Places.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <mutex>

namespace core {
namespace {
std::mutex g_placesMutex;
QString g_documentsOverride;
QString g_appDataOverride;

QChar separator() { return QDir::separator(); }
} // namespace

QString runDirectory() { return QDir::toNativeSeparators(QCoreApplication::applicationDirPath()); }

QString fileIn(const QString &directory, const QString &name) { return directory + separator() + name; }

QString documentsFolder() {
    {
        std::lock_guard lock(g_placesMutex);
        if (!g_documentsOverride.isEmpty())
            return QDir(g_documentsOverride).exists() ? g_documentsOverride + separator() : QString();
    }
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        return {};
    return QDir::toNativeSeparators(folder) + separator();
}

void setDocumentsFolderForTesting(QString folder) {
    std::lock_guard lock(g_placesMutex);
    // Trailing separators are cut but never the last character, so "/tmp//" becomes "/tmp" and "/"
    // stays "/".
    while (folder.size() > 1 && (folder.endsWith(u'/') || folder.endsWith(u'\\')))
        folder.chop(1);
    g_documentsOverride = std::move(folder);
}

QString appDataFolder() {
    QString folder;
    {
        std::lock_guard lock(g_placesMutex);
        folder = g_appDataOverride;
    }
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return folder.isEmpty() ? QString() : QDir::toNativeSeparators(folder) + separator();
}

void setAppDataFolderForTesting(QString folder) {
    std::lock_guard lock(g_placesMutex);
    while (folder.size() > 1 && (folder.endsWith(u'/') || folder.endsWith(u'\\')))
        folder.chop(1);
    g_appDataOverride = std::move(folder);
}

} // namespace core
