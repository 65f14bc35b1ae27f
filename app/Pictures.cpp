#include "app/Pictures.h"

#include "imaging/ImageOps.h"

#include <QResource>
#include <QString>

namespace app {

std::string pictureBytes(std::string_view name) {
    const QResource resource(QStringLiteral(":/catalog/pictures/") +
                             QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    if (!resource.isValid())
        return {};
    const QByteArray bytes = resource.uncompressedData();
    return bytes.toStdString();
}

QImage decodedPicture(std::string_view name) {
    const QResource resource(QStringLiteral(":/decoded/") +
                             QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())) +
                             QStringLiteral(".pixels"));
    // Stored uncompressed in the program's image: the pixels are read where they lie.
    if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression)
        return {};
    return imaging::readStoredPicture(
        {reinterpret_cast<const char *>(resource.data()), static_cast<std::size_t>(resource.size())});
}

} // namespace app
