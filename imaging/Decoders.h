#pragma once
// The decoders behind convertImage and loadImageFrame: JPEG straight through libjpeg-turbo, PNG
// straight through libpng, and Qt's readers for every other picture. Internal to imaging/.

#include <QImage>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace imaging::decoders {

bool looksLikeJpeg(std::string_view bytes);
bool looksLikePng(std::string_view bytes);

// The width and height a JPEG's header states; false for bytes that are no JPEG the fast decoder
// reads.
bool jpegSize(std::string_view jpeg, int &width, int &height);

// Decodes a JPEG straight into the rows of a new 24-bit BMP: no intermediate picture, no copy.
// False for anything the fast decoder does not take (CMYK, damaged headers, oversized pictures).
bool jpegToBitmap(std::string_view jpeg, std::string &bitmap);
// The same BMP in memory that is not cleared first (the rows' padding is): `length` receives its
// size. Null for what jpegToBitmap refuses.
std::unique_ptr<char[]> jpegToUnclearedBitmap(std::string_view jpeg, std::size_t &length);

// A PNG read by libpng straight; a null picture for anything libpng refuses or a picture over the
// size limit, which go the general way.
QImage decodePng(std::string_view bytes);
// The first frame of any picture the decoders know; a null picture otherwise.
QImage decodeImage(std::string_view bytes);

} // namespace imaging::decoders
