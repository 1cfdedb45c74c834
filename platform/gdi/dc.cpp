/*
 * Keeps drawing contexts in a map from number to state and builds object selection and the current
 * position on it. createDC adds an entry and returns its key as the HDC, later calls resolve that
 * key through findContext, and deleteDC ends its life.
 */
#include "platform/gdi/dc.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "platform/gdi/objects.h"

namespace zuvi::gdi {

namespace {

struct ContextTable {
    std::unordered_map<uintptr_t, Context> contexts;
    // Keys are never reused, so a stale handle cannot name a newer context.
    uintptr_t nextKey = 0x20010;
};

ContextTable &table() {
    static ContextTable instance;
    return instance;
}

} // namespace

// The context holds the surface by address, so the surface must outlive it.
HDC createDC(Surface &surface, const RECT &clip) {
    ContextTable &contexts = table();
    const uintptr_t key = contexts.nextKey++;
    contexts.contexts.emplace(key, Context{&surface, clip, stockHandle(BLACK_PEN),
                                           stockHandle(WHITE_BRUSH), POINT{0, 0}});
    // NOLINTNEXTLINE(performance-no-int-to-ptr): handles are numbers, never dereferenced
    return reinterpret_cast<HDC>(key);
}

// An unknown or already deleted handle erases nothing.
void deleteDC(HDC dc) {
    table().contexts.erase(reinterpret_cast<uintptr_t>(dc));
}

// The pointer survives later createDC calls, since unordered_map never moves its elements, but not
// deleteDC of the same handle.
Context *findContext(HDC dc) {
    auto &contexts = table().contexts;
    auto found = contexts.find(reinterpret_cast<uintptr_t>(dc));
    return found == contexts.end() ? nullptr : &found->second;
}

// A clip wholly outside comes back inverted: 250 to 300 on a surface 200 wide gives left 250,
// right 200, to be taken as empty.
RECT visibleRect(const Context &context) {
    RECT visible;
    visible.left = std::max<LONG>(context.clip.left, 0);
    visible.top = std::max<LONG>(context.clip.top, 0);
    visible.right = std::min<LONG>(context.clip.right, context.surface->width());
    visible.bottom = std::min<LONG>(context.clip.bottom, context.surface->height());
    return visible;
}

} // namespace zuvi::gdi

using zuvi::gdi::Context;
using zuvi::gdi::findContext;
using zuvi::gdi::findObject;
using zuvi::gdi::ObjectKind;
using zuvi::gdi::StockObject;

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    Context *context = findContext(dc);
    const StockObject *entry = findObject(object);
    if (context == nullptr || entry == nullptr) {
        return nullptr;
    }
    // Every kind other than pen lands in the brush slot.
    HGDIOBJ &slot = entry->kind == ObjectKind::pen ? context->pen : context->brush;
    HGDIOBJ previous = slot;
    slot = object;
    return previous;
}

BOOL MoveToEx(HDC dc, int x, int y, LPPOINT previous) {
    Context *context = findContext(dc);
    if (context == nullptr) {
        return FALSE;
    }
    if (previous != nullptr) {
        *previous = context->position;
    }
    context->position = POINT{x, y};
    return TRUE;
}
