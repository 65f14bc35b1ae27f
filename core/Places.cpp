#include "core/Places.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <mutex>

namespace core {
namespace {
std::mutex g_placesMutex;
std::string g_documentsOverride;
} // namespace

std::string runDirectory() {
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath()).toStdString();
}

std::string_view pathSeparator() {
#ifdef Q_OS_WIN
    return "\\";
#else
    return "/";
#endif
}

std::string documentsFolder() {
    {
        std::lock_guard lock(g_placesMutex);
        if (!g_documentsOverride.empty())
            return QDir(QString::fromStdString(g_documentsOverride)).exists()
                       ? g_documentsOverride + std::string(pathSeparator())
                       : std::string();
    }
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        return {};
    return QDir::toNativeSeparators(folder).toStdString() + std::string(pathSeparator());
}

void setDocumentsFolderForTesting(std::string folder) {
    std::lock_guard lock(g_placesMutex);
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    g_documentsOverride = std::move(folder);
}

} // namespace core
