// zuvi-bench-gdi [benchmark flags]: time per paint of the shapes the
// program draws, on a surface the size of a large client area.
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/gdi/surface.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 400;

struct Target {
    zuvi::gdi::Surface surface;
    HDC dc;
    Target() {
        surface.resize(kWidth, kHeight, 0xFFFFFFFF);
        dc = zuvi::gdi::createDC(surface, RECT{0, 0, kWidth, kHeight});
    }
    ~Target() { zuvi::gdi::deleteDC(dc); }
};

// A loud sound's columns: each spans most of the height, so every column
// is a long vertical line and a join to the next column.
void viewPolyline(benchmark::State &state) {
    Target target;
    std::vector<int> top(kWidth), bottom(kWidth);
    uint32_t seed = 1;
    for (int x = 0; x < kWidth; ++x) {
        seed = seed * 1664525u + 1013904223u;
        top[x] = static_cast<int>(seed >> 26);
        bottom[x] = kHeight - 1 - static_cast<int>((seed >> 20) & 63);
    }
    for (auto _ : state) {
        MoveToEx(target.dc, 0, top[0], nullptr);
        for (int x = 0; x < kWidth; ++x) {
            LineTo(target.dc, x, top[x]);
            LineTo(target.dc, x, bottom[x]);
        }
        benchmark::DoNotOptimize(target.surface.data());
    }
}
BENCHMARK(viewPolyline);

void eraseBackground(benchmark::State &state) {
    Target target;
    const RECT all{0, 0, kWidth, kHeight};
    HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    for (auto _ : state) {
        FillRect(target.dc, &all, white);
        benchmark::DoNotOptimize(target.surface.data());
    }
}
BENCHMARK(eraseBackground);

// A shallow line from a million pixels away: the cost is the clipping
// search plus the pixels that show.
void farLine(benchmark::State &state) {
    Target target;
    for (auto _ : state) {
        MoveToEx(target.dc, -1000000, 3, nullptr);
        LineTo(target.dc, 1000000, 250);
        benchmark::DoNotOptimize(target.surface.data());
    }
}
BENCHMARK(farLine);

} // namespace

BENCHMARK_MAIN();
