// zuvi-bench-view WAV [RUNS] [WIDTH]: the waveform view's rebuild on a long
// sound, against cp and cat of the same temp file, in paired runs.
//
// The sound is loaded into a temp file in a scratch folder beside WAV, as
// Open leaves it. Each run then does, in an order that alternates from run
// to run: one rebuild of the column cache for a WIDTH x 600 window (in
// process), one `cp` of the temp file to a scratch copy, one `cat` of it to
// /dev/null, and (on sounds up to 200 MB) the walk of one readSample per
// frame that the block reader replaces. All start from a warm page cache.
// What still differs: cp and cat are whole processes (their start-up
// counts, about a millisecond), cp also writes the copy, and every figure
// includes the file layer's or the kernel's copy into a buffer.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "samples.h"
#include "slots.h"
#include "wavefile.h"
#include "waveview.h"

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Runs argv to its end; with quiet, its output goes to /dev/null.
double runProgram(const std::vector<const char *> &argv, bool quiet = false) {
    auto start = Clock::now();
    pid_t child = fork();
    if (child == 0) {
        if (quiet) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
        }
        execvp(argv[0], const_cast<char *const *>(argv.data()));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    double ms = since(start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "warning: %s failed\n", argv[0]);
    return ms;
}

RECT windowOf(int width) {
    return RECT{0, 0, width, 600};
}

double rebuild(int width) {
    const SoundSlot &s = slotStore.slots[currentSlot()];
    auto start = Clock::now();
    buildColumnCache(s.file, windowOf(width), TempDataOffset, 0, s.dataLength, s.channels, 0,
                     s.bitsPerSample);
    return since(start);
}

// The rebuild as one readSample per frame, for the same columns; its
// result is compared with the block reader's so the figures compare equals.
volatile int32_t sink;
double perSampleWalk(int width) {
    const SoundSlot &s = slotStore.slots[currentSlot()];
    auto start = Clock::now();
    uint32_t frameSize = s.bitsPerSample * s.channels / 8u;
    uint32_t perColumn = s.dataLength / frameSize / static_cast<uint32_t>(width);
    int32_t c = 300, h = 600, scale = s.bitsPerSample == 8 ? 256 : 65536;
    bool same = true;
    for (int x = 0; x < width; ++x) {
        int32_t largest = -32768, smallest = 32767;
        for (uint32_t i = 0; i < perColumn; ++i) {
            int32_t v = readSample(s.file, TempDataOffset, x * perColumn + i, s.channels, 0,
                                   s.bitsPerSample);
            largest = std::max(largest, v);
            smallest = std::min(smallest, v);
        }
        same = same && columnCache.maxY[x] == c + largest * h / scale &&
               columnCache.minY[x] == c + smallest * h / scale;
    }
    double ms = since(start);
    if (!same)
        std::fprintf(stderr, "warning: the per-sample walk found other extremes\n");
    return ms;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: zuvi-bench-view WAV [RUNS] [WIDTH]\n");
        return 2;
    }
    int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    int width = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1000;
    std::string wav = argv[1];
    std::string folder = wav + ".view-bench";
    std::string mkdir = "mkdir -p '" + folder + "'";
    if (std::system(mkdir.c_str()) != 0)
        return 1;
    resetSlotStore();
    std::snprintf(slotStore.slots[0].tempName, FileNameSize, "%s/zuvif.tmp", folder.c_str());
    std::snprintf(slotStore.slots[1].tempName, FileNameSize, "%s/zuvis.tmp", folder.c_str());
    if (openTempFiles() != 0 || writeTempHeaders() != 0 || allocateSharedBuffers() != 0) {
        std::fprintf(stderr, "cannot start the store in %s\n", folder.c_str());
        return 1;
    }
    std::snprintf(pickedName, FileNameSize, "%s", wav.c_str());
    if (loadPickedSound() != LoadDone || mmioFlush(slotStore.slots[currentSlot()].file, 0) != 0) {
        std::fprintf(stderr, "cannot load %s\n", wav.c_str());
        return 1;
    }
    std::string temp = slotStore.slots[currentSlot()].tempName;
    std::string copy = folder + "/copy.tmp";
    const SoundSlot &s = slotStore.slots[currentSlot()];
    bool walk = s.dataLength <= 200u * 1000 * 1000;
    // Warm: the page cache, the file layer's window, the cache's entries.
    runProgram({"cat", temp.c_str(), nullptr}, true);
    rebuild(width);

    std::vector<double> build, cp, cat, slow, byCp, byCat;
    for (int run = 0; run < runs; ++run) {
        double b, c, k, w = 0;
        sync();
        if (run % 2 == 0) {
            b = rebuild(width);
            c = runProgram({"cp", temp.c_str(), copy.c_str(), nullptr});
            k = runProgram({"cat", temp.c_str(), nullptr}, true);
        } else {
            k = runProgram({"cat", temp.c_str(), nullptr}, true);
            c = runProgram({"cp", temp.c_str(), copy.c_str(), nullptr});
            b = rebuild(width);
        }
        if (walk)
            w = perSampleWalk(width);
        build.push_back(b);
        cp.push_back(c);
        cat.push_back(k);
        slow.push_back(w);
        byCp.push_back(b / c);
        byCat.push_back(b / k);
    }
    std::remove(copy.c_str());
    char walkText[32] = "(not run)";
    if (walk)
        std::snprintf(walkText, sizeof walkText, "%.1f", median(slow));
    std::printf("| sound | width | rebuild ms | cp ms | cat ms | rebuild × cp | rebuild × cat |"
                " one readSample per frame ms |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    std::printf("| %u bytes, %u ch, %u bit | %d | %.1f | %.1f | %.1f | %.2f | %.2f | %s |\n",
                s.dataLength, s.channels, s.bitsPerSample, width, median(build), median(cp),
                median(cat), median(byCp), median(byCat), walkText);
    freeSharedBuffers();
    closeTempFiles();
    std::string rm = "rm -rf '" + folder + "'";
    return std::system(rm.c_str()) == 0 ? 0 : 1;
}
