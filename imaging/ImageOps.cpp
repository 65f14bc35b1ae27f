/*
 * Implements the byte-level operations declared in ImageOps.h on top of the BMP, JPEG, PNG and GIF
 * helpers. convertImage takes the JPEG-to-BMP shortcut when it can; otherwise convertDecoded
 * decodes the whole picture, optionally flattens it, and hands it to encodeImage. decodeBitmap
 * follows the same two ways but keeps a JPEG's uncleared buffer instead of a string.
 * loadImageFrame tries a plain BMP, then libpng, then the general decoders.
 */
#include "imaging/ImageOps.h"

#include "imaging/Bitmap.h"
#include "imaging/Decoders.h"
#include "imaging/GifEncoder.h"
#include "text/Gbk.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <limits>

namespace imaging {

namespace {

// Encodes into an in-memory buffer; an empty result counts as a failure even if the writer
// reported success.
bool encodeWithQt(const QImage &image, const char *format, std::string &encoded) {
    QByteArray bytes;
    QBuffer device(&bytes);
    if (!device.open(QIODevice::WriteOnly))
        return false;
    QImageWriter writer(&device, format);
    if (!writer.write(image) || bytes.isEmpty())
        return false;
    encoded.assign(bytes.constData(), std::size_t(bytes.size()));
    return true;
}

// Composites any transparency onto white.
QImage flattenedOnWhite(const QImage &image) {
    if (!image.hasAlphaChannel())
        return image;
    // Transparent pictures are drawn over an opaque white canvas of the same size, so each pixel
    // blends with white.
    QImage flat(image.size(), QImage::Format_RGB32);
    if (flat.isNull())
        return {};
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    // Ending the painter before returning makes sure all drawing is finished before the picture is
    // copied out.
    painter.end();
    return flat;
}

bool encodeImage(const QImage &image, int format, std::string &encoded) {
    switch (format) {
    case FormatBmp:
        return bmp::encodeBitmap(image, encoded);
    case FormatJpeg:
        return encodeWithQt(image, "jpeg", encoded);
    case FormatGif:
        return gif::encodeGif(image, encoded);
    case FormatTiff:
        return encodeWithQt(image, "tiff", encoded);
    case FormatPng:
        return encodeWithQt(image, "png", encoded);
    // Codes outside FormatBmp to FormatPng encode nothing.
    default:
        return false;
    }
}

std::string_view trimSpaces(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    // Trims only the space character. For "  a b ", first is 2 and the last non-space is 4, so the
    // result is substr(2, 3), which is "a b".
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

void writeFile(std::string_view gbkName, const std::string &bytes) {
    const std::string utf8 = text::gbkToUtf8(gbkName);
    QFile file(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes.data(), qint64(bytes.size()));
}

// The general way of convertImage: any picture the decoders know, decoded whole and encoded.
bool convertDecoded(std::string_view source, int format, bool flattenOnWhite, std::string &encoded) {
    QImage image = decoders::decodeImage(source);
    if (image.isNull())
        return false;
    if (flattenOnWhite)
        image = flattenedOnWhite(image);
    return !image.isNull() && encodeImage(image, format, encoded);
}

} // namespace

bool startImageLibrary() {
    // The function-local static runs this lambda once, even when several threads call at the same
    // time.
    static const bool ready = [] {
        QImageReader::supportedImageFormats();
        const QList<QByteArray> writable = QImageWriter::supportedImageFormats();
        return writable.contains("jpeg") && writable.contains("png") && writable.contains("tiff");
    }();
    return ready;
}

bool convertImage(std::string_view source, int format, std::string_view fileName, std::string &result,
                  bool flattenOnWhite) {
    if (source.size() < 3 || format < FormatBmp || format > FormatPng)
        return false;
    std::string encoded;
    // The shortcut applies only to BMP without flattening. For non-JPEG bytes jpegToBitmap returns
    // false and the general way runs.
    if (format == FormatBmp && !flattenOnWhite && decoders::jpegToBitmap(source, encoded)) {
        // a JPEG, decoded straight into the rows of the BMP
    } else if (!convertDecoded(source, format, flattenOnWhite, encoded)) {
        return false;
    }
    // The trimmed name decides whether to write, but the untrimmed name is the one written to.
    if (!trimSpaces(fileName).empty())
        writeFile(fileName, encoded);
    // `result` changes only here, after every step has succeeded.
    result = std::move(encoded);
    return true;
}

DecodedBitmap decodeBitmap(std::string_view picture) {
    DecodedBitmap bitmap;
    if (picture.size() < 3)
        return bitmap;
    if (std::size_t length = 0; auto bytes = decoders::jpegToUnclearedBitmap(picture, length)) {
        bitmap.decoded_ = std::move(bytes);
        bitmap.size_ = length;
        return bitmap;
    }
    if (std::string converted; convertDecoded(picture, FormatBmp, false, converted))
        bitmap.converted_ = std::move(converted);
    return bitmap;
}

QImage loadImageFrame(std::string_view image) {
    if (QImage plain = bmp::readPlainBitmap(image); !plain.isNull())
        return plain;
    // A PNG that libpng refuses still gets a second chance through decodeImage below.
    if (decoders::looksLikePng(image))
        if (QImage png = decoders::decodePng(image); !png.isNull())
            return png;
    return decoders::decodeImage(image);
}
} // namespace imaging
