// Writes the program's icon for the desktop at build time: one of the program's own pictures
// in the sizes of an icon theme (<folder>/<n>x<n>/apps/<name>.png), so that the menu entry
// and the windows show the same picture.
// Usage: make_icons <picture key> <icon name> <folder> <size>...

#include "widgets/pictures.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 5 || !hasPicture(arguments.at(1))) {
        std::fputs("usage: make_icons <picture key> <icon name> <folder> <size>...\n", stderr);
        return 2;
    }
    const QString &key = arguments.at(1);
    const QString &name = arguments.at(2);
    const QString &folder = arguments.at(3);
    for (const QString &sizeText : arguments.mid(4)) {
        bool isNumber = false;
        const int size = sizeText.toInt(&isNumber);
        if (!isNumber || size < 1) {
            std::fprintf(stderr, "make_icons: %s is not a size in pixels\n", qPrintable(sizeText));
            return 2;
        }
        const QString sizeFolder = QStringLiteral("%1/%2x%2/apps").arg(folder).arg(size);
        const QString file = sizeFolder + u'/' + name + QStringLiteral(".png");
        if (!QDir().mkpath(sizeFolder) || !picturePixmap(key, size).save(file, "PNG")) {
            std::fprintf(stderr, "make_icons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
