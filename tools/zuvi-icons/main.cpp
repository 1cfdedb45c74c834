// zuvi-icons FOLDER NAME SIZE...: writes the program's icon resource as
// FOLDER/hicolor/SIZExSIZE/apps/NAME.png for each size, the picture as drawn
// at its own size and nearest-neighbour copies of it at the others.
#include <QDir>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

#include "resources.h"
#include "resources/ids.h"
#include "tools/zuvi-icons/render.h"

static const IconResource *findIcon(const char *name) {
    for (int i = 0; i < moduleResources.iconCount; ++i) {
        if (strcasecmp(moduleResources.icons[i].name, name) == 0)
            return &moduleResources.icons[i];
    }
    return nullptr;
}

int main(int argc, char **argv) {
    if (argc < 4) {
        std::fputs("usage: zuvi-icons FOLDER NAME SIZE...\n", stderr);
        return 2;
    }
    const IconResource *icon = findIcon(ICON_NAME);
    if (icon == nullptr) {
        std::fprintf(stderr, "zuvi-icons: no icon resource %s\n", ICON_NAME);
        return 1;
    }
    for (int i = 3; i < argc; ++i) {
        int size = std::atoi(argv[i]);
        QString folder =
            QString("%1/hicolor/%2x%2/apps").arg(QString::fromLocal8Bit(argv[1])).arg(size);
        QString file = QString("%1/%2.png").arg(folder, QString::fromLocal8Bit(argv[2]));
        QImage image = renderIcon(*icon, size);
        if (image.isNull() || !QDir().mkpath(folder) || !image.save(file, "PNG")) {
            std::fprintf(stderr, "zuvi-icons: cannot write %s\n", file.toLocal8Bit().constData());
            return 1;
        }
    }
    return 0;
}
