// Decoded pictures kept as bytes, compiled into the program for the first screen.

#include "imaging/ImageOps.h"

#include <cstdint>
#include <cstring>

namespace imaging {

namespace {
constexpr char kStoredMarker[4] = {'P', 'I', 'X', '1'};
// The marker, then width, height and format as three native-endian 32-bit fields: 4 + 12 = 16
// bytes. The pixels follow.
constexpr std::size_t kStoredHeaderSize = 16;

bool isStoredFormat(QImage::Format format) {
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
           format == QImage::Format_ARGB32_Premultiplied;
}
} // namespace

// A null picture stores nothing.
QByteArray storeDecodedPicture(const QImage &picture) {
    if (picture.isNull())
        return {};
    // Any other format is converted, so the pixel block is always 4 bytes per pixel.
    const QImage pixels = isStoredFormat(picture.format()) ? picture : picture.convertToFormat(QImage::Format_ARGB32);
    const std::uint32_t fields[] = {std::uint32_t(pixels.width()), std::uint32_t(pixels.height()),
                                    std::uint32_t(pixels.format())};
    const std::size_t rowBytes = std::size_t(pixels.width()) * 4;
    QByteArray stored(qsizetype(kStoredHeaderSize + rowBytes * std::size_t(pixels.height())), Qt::Uninitialized);
    std::memcpy(stored.data(), kStoredMarker, sizeof kStoredMarker);
    std::memcpy(stored.data() + sizeof kStoredMarker, fields, sizeof fields);
    // Copied line by line, because a scan line may hold more bytes than width * 4; the stored
    // block has no such padding.
    for (int y = 0; y < pixels.height(); ++y)
        std::memcpy(stored.data() + kStoredHeaderSize + rowBytes * std::size_t(y), pixels.constScanLine(y), rowBytes);
    return stored;
}

// The image reads the stored bytes in place, so they must outlive it and its copies. The result is
// a null image when the marker, sizes, format or length do not match.
QImage readStoredPicture(std::string_view stored) {
    if (stored.size() < kStoredHeaderSize || !stored.starts_with(std::string_view(kStoredMarker, 4)))
        return {};
    std::uint32_t fields[3] = {};
    std::memcpy(fields, stored.data() + sizeof kStoredMarker, sizeof fields);
    const std::uint32_t width = fields[0], height = fields[1];
    const auto format = QImage::Format(fields[2]);
    // Sizes are held to 65535 and compared in 64 bits, so width * 4 * height cannot overflow. The
    // length must be exact: a 2 x 3 picture needs 16 + 24 bytes.
    if (width == 0 || height == 0 || width > 65535 || height > 65535 || !isStoredFormat(format) ||
        std::uint64_t(stored.size() - kStoredHeaderSize) != std::uint64_t(width) * 4 * height)
        return {};
    // Qt never writes to the pixels of an image made over constant bytes: it copies them first.
    return QImage(reinterpret_cast<const uchar *>(stored.data() + kStoredHeaderSize), int(width), int(height),
                  qsizetype(width) * 4, format);
}

} // namespace imaging
