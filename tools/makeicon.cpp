// Draws the application icon and writes it as orvellin.ico and orvellin.png
// into the folder given (resources/ of the source tree).
#include "tools/icon.h"

#include <QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: makeicon <folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QImage image = DrawClockIcon();
    QFile ico(folder + QStringLiteral("/orvellin.ico"));
    if (!ico.open(QIODevice::WriteOnly) || ico.write(IconFile(image)) < 0) {
        std::fprintf(stderr, "makeicon: cannot write %s\n", qPrintable(ico.fileName()));
        return 1;
    }
    if (!image.save(folder + QStringLiteral("/orvellin.png"))) {
        std::fprintf(stderr, "makeicon: cannot write the PNG\n");
        return 1;
    }
    return 0;
}
