#pragma once
// The GIF encoder: a single frame, the picture's own colours when it has at most 256, else 256
// chosen for it. Internal to imaging/.

#include <QImage>

#include <string>

namespace imaging::gif {

bool encodeGif(const QImage &image, std::string &gifBytes);

} // namespace imaging::gif
