#include "tools/zuvi-icons/render.h"

#include <QList>

QImage renderIcon(const IconResource &icon, int size) {
    if (size <= 0 || icon.width <= 0 || icon.height <= 0 || icon.pixels == nullptr ||
        icon.palette == nullptr)
        return {};
    QImage image(size, size, QImage::Format_Indexed8);
    QList<QRgb> colours;
    for (int i = 0; i < 16; ++i) {
        COLORREF c = icon.palette[i];
        colours.append(qRgb(GetRValue(c), GetGValue(c), GetBValue(c)));
    }
    image.setColorTable(colours);
    // Each target pixel takes the source pixel its centre falls in; with
    // integer arithmetic the picture's own size maps every pixel to itself.
    for (int y = 0; y < size; ++y) {
        int sy = (2 * y + 1) * icon.height / (2 * size);
        uchar *row = image.scanLine(y);
        for (int x = 0; x < size; ++x) {
            int sx = (2 * x + 1) * icon.width / (2 * size);
            row[x] = icon.pixels[sy * icon.width + sx] & 0x0f;
        }
    }
    return image;
}
