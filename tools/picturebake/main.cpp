// picturebake <output folder> <picture>...
// Decodes each picture as the program decodes it for the screen and writes its pixels, in the
// layout imaging::readStoredPicture reads, to "<output folder>/<picture's file name>.pixels".

#include "imaging/ImageOps.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication application(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: picturebake <output folder> <picture>...\n");
        return 2;
    }
    const QDir output(QString::fromLocal8Bit(argv[1]));
    if (!output.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "picturebake: cannot make %s\n", argv[1]);
        return 1;
    }
    for (int i = 2; i < argc; ++i) {
        const QString path = QString::fromLocal8Bit(argv[i]);
        QFile source(path);
        if (!source.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "picturebake: cannot read %s\n", argv[i]);
            return 1;
        }
        const QByteArray bytes = source.readAll();
        const QByteArray pixels =
            imaging::storeDecodedPicture(imaging::loadImageFrame({bytes.constData(), std::size_t(bytes.size())}));
        QFile target(output.filePath(QFileInfo(path).fileName() + QStringLiteral(".pixels")));
        if (pixels.isEmpty() || !target.open(QIODevice::WriteOnly) || target.write(pixels) != pixels.size()) {
            std::fprintf(stderr, "picturebake: cannot decode %s or write its pixels\n", argv[i]);
            return 1;
        }
    }
    return 0;
}
