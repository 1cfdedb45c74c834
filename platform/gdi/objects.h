// The stock pens and brushes: the only drawing objects there are. A handle
// is the address of its entry in a fixed table, so handles are stable and
// distinct, and a handle is recognised by comparison, never dereferenced
// before it has been found in the table.
#pragma once

#include "gdi.h"

namespace zuvi::gdi {

enum class ObjectKind { pen, brush };

struct StockObject {
    ObjectKind kind;
    bool paints; // false for the null pen and brush
    COLORREF colour;
};

// The entry a handle names, or null when it names none.
const StockObject *findObject(HGDIOBJ object);
HGDIOBJ stockHandle(int object);

} // namespace zuvi::gdi
