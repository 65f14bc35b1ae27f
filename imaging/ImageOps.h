#pragma once
// Byte-level image operations. Every picture travels through the program as a byte array holding a
// whole image file (std::string, as the network layer hands bodies over), exactly as downloaded or
// compiled in. Nothing here raises: failures answer false, empty bytes, 0 or a null image.
//
// All functions keep no state between calls and may run on any thread, in parallel.
//
// Behind them: Bitmap.cpp (BMP headers, the BMP encoder, measuring and tile cutting), Decoders.cpp
// (JPEG and PNG straight through their libraries, Qt's readers for the rest), GifEncoder.cpp (the
// GIF and its palette), StoredPicture.cpp (the pictures compiled in decoded).

#include <QImage>
#include <QUuid>

#include <memory>
#include <string>
#include <string_view>

namespace imaging {

// Format codes of convertImage.
enum ImageFormat : int {
    FormatBmp = 1,
    FormatJpeg = 2,
    FormatGif = 3,
    FormatTiff = 4,
    FormatPng = 5,
};

// The frame dimension by which the frames of an animated picture are numbered.
inline constexpr QUuid frameDimensionTime{0x6AEDBD6D, 0x3FB5, 0x418A, 0x83, 0xA6, 0x7F, 0x45, 0x22, 0x9D, 0xC8, 0x72};

// Starts the image library for the whole process: loads the list of decoders and encoders once so
// that worker threads find them ready. Safe to call more than once and from any thread; answers
// whether every format of convertImage can be written.
bool startImageLibrary();

// Re-encodes `source` (any picture the decoders know) as BMP, JPEG, GIF, TIFF or PNG (format 1 to 5).
// When `fileName` (GBK) is not empty after trimming spaces at both ends, the encoded bytes are also
// written to that file, under the untrimmed name, replacing it. With `flattenOnWhite` any
// transparency is composited onto white before encoding. On success `result` receives the encoded
// bytes and the answer is true; otherwise `result` and the file are left untouched.
//
// BMPs are written uncompressed, bottom row first, pixel rows at offset 54: 24 bits per pixel, or
// 32 (blue, green, red, alpha) when the picture has an alpha channel.
// A GIF keeps every colour of a picture of at most 256 colours; a picture of more gets the 256
// colours that keep it closest to the original, without dithering.
bool convertImage(std::string_view source, int format, std::string_view fileName, std::string &result,
                  bool flattenOnWhite = false);

// The BMP convertImage(picture, FormatBmp, "", result) gives, byte for byte, held for reading: the
// slide preview cuts its sheets from it and drops it. A JPEG's rows are decoded into memory that is
// not cleared first, as the bytes of a std::string are, which saves writing 4 MB per sheet once
// more. Empty bytes when the picture does not convert.
class DecodedBitmap {
public:
    std::string_view bytes() const {
        return decoded_ ? std::string_view(decoded_.get(), size_) : std::string_view(converted_);
    }

private:
    friend DecodedBitmap decodeBitmap(std::string_view picture);
    std::unique_ptr<char[]> decoded_; // a JPEG's BMP, made here
    std::size_t size_ = 0;
    std::string converted_; // any other picture's, made by convertImage's general way
};
DecodedBitmap decodeBitmap(std::string_view picture);

// The width (BMP header field at offset 18) and height (offset 22) of the picture. Bytes that do
// not start with "BM" are measured as the BMP convertImage would make of them. A field beyond the
// end of the bytes reads as 0, so empty or undecodable bytes answer 0.
int bitmapWidth(std::string_view image);
int bitmapHeight(std::string_view image);

// A new, self-contained BMP holding the rectangle whose top-left corner is column x, row y
// (counted from the top) of an uncompressed 8, 16, 24 or 32-bit BMP, bottom row first, with an info
// header of 40 bytes or more (V4 and V5 headers too). Its pixels are read where the file header
// says they start, its palette (8 bits) right after the info header. The cut is written as
// convertImage writes: a 40-byte info header, pixel rows at offset 54, or 1078 after a palette of
// 256 entries at 8 bits. The rectangle is clipped to the bitmap. Empty bytes for a compressed or
// unsupported bitmap, headers that contradict each other, a rectangle that starts outside the
// bitmap or holds no pixels, and a bitmap whose header claims more pixels than its bytes hold.
std::string cutBitmap(std::string_view bitmap, int x, int y, int width, int height);

// The first frame of the picture, decoded; a null image when the bytes do not decode.
QImage loadImageFrame(std::string_view image);

// A decoded picture kept as bytes, to be compiled into the program: a 16-byte header (the marker
// "PIX1", then width, height and the QImage format as 32-bit numbers in the building machine's
// byte order) and the rows of 32-bit pixels. Pictures of other depths are kept as 32-bit ARGB.
// Empty bytes for a null image.
QByteArray storeDecodedPicture(const QImage &picture);
// The picture those bytes hold, reading the pixels in place without a copy: the bytes must
// outlive it and every copy of it. A null image for bytes that are not such a picture.
QImage readStoredPicture(std::string_view stored);

} // namespace imaging
