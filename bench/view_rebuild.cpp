// zuvi-bench-view WAV [RUNS] [WIDTH...]: the waveform view's rebuild on a
// long sound, from the slot's summary of extremes and by reading every frame,
// in paired runs.
//
// The sound is loaded into a temp file in a scratch folder beside WAV, as
// Open loads it, which makes its summary. Each run then rebuilds the column
// cache for a WIDTH x 600 window both ways, in an order that alternates from
// run to run: from the summary (what a resize or an Undo does), and with the
// summary dropped first, so that every frame is read (what every rebuild did
// before, and what one does still for a sound without a summary; that read
// makes the summary again). All from a warm page cache. Each rebuild is for a
// height not built just before, so that neither the present columns nor the
// ones kept from the build before answer it. What still differs: the full
// read also feeds the summary it makes, about a tenth of its time.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/stats.h"
#include "display/waveview.h"
#include "ops/soundcommands.h"
#include "store/slots.h"
#include "store/summary.h"
#include "store/wavefile.h"

namespace {

using Clock = std::chrono::steady_clock;

// The view keeps the columns of its last two builds: a request for either
// would be answered without a rebuild. Heights taken in turn from more than
// two make every request new; the height changes only the scale.
int nextHeight() {
    static int turn = 0;
    turn = (turn + 1) % 16;
    return 600 + turn;
}

double rebuild(int width) {
    const SoundSlot &s = slotStore.slots[currentSlot()];
    RECT rect{0, 0, width, nextHeight()};
    auto start = Clock::now();
    buildColumnCache(s.file, rect, TempDataOffset, 0, s.dataLength, s.channels, 0, s.bitsPerSample);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// What a writer pays for the summary of a sound as long as the current one,
// in the layout of it: summariseFrames over each block of 64 KiB written,
// the block in cache as a writer has it, into the other slot.
double summaryCost(const unsigned char *block, uint32_t blockBytes) {
    const SoundSlot &s = slotStore.slots[currentSlot()];
    const int other = otherSlot();
    const uint32_t frameSize = static_cast<uint32_t>(s.channels) * s.bitsPerSample / 8;
    const uint32_t blockFrames = blockBytes / frameSize;
    const uint32_t frames = s.dataLength / frameSize;
    auto start = Clock::now();
    beginSummary(other, s.channels, s.bitsPerSample, s.dataLength);
    for (uint32_t first = 0; first < frames; first += blockFrames)
        summariseFrames(other, first, std::min(blockFrames, frames - first), block);
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    discardSummary(other);
    return ms;
}


} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: zuvi-bench-view WAV [RUNS] [WIDTH...]\n");
        return 2;
    }
    int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    std::vector<int> widths;
    for (int i = 3; i < argc; ++i)
        widths.push_back(std::max(1, std::atoi(argv[i])));
    if (widths.empty())
        widths = {1000, 4000};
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
    startSummaries();
    std::snprintf(pickedName, FileNameSize, "%s", wav.c_str());
    if (loadPickedSound() != LoadDone || mmioFlush(slotStore.slots[currentSlot()].file, 0) != 0) {
        std::fprintf(stderr, "cannot load %s\n", wav.c_str());
        return 1;
    }
    const SoundSlot &s = slotStore.slots[currentSlot()];
    std::printf("| sound | width | from the summary, median ms | longest ms | its bytes read |"
                " every frame read, median ms | summary × every frame |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (int width : widths) {
        // Warm: the page cache, the file layer's pages, the scratch file.
        rebuild(width);
        std::vector<double> fromSummary, whole, ratio;
        uint64_t bytesRead = 0;
        for (int run = 0; run < runs; ++run) {
            double a = 0, b = 0;
            for (int turn = 0; turn < 2; ++turn) {
                if ((turn == 0) == (run % 2 == 0)) {
                    a = rebuild(width);
                    bytesRead = lastBuildBytesRead;
                } else {
                    discardSummary(currentSlot());
                    b = rebuild(width);
                }
            }
            fromSummary.push_back(a);
            whole.push_back(b);
            ratio.push_back(a / b);
        }
        std::printf("| %u bytes, %u ch, %u bit | %d | %.2f | %.2f | %llu | %.1f | %.4f |\n",
                    s.dataLength, s.channels, s.bitsPerSample, width, median(fromSummary),
                    *std::max_element(fromSummary.begin(), fromSummary.end()),
                    static_cast<unsigned long long>(bytesRead), median(whole), median(ratio));
    }
    std::vector<unsigned char> block(64 * 1024);
    if (mmioSeek(s.file, TempDataOffset, SEEK_SET) == -1 ||
        mmioRead(s.file, reinterpret_cast<char *>(block.data()), static_cast<LONG>(block.size())) !=
            static_cast<LONG>(block.size())) {
        std::fprintf(stderr, "cannot read %s back\n", wav.c_str());
        return 1;
    }
    // Each width of vectors the processor has, in turn within each run.
    std::vector<unsigned> vectorWidths;
    for (unsigned bytes = 16; bytes <= summaryVectorBytes; bytes *= 2)
        vectorWidths.push_back(bytes);
    const unsigned widest = summaryVectorBytes;
    std::vector<std::vector<double>> cost(vectorWidths.size());
    for (int run = 0; run < runs; ++run) {
        for (size_t turn = 0; turn < vectorWidths.size(); ++turn) {
            size_t w = run % 2 == 0 ? turn : vectorWidths.size() - 1 - turn;
            summaryVectorBytes = vectorWidths[w];
            cost[w].push_back(summaryCost(block.data(), static_cast<uint32_t>(block.size())));
        }
    }
    summaryVectorBytes = widest;
    std::printf("\nThe summary a writer makes of a sound this long, in blocks of 64 KiB in cache"
                " (%d runs, widths in turn):\n\n",
                runs);
    std::printf("| vectors | median ms | lowest–highest ms |\n|---|---|---|\n");
    for (size_t w = 0; w < vectorWidths.size(); ++w)
        std::printf("| %u bytes%s | %.1f | %.1f–%.1f |\n", vectorWidths[w],
                    vectorWidths[w] == widest ? " (the program's)" : "", median(cost[w]),
                    *std::min_element(cost[w].begin(), cost[w].end()),
                    *std::max_element(cost[w].begin(), cost[w].end()));
    stopSummaries();
    freeSharedBuffers();
    closeTempFiles();
    std::string rm = "rm -rf '" + folder + "'";
    return std::system(rm.c_str()) == 0 ? 0 : 1;
}
