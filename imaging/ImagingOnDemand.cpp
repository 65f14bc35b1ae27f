// The picture libraries are loaded when a picture is first converted, not when the program starts:
// the first window needs none of them, and the palette library alone brings a dozen more (TIFF,
// WebP, JPEG 2000, ...) for the dynamic loader to map and relocate. These stand-ins take the
// libraries' place at link time and forward to them (ondemand/OnDemandLibrary.h).

#include "ondemand/OnDemandLibrary.h"

#include <gif_lib.h>
#include <leptonica/allheaders.h>
#include <turbojpeg.h>

namespace {
constinit OnDemandLibrary paletteLibrary{"the palette library", "liblept.so.5", "leptonica.dll"};
constinit OnDemandLibrary gifLibrary{"the GIF library", "libgif.so.7", "gif.dll"};
constinit OnDemandLibrary jpegLibrary{"the JPEG library", "libturbojpeg.so.0", "turbojpeg.dll"};
} // namespace

// Median cut: the palette of a GIF made from a picture of more than 256 colours.
LYM_ON_DEMAND(paletteLibrary, PIX *, pixCreateNoInit, (l_int32 width, l_int32 height, l_int32 depth),
              (width, height, depth))
LYM_ON_DEMAND(paletteLibrary, void, pixDestroy, (PIX **pix), (pix))
LYM_ON_DEMAND(paletteLibrary, PIXCMAP *, pixGetColormap, (PIX *pix), (pix))
LYM_ON_DEMAND(paletteLibrary, l_uint32 *, pixGetData, (PIX *pix), (pix))
LYM_ON_DEMAND(paletteLibrary, l_int32, pixGetDepth, (const PIX *pix), (pix))
LYM_ON_DEMAND(paletteLibrary, l_int32, pixGetWpl, (const PIX *pix), (pix))
LYM_ON_DEMAND(paletteLibrary, PIX *, pixMedianCutQuantGeneral,
              (PIX *pix, l_int32 dither, l_int32 depth, l_int32 maxColors, l_int32 bits, l_int32 maxSub,
               l_int32 checkBlackWhite),
              (pix, dither, depth, maxColors, bits, maxSub, checkBlackWhite))
LYM_ON_DEMAND(paletteLibrary, l_ok, pixcmapGetColor,
              (PIXCMAP *map, l_int32 index, l_int32 *red, l_int32 *green, l_int32 *blue),
              (map, index, red, green, blue))
LYM_ON_DEMAND(paletteLibrary, l_int32, pixcmapGetCount, (const PIXCMAP *map), (map))
LYM_ON_DEMAND(paletteLibrary, l_int32, setMsgSeverity, (l_int32 severity), (severity))

// GIF writing.
LYM_ON_DEMAND(gifLibrary, GifFileType *, EGifOpen, (void *user, OutputFunc write, int *error),
              (user, write, error))
LYM_ON_DEMAND(gifLibrary, int, EGifCloseFile, (GifFileType *file, int *error), (file, error))
LYM_ON_DEMAND(gifLibrary, int, EGifPutScreenDesc,
              (GifFileType *file, const int width, const int height, const int colorResolution,
               const int background, const ColorMapObject *map),
              (file, width, height, colorResolution, background, map))
LYM_ON_DEMAND(gifLibrary, int, EGifPutImageDesc,
              (GifFileType *file, const int left, const int top, const int width, const int height,
               const bool interlace, const ColorMapObject *map),
              (file, left, top, width, height, interlace, map))
LYM_ON_DEMAND(gifLibrary, int, EGifPutLine, (GifFileType *file, GifPixelType *line, int length),
              (file, line, length))
LYM_ON_DEMAND(gifLibrary, int, GifBitSize, (int n), (n))
LYM_ON_DEMAND(gifLibrary, ColorMapObject *, GifMakeMapObject, (int count, const GifColorType *colors),
              (count, colors))
LYM_ON_DEMAND(gifLibrary, void, GifFreeMapObject, (ColorMapObject *map), (map))

// JPEG decoding.
LYM_ON_DEMAND(jpegLibrary, tjhandle, tjInitDecompress, (), ())
LYM_ON_DEMAND(jpegLibrary, int, tjDecompressHeader3,
              (tjhandle handle, const unsigned char *jpeg, unsigned long size, int *width, int *height,
               int *subsampling, int *colorspace),
              (handle, jpeg, size, width, height, subsampling, colorspace))
LYM_ON_DEMAND(jpegLibrary, int, tjDecompress2,
              (tjhandle handle, const unsigned char *jpeg, unsigned long size, unsigned char *pixels,
               int width, int pitch, int height, int pixelFormat, int flags),
              (handle, jpeg, size, pixels, width, pitch, height, pixelFormat, flags))
LYM_ON_DEMAND(jpegLibrary, int, tjGetErrorCode, (tjhandle handle), (handle))
LYM_ON_DEMAND(jpegLibrary, int, tjDestroy, (tjhandle handle), (handle))
