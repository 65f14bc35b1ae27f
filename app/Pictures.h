#pragma once
// The pictures compiled into the program.

#include <QImage>

#include <string>
#include <string_view>

namespace app {
// The bytes of a compiled-in picture ("logo.png", "posters/poster_01.jpg", ...); empty if unknown.
std::string pictureBytes(std::string_view name);
// The same picture decoded when the program was built, as imaging::loadImageFrame decodes it,
// for the pictures of the first screen ("logo.png", "no_preview.jpg", "banner_logo.png",
// "magnifier.png"); a null image for the others.
QImage decodedPicture(std::string_view name);
} // namespace app
