// The fixtures write GIFs and JPEGs with functions the program does not call. They reach them the
// way the program reaches the rest, through stand-ins: the test program links neither library, so
// every call of the imaging code goes through its own stand-ins, as in the program.

#include "ondemand/OnDemandLibrary.h"

#include <gif_lib.h>
#include <turbojpeg.h>

namespace {
constinit OnDemandLibrary gifLibrary{"the GIF library", "libgif.so.7", "gif.dll"};
constinit OnDemandLibrary jpegLibrary{"the JPEG library", "libturbojpeg.so.0", "turbojpeg.dll"};
} // namespace

LYM_ON_DEMAND(gifLibrary, void, EGifSetGifVersion, (GifFileType *file, const bool gif89), (file, gif89))
LYM_ON_DEMAND(gifLibrary, int, EGifPutExtension,
              (GifFileType *file, const int code, const int length, const void *extension),
              (file, code, length, extension))

LYM_ON_DEMAND(jpegLibrary, tjhandle, tjInitCompress, (), ())
LYM_ON_DEMAND(jpegLibrary, int, tjCompress2,
              (tjhandle handle, const unsigned char *pixels, int width, int pitch, int height,
               int pixelFormat, unsigned char **jpeg, unsigned long *size, int subsampling, int quality,
               int flags),
              (handle, pixels, width, pitch, height, pixelFormat, jpeg, size, subsampling, quality, flags))
LYM_ON_DEMAND(jpegLibrary, void, tjFree, (unsigned char *buffer), (buffer))
