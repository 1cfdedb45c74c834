// The program's icon resource as the pictures a desktop shows: the picture
// as drawn, and larger or smaller copies of it.
#pragma once

#include <QImage>

#include "resources.h"

// The icon at size x size pixels. The copies are nearest-neighbour, so every
// pixel of a copy is one of the picture's own and the edges stay hard; the
// image keeps the icon's palette as its colour table. A null image when the
// resource has no pixels or size is not positive.
QImage renderIcon(const IconResource &icon, int size);
