/*
 * Reads the pictures compiled into the program's Qt resources. It returns either a picture's raw
 * file bytes, or a pixel block stored at build time and handed to imaging::readStoredPicture.
 */
#include "app/Pictures.h"

#include "imaging/ImageOps.h"

#include <QResource>
#include <QString>

namespace app {
namespace {

// The path is folder + name + suffix. For example, ":/decoded/" + "logo.png" + ".pixels" gives
// ":/decoded/logo.png.pixels". The name is passed with its length, so it need not end in a null.
QResource compiledIn(const char *folder, std::string_view name, const char *suffix = "") {
    return QResource(QLatin1String(folder) + QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())) +
                     QLatin1String(suffix));
}

} // namespace

std::string pictureBytes(std::string_view name) {
    const QResource resource = compiledIn(":/catalog/pictures/", name);
    if (!resource.isValid())
        return {};
    // uncompressedData returns plain bytes whether or not the resource was stored compressed.
    const QByteArray bytes = resource.uncompressedData();
    return bytes.toStdString();
}

QImage decodedPicture(std::string_view name) {
    const QResource resource = compiledIn(":/decoded/", name, ".pixels");
    // Stored uncompressed in the program's image: the pixels are read where they lie.
    if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression)
        return {};
    // data() points straight into the program's image; that is why a compressed resource is
    // refused above.
    return imaging::readStoredPicture(
        {reinterpret_cast<const char *>(resource.data()), static_cast<std::size_t>(resource.size())});
}

} // namespace app
