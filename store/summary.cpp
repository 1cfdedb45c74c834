// The slots' summaries of extremes: taking frames in as they are written,
// the fine level's pages in the scratch file, and the look-ups the view
// makes.
#include "store/summary.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "store/samples.h"
#include "store/slots.h"

namespace {

// A fine run is the fewest frames, a power of two, that hold this much sound:
// what the view reads at an edge, and large enough that looking for the
// extremes of a run costs little more than its bytes.
constexpr uint32_t FineBytes = 1024;
// The scratch file is read and written in pages of fine runs; a few pages
// stay in memory while a summary is made, enough for the streams an
// operation writes at once (Reverse two, from both ends).
constexpr uint32_t PageRuns = 1024;
constexpr uint32_t PageBytes = PageRuns * sizeof(RunExtremes);
constexpr int ResidentPages = 4;
// The most fine runs a slot can need: a .WAV file states at most 4 GiB.
constexpr uint64_t MostFineRuns = (uint64_t{1} << 32) / FineBytes;
constexpr uint32_t SlotPages = static_cast<uint32_t>(MostFineRuns / PageRuns);
// Each slot's fine runs have their own stretch of the scratch file.
constexpr int64_t SlotStretch = static_cast<int64_t>(MostFineRuns * sizeof(RunExtremes));
constexpr char ScratchName[] = "zuvix.tmp";

enum SummaryState { SummaryNone, SummaryBuilding, SummaryKept };

struct SlotSummary {
    SummaryState state;
    uint16_t channels;
    uint16_t bitsPerSample;
    uint32_t frameSize;
    unsigned runShift; // a fine run is 1 << runShift frames
    uint32_t frames;   // once kept: the frames it describes
    uint64_t taken;    // frames taken so far
    uint64_t reach;    // one past the furthest frame taken
    bool fineKept;     // every fine run taken is in the scratch file or a resident page
    uint64_t identity; // once kept: its number among all summaries kept
    std::vector<RunExtremes> coarse;
    std::bitset<SlotPages> pageWritten; // pages of the scratch file this summary wrote
    uint64_t nextByte;                  // where summariseBytes's next piece begins
    unsigned char begun[2];             // channel 0 of a frame an earlier piece began
};

struct ResidentPage {
    int slot = -1; // -1: free
    uint32_t page = 0;
    bool dirty = false;
    uint64_t lastUse = 0;
    RunExtremes runs[PageRuns];
};

// Fine runs of one slot as summaryExtremes last read them. The runs at both
// sides of a column edge lie within two coarse runs, so a read of those
// serves an edge and the next column's. When the next edge comes soon after
// (a wide window), a read reaches on over the edges to come: a read of 16 KiB
// costs little more than one of 1 KiB, a system call each.
constexpr uint32_t WindowRuns = 4096;
struct FineWindow {
    int slot = -1;
    uint64_t first = 0;
    uint32_t count = 0;
    uint64_t lastAsked = 0; // where the request before began
    RunExtremes runs[WindowRuns];
};

SlotSummary summaries[2];
uint64_t summariesKept; // the last identity given
ResidentPage resident[ResidentPages];
uint64_t useClock;
FineWindow window;
bool keeping;
int scratch = -1;
char scratchPath[sizeof SoundSlot::tempName + sizeof ScratchName];

uint64_t fineRunsOf(const SlotSummary &s, uint64_t frames) {
    return (frames + (uint64_t{1} << s.runShift) - 1) >> s.runShift;
}

uint64_t coarseRunsOf(const SlotSummary &s, uint64_t frames) {
    return (fineRunsOf(s, frames) + CoarseRuns - 1) / CoarseRuns;
}

int64_t pagePosition(int slot, uint32_t page) {
    return slot * SlotStretch + static_cast<int64_t>(page) * PageBytes;
}

// All of length bytes at position through transfer (pread or pwrite), which
// may move fewer at a time; false when it fails or moves nothing.
template <class Byte, class Transfer>
bool wholeTransfer(Byte *at, size_t length, int64_t position, Transfer transfer) {
    while (length > 0) {
        ssize_t moved = transfer(scratch, at, length, position);
        if (moved < 0 && errno == EINTR)
            continue;
        if (moved <= 0)
            return false;
        at += moved;
        length -= static_cast<size_t>(moved);
        position += moved;
    }
    return true;
}

bool readScratch(void *into, size_t length, int64_t position) {
    return wholeTransfer(static_cast<char *>(into), length, position, pread);
}

bool writeScratch(const void *from, size_t length, int64_t position) {
    return wholeTransfer(static_cast<const char *>(from), length, position, pwrite);
}

void dropPages(int slot) {
    for (ResidentPage &page : resident) {
        if (page.slot == slot) {
            page.slot = -1;
            page.dirty = false;
        }
    }
    if (window.slot == slot)
        window.slot = -1;
}

// A page of the scratch file that cannot be written or read back leaves the
// slot's fine level incomplete; the coarse level, in memory, still holds.
void loseFineLevel(int slot) {
    summaries[slot].fineKept = false;
    dropPages(slot);
}

void writePage(ResidentPage &page) {
    page.dirty = false;
    if (writeScratch(page.runs, PageBytes, pagePosition(page.slot, page.page)))
        summaries[page.slot].pageWritten.set(page.page);
    else
        loseFineLevel(page.slot);
}

// The resident page of the slot's fine runs, brought in when it is not: read
// back when this summary wrote it before, else fresh. Null when the fine
// level is lost.
ResidentPage *pageOf(int slot, uint32_t page) {
    ResidentPage *use = &resident[0];
    for (ResidentPage &p : resident) {
        if (p.slot == slot && p.page == page) {
            p.lastUse = ++useClock;
            return &p;
        }
        if (p.slot == -1 || (use->slot != -1 && p.lastUse < use->lastUse))
            use = &p;
    }
    if (use->dirty)
        writePage(*use);
    SlotSummary &s = summaries[slot];
    use->slot = slot;
    use->page = page;
    use->lastUse = ++useClock;
    if (!s.pageWritten.test(page)) {
        std::fill(std::begin(use->runs), std::end(use->runs), NoExtremes);
    } else if (!readScratch(use->runs, PageBytes, pagePosition(slot, page))) {
        loseFineLevel(slot);
        return nullptr;
    }
    return use;
}

// Merges one fine run's extremes (of all its frames or some) into both
// levels. *page is the resident page last used, kept between runs.
// Inlined into each scan's loop: a call for every run would cost as much as
// the run's comparisons.
inline __attribute__((always_inline)) void takeRun(SlotSummary &s, int slot, uint64_t run,
                                                   RunExtremes extremes, ResidentPage **page) {
    mergeExtremes(&s.coarse[run / CoarseRuns], extremes);
    if (!s.fineKept)
        return;
    auto pageNumber = static_cast<uint32_t>(run / PageRuns);
    if (*page == nullptr || (*page)->slot != slot || (*page)->page != pageNumber)
        *page = pageOf(slot, pageNumber);
    if (*page == nullptr)
        return;
    mergeExtremes(&(*page)->runs[run % PageRuns], extremes);
    (*page)->dirty = true;
}

template <class Sample> constexpr Sample LowestStored = sizeof(Sample) == 1 ? 0 : -32768;
template <class Sample> constexpr Sample HighestStored = sizeof(Sample) == 1 ? 255 : 32767;

template <class Sample> RunExtremes asValues(Sample largest, Sample smallest) {
    if constexpr (sizeof(Sample) == 1)
        return {static_cast<int16_t>(largest - 128), static_cast<int16_t>(smallest - 128)};
    else
        return {largest, smallest};
}

// Channel 0's extremes over count frames of a layout the compiler knows:
// Sample is one stored sample (an 8-bit one as its unsigned byte, whose order
// is the values' order), Step the samples of a frame, Bytes the width of the
// vectors. The frames are taken a vector at a time with every lane kept
// apart, in four vectors at once so that the comparisons do not wait on one
// another; then the vector's lanes that hold channel 0 are looked at.
// Inlined into a routine built for vectors of that width (takeVectors).
template <class Sample, unsigned Step, unsigned Bytes>
inline __attribute__((always_inline)) RunExtremes scanLayout(const unsigned char *frames,
                                                             uint32_t count) {
    typedef Sample Vector __attribute__((vector_size(Bytes)));
    constexpr unsigned Lanes = Bytes / sizeof(Sample);
    constexpr uint32_t PerVector = Lanes / Step;
    constexpr unsigned Ways = 4;
    static_assert(Lanes % Step == 0);
    // A scalar added to a vector goes to every lane.
    const Vector lowest = Vector{} + LowestStored<Sample>;
    const Vector highest = Vector{} + HighestStored<Sample>;
    Vector high[Ways] = {lowest, lowest, lowest, lowest};
    Vector low[Ways] = {highest, highest, highest, highest};
    static_assert(Ways == 4);
    uint32_t k = 0;
    for (; k + Ways * PerVector <= count; k += Ways * PerVector) {
        for (unsigned w = 0; w < Ways; ++w) {
            Vector v;
            std::memcpy(&v, frames + (k + w * PerVector) * Step * sizeof(Sample), sizeof v);
            high[w] = v > high[w] ? v : high[w];
            low[w] = v < low[w] ? v : low[w];
        }
    }
    for (unsigned w = 1; w < Ways; ++w) {
        high[0] = high[w] > high[0] ? high[w] : high[0];
        low[0] = low[w] < low[0] ? low[w] : low[0];
    }
    // Each 16 bytes of a vector are whole frames: folded onto one another,
    // a lane keeps its place in its frame.
    typedef Sample Narrow __attribute__((vector_size(16)));
    Narrow highest16;
    Narrow lowest16;
    std::memcpy(&highest16, &high[0], sizeof highest16);
    std::memcpy(&lowest16, &low[0], sizeof lowest16);
    for (unsigned part = 16; part < Bytes; part += 16) {
        Narrow piece;
        std::memcpy(&piece, reinterpret_cast<const unsigned char *>(&high[0]) + part, sizeof piece);
        highest16 = piece > highest16 ? piece : highest16;
        std::memcpy(&piece, reinterpret_cast<const unsigned char *>(&low[0]) + part, sizeof piece);
        lowest16 = piece < lowest16 ? piece : lowest16;
    }
    Sample largest = LowestStored<Sample>;
    Sample smallest = HighestStored<Sample>;
    for (unsigned i = 0; i < 16 / sizeof(Sample); i += Step) {
        largest = std::max<Sample>(largest, highest16[i]);
        smallest = std::min<Sample>(smallest, lowest16[i]);
    }
    for (; k < count; ++k) {
        Sample s;
        std::memcpy(&s, frames + k * Step * sizeof(Sample), sizeof s);
        largest = std::max(largest, s);
        smallest = std::min(smallest, s);
    }
    return asValues(largest, smallest);
}

// Any other frame size: one sample a frame.
template <uint16_t Bits>
RunExtremes scanStrided(const unsigned char *frames, uint32_t count, uint32_t frameSize) {
    RunExtremes extremes = NoExtremes;
    for (uint32_t k = 0; k < count; ++k) {
        int16_t v = fromStored<Bits>(frames + static_cast<size_t>(k) * frameSize);
        extremes.largest = std::max(extremes.largest, v);
        extremes.smallest = std::min(extremes.smallest, v);
    }
    return extremes;
}

// Frames [first, first + count) run by run: scan picks the layout's scan.
template <class Scan>
inline __attribute__((always_inline)) void takeFrames(SlotSummary &s, int slot, uint64_t first,
                                                      uint64_t count, const unsigned char *frames,
                                                      Scan scan) {
    ResidentPage *page = nullptr;
    for (uint64_t f = first, end = first + count; f < end;) {
        uint64_t run = f >> s.runShift;
        uint64_t stop = std::min((run + 1) << s.runShift, end);
        RunExtremes extremes =
            scan(frames + (f - first) * s.frameSize, static_cast<uint32_t>(stop - f));
        takeRun(s, slot, run, extremes, &page);
        f = stop;
    }
}

// takeFrames with the scan in vectors of Bytes, in a routine built for
// processors that have them: the 16 bytes every x86-64 processor has, and the
// 32 and 64 of newer ones, which take a run in a half and a quarter of the
// steps.
template <class Sample, unsigned Step, unsigned Bytes>
inline __attribute__((always_inline)) void
takeVectors(SlotSummary &s, int slot, uint64_t first, uint64_t count, const unsigned char *frames) {
    takeFrames(s, slot, first, count, frames, scanLayout<Sample, Step, Bytes>);
}

template <class Sample, unsigned Step>
void takeNarrow(SlotSummary &s, int slot, uint64_t first, uint64_t count,
                const unsigned char *frames) {
    takeVectors<Sample, Step, 16>(s, slot, first, count, frames);
}

#if defined(__x86_64__)
template <class Sample, unsigned Step>
__attribute__((target("avx2"))) void takeWide(SlotSummary &s, int slot, uint64_t first,
                                              uint64_t count, const unsigned char *frames) {
    takeVectors<Sample, Step, 32>(s, slot, first, count, frames);
}

template <class Sample, unsigned Step>
__attribute__((target("avx512bw"))) void takeWidest(SlotSummary &s, int slot, uint64_t first,
                                                    uint64_t count, const unsigned char *frames) {
    takeVectors<Sample, Step, 64>(s, slot, first, count, frames);
}
#endif

template <class Sample, unsigned Step>
void takeLayout(SlotSummary &s, int slot, uint64_t first, uint64_t count,
                const unsigned char *frames) {
#if defined(__x86_64__)
    if (summaryVectorBytes >= 64)
        return takeWidest<Sample, Step>(s, slot, first, count, frames);
    if (summaryVectorBytes >= 32)
        return takeWide<Sample, Step>(s, slot, first, count, frames);
#endif
    takeNarrow<Sample, Step>(s, slot, first, count, frames);
}

template <uint16_t Bits>
void takeStrided(SlotSummary &s, int slot, uint64_t first, uint64_t count,
                 const unsigned char *frames) {
    uint32_t frameSize = s.frameSize;
    takeFrames(s, slot, first, count, frames, [frameSize](const unsigned char *at, uint32_t n) {
        return scanStrided<Bits>(at, n, frameSize);
    });
}

// Frames of one, two or four samples of a depth get a scan of their own.
template <class Sample, uint16_t Bits>
void takeDepth(SlotSummary &s, int slot, uint64_t first, uint64_t count,
               const unsigned char *frames) {
    switch (s.frameSize) {
    case sizeof(Sample):
        return takeLayout<Sample, 1>(s, slot, first, count, frames);
    case 2 * sizeof(Sample):
        return takeLayout<Sample, 2>(s, slot, first, count, frames);
    case 4 * sizeof(Sample):
        return takeLayout<Sample, 4>(s, slot, first, count, frames);
    default:
        return takeStrided<Bits>(s, slot, first, count, frames);
    }
}

void takeAnyLayout(SlotSummary &s, int slot, uint64_t first, uint64_t count,
                   const unsigned char *frames) {
    if (s.bitsPerSample == 8)
        takeDepth<uint8_t, 8>(s, slot, first, count, frames);
    else
        takeDepth<int16_t, 16>(s, slot, first, count, frames);
}

// Merges the fine runs [first, end) of a slot, which lie within two coarse
// runs, through the window. false when the scratch file cannot give them.
bool mergeFineRuns(int slot, uint64_t first, uint64_t end, RunExtremes *extremes) {
    if (first >= end)
        return true;
    const SlotSummary &s = summaries[slot];
    uint64_t gap =
        window.slot == slot && first > window.lastAsked ? first - window.lastAsked : WindowRuns;
    window.lastAsked = first;
    if (window.slot != slot || first < window.first || end > window.first + window.count) {
        uint64_t base = first - first % CoarseRuns;
        uint64_t reach = gap < WindowRuns / 2 ? WindowRuns : 2 * CoarseRuns;
        uint64_t count = std::min<uint64_t>(reach, fineRunsOf(s, s.frames) - base);
        window.slot = -1;
        if (end > base + count ||
            !readScratch(window.runs, count * sizeof(RunExtremes),
                         slot * SlotStretch + static_cast<int64_t>(base * sizeof(RunExtremes))))
            return false;
        window.slot = slot;
        window.first = base;
        window.count = static_cast<uint32_t>(count);
    }
    for (uint64_t run = first; run < end; ++run)
        mergeExtremes(extremes, window.runs[run - window.first]);
    return true;
}

void mergeCoarseRuns(const SlotSummary &s, uint64_t first, uint64_t end, RunExtremes *extremes) {
    for (uint64_t run = first; run < end; ++run)
        mergeExtremes(extremes, s.coarse[run]);
}

// The widest vectors the scan may use here, in bytes: the processor must
// have them and the system keep their registers, which the check covers.
unsigned widestVectors() {
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512bw"))
        return 64;
    if (__builtin_cpu_supports("avx2"))
        return 32;
#endif
    return 16;
}

} // namespace

