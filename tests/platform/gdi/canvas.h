// A surface with a context on it, and the pixels read back as a set.
#pragma once

#include <algorithm>
#include <set>
#include <utility>

#include "platform/gdi/surface.h"

namespace zuvi::gdi::test {

constexpr uint32_t background = 0xFF123456;

using Pixels = std::set<std::pair<int, int>>; // (x, y)

struct Canvas {
    Surface surface;
    HDC dc;

    Canvas(int width, int height, RECT clip) {
        surface.resize(width, height, background);
        dc = createDC(surface, clip);
    }
    Canvas(int width, int height) : Canvas(width, height, RECT{0, 0, width, height}) {}
    ~Canvas() { deleteDC(dc); }
    Canvas(const Canvas &) = delete;
    Canvas &operator=(const Canvas &) = delete;

    // Every pixel that is no longer the background.
    Pixels painted() const {
        Pixels result;
        for (int y = 0; y < surface.height(); ++y) {
            for (int x = 0; x < surface.width(); ++x) {
                if (surface.pixel(x, y) != background) {
                    result.emplace(x, y);
                }
            }
        }
        return result;
    }

    void clear() {
        std::fill(surface.data(), surface.data() + surface.width() * surface.height(), background);
    }
};

} // namespace zuvi::gdi::test
