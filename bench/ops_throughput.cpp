// zuvi-bench-ops [FRAMES [RUNS [FOLDER]]]: times each operation on a 16-bit
// stereo sound of FRAMES frames (default: ten minutes at 44.1 kHz) held in
// temp files in FOLDER (default: a new folder under /tmp). Prints the best of
// RUNS runs (default 5) in seconds, its user and system time, and nanoseconds
// per frame.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <sys/resource.h>

#include "ops/ops.h"
#include "store/samples.h"
#include "store/slots.h"

static double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

static void cpuSeconds(double *user, double *system) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    *user = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6;
    *system = usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

int main(int argc, char **argv) {
    uint32_t frames =
        argc > 1 ? static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 44100u * 600u;
    int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    std::string folder;
    if (argc > 3) {
        folder = argv[3];
    } else {
        char name[] = "/tmp/zuvi-bench-ops.XXXXXX";
        if (mkdtemp(name) == nullptr)
            return 1;
        folder = name;
    }
    resetSlotStore();
    std::snprintf(slotStore.slots[0].tempName, sizeof slotStore.slots[0].tempName, "%s/zuvif.tmp",
                  folder.c_str());
    std::snprintf(slotStore.slots[1].tempName, sizeof slotStore.slots[1].tempName, "%s/zuvis.tmp",
                  folder.c_str());
    if (openTempFiles() != 0) {
        std::fprintf(stderr, "cannot open temp files in %s\n", folder.c_str());
        return 1;
    }

    auto start = std::chrono::steady_clock::now();
    // Two tones a fifth apart with a little noise, like the comparison's
    // file: the signs change as often as in real sound.
    HMMIO file = slotStore.slots[0].file;
    uint32_t state = 1;
    for (uint32_t f = 0; f < frames; ++f) {
        for (uint16_t c = 0; c < 2; ++c) {
            state = state * 1664525u + 1013904223u;
            double t = static_cast<double>(f) / 44100.0;
            double tone = std::sin(2 * M_PI * (c ? 660.0 : 440.0) * t) * 22000.0;
            int noise = static_cast<int>(state >> 24) - 128;
            writeSample(file, TempDataOffset, f, 2, c, 16, static_cast<int16_t>(tone + noise));
        }
    }
    SoundSlot &slot = slotStore.slots[0];
    slot.channels = 2;
    slot.bitsPerSample = 16;
    slot.sampleRate = 44100;
    slot.dataLength = frames * 4;
    std::printf("fill %u frames: %.3f s\n", frames, secondsSince(start));

    std::printf("| operation | seconds | user | system | ns per frame |\n"
                "|---|---|---|---|---|\n");
    for (const Operation &op : operationTable) {
        double best = 1e30, bestUser = 0, bestSystem = 0;
        int result = 0;
        for (int r = 0; r < runs; ++r) {
            double user = 0, system = 0;
            cpuSeconds(&user, &system);
            start = std::chrono::steady_clock::now();
            result |= op.apply(0, nullptr);
            double s = secondsSince(start);
            double userAfter = 0, systemAfter = 0;
            cpuSeconds(&userAfter, &systemAfter);
            if (s < best) {
                best = s;
                bestUser = userAfter - user;
                bestSystem = systemAfter - system;
            }
            // Keep measuring on the same input.
            undoLastChange();
        }
        std::printf("| %s | %.3f | %.3f | %.3f | %.2f |%s\n", op.batchName, best, bestUser,
                    bestSystem, best * 1e9 / frames, result == 0 ? "" : " (failed)");
    }
    closeTempFiles();
    if (argc <= 3)
        std::filesystem::remove_all(folder);
    return 0;
}