unsigned summaryVectorBytes = 16;

void startSummaries() {
    stopSummaries();
    keeping = true;
    summaryVectorBytes = widestVectors();
    const char *tempName = slotStore.slots[0].tempName;
    const char *slash = std::strrchr(tempName, '/');
    int folder = slash == nullptr ? 0 : static_cast<int>(slash - tempName) + 1;
    int length =
        std::snprintf(scratchPath, sizeof scratchPath, "%.*s%s", folder, tempName, ScratchName);
    if (length < 0 || static_cast<size_t>(length) >= sizeof scratchPath)
        return;
    // The program's own file: never reached through a link someone planted,
    // and only a regular file will do.
    scratch = open(scratchPath, O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    struct stat status;
    if (scratch != -1 && (fstat(scratch, &status) != 0 || !S_ISREG(status.st_mode))) {
        close(scratch);
        scratch = -1;
    }
}

void stopSummaries() {
    discardSummary(0);
    discardSummary(1);
    if (scratch != -1) {
        close(scratch);
        unlink(scratchPath);
        scratch = -1;
    }
    keeping = false;
}

void beginSummary(int slot, uint16_t channels, uint16_t bitsPerSample, uint64_t expectedBytes) {
    if (slot < 0)
        return;
    discardSummary(slot);
    uint32_t frameSize = static_cast<uint32_t>(bitsPerSample) * channels / 8;
    // The view reads nothing for the layouts it shows as a flat line or not
    // at all.
    if (!keeping || frameSize == 0 || (bitsPerSample != 8 && bitsPerSample != 16))
        return;
    SlotSummary &s = summaries[slot];
    s.state = SummaryBuilding;
    s.channels = channels;
    s.bitsPerSample = bitsPerSample;
    s.frameSize = frameSize;
    s.runShift = 0;
    while ((uint64_t{frameSize} << s.runShift) < FineBytes)
        ++s.runShift;
    s.frames = 0;
    s.taken = 0;
    s.reach = 0;
    s.fineKept = scratch != -1;
    s.pageWritten.reset();
    s.nextByte = 0;
    s.coarse.assign(coarseRunsOf(s, std::min<uint64_t>(expectedBytes, UINT32_MAX) / frameSize),
                    NoExtremes);
}

void summariseFrames(int slot, uint32_t first, uint32_t count, const unsigned char *frames) {
    if (slot < 0 || count == 0)
        return;
    SlotSummary &s = summaries[slot];
    if (s.state != SummaryBuilding)
        return;
    uint64_t end = uint64_t{first} + count;
    if (fineRunsOf(s, end) > MostFineRuns) {
        discardSummary(slot);
        return;
    }
    // A recording's length is not known ahead: the coarse level grows with it.
    uint64_t coarseNeeded = coarseRunsOf(s, end);
    if (s.coarse.size() < coarseNeeded)
        s.coarse.resize(coarseNeeded, NoExtremes);
    takeAnyLayout(s, slot, first, count, frames);
    s.taken += count;
    s.reach = std::max(s.reach, end);
}

void summariseBytes(int slot, uint64_t offset, const unsigned char *bytes, uint32_t length) {
    if (slot < 0 || length == 0)
        return;
    SlotSummary &s = summaries[slot];
    if (s.state != SummaryBuilding)
        return;
    if (offset != s.nextByte) {
        discardSummary(slot);
        return;
    }
    const uint32_t frameSize = s.frameSize;
    const uint32_t sampleBytes = s.bitsPerSample / 8;
    const uint64_t end = offset + length;
    s.nextByte = end;
    uint64_t frame = offset / frameSize;
    uint64_t at = offset; // the first byte of bytes not yet looked at
    auto keepBegun = [&](uint64_t frameStart) {
        for (uint64_t b = std::max(at, frameStart); b < end && b < frameStart + sampleBytes; ++b)
            s.begun[b - frameStart] = bytes[b - offset];
    };
    // A frame an earlier piece began: its channel 0 may still be coming, and
    // it counts once its last byte is here.
    if (at % frameSize != 0) {
        keepBegun(frame * frameSize);
        uint64_t frameEnd = (frame + 1) * frameSize;
        if (frameEnd > end)
            return;
        summariseFrames(slot, static_cast<uint32_t>(frame), 1, s.begun);
        at = frameEnd;
        frame += 1;
    }
    auto whole = static_cast<uint32_t>((end - at) / frameSize);
    summariseFrames(slot, static_cast<uint32_t>(frame), whole, bytes + (at - offset));
    at += static_cast<uint64_t>(whole) * frameSize;
    frame += whole;
    // A frame that ends in a later piece.
    if (at < end)
        keepBegun(frame * frameSize);
}

void endSummary(int slot) {
    if (slot < 0)
        return;
    SlotSummary &s = summaries[slot];
    if (s.state != SummaryBuilding)
        return;
    const SoundSlot &sound = slotStore.slots[slot];
    uint32_t frames = sound.dataLength / s.frameSize;
    for (ResidentPage &page : resident) {
        if (page.slot == slot && page.dirty)
            writePage(page);
    }
    if (sound.channels != s.channels || sound.bitsPerSample != s.bitsPerSample ||
        s.taken != frames || s.reach > frames) {
        discardSummary(slot);
        return;
    }
    s.coarse.resize(coarseRunsOf(s, frames), NoExtremes);
    s.frames = frames;
    s.identity = ++summariesKept;
    s.state = SummaryKept;
}

void discardSummary(int slot) {
    if (slot < 0)
        return;
    SlotSummary &s = summaries[slot];
    s.state = SummaryNone;
    std::vector<RunExtremes>().swap(s.coarse);
    dropPages(slot);
}

uint32_t summaryRunFrames(int slot) {
    const SlotSummary &s = summaries[slot];
    const SoundSlot &sound = slotStore.slots[slot];
    if (s.state != SummaryKept || sound.channels != s.channels ||
        sound.bitsPerSample != s.bitsPerSample || sound.dataLength / s.frameSize != s.frames)
        return 0;
    return s.fineKept ? uint32_t{1} << s.runShift : CoarseRuns << s.runShift;
}

uint64_t summaryIdentity(int slot) {
    return summaryRunFrames(slot) != 0 ? summaries[slot].identity : 0;
}

int summaryExtremes(int slot, uint32_t firstRun, uint32_t endRun, RunExtremes *extremes) {
    const SlotSummary &s = summaries[slot];
    if (!s.fineKept) {
        mergeCoarseRuns(s, firstRun, endRun, extremes);
        return 0;
    }
    uint64_t coarseFirst = (uint64_t{firstRun} + CoarseRuns - 1) / CoarseRuns;
    uint64_t coarseEnd = endRun / CoarseRuns;
    if (coarseFirst >= coarseEnd)
        return mergeFineRuns(slot, firstRun, endRun, extremes) ? 0 : -1;
    mergeCoarseRuns(s, coarseFirst, coarseEnd, extremes);
    bool read = mergeFineRuns(slot, firstRun, coarseFirst * CoarseRuns, extremes) &&
                mergeFineRuns(slot, coarseEnd * CoarseRuns, endRun, extremes);
    return read ? 0 : -1;
}
