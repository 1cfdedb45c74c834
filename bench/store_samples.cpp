// zuvi-bench-store: nanoseconds per readSample and writeSample call on a
// 16-bit stereo temp file of ten minutes at 44.1 kHz (106 MB), walking the
// samples forwards and backwards, as the operations and the view do.
// The temp files go to $TMPDIR (or /tmp).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

#include "store/samples.h"
#include "store/slots.h"

namespace {

// 26,460,000 frames of two 2-byte samples make 105,840,000 bytes of sound, so byte offsets still
// fit in 32 bits.
constexpr uint32_t Frames = 44100u * 600u;
constexpr uint16_t Channels = 2;
constexpr uint16_t Bits = 16;

// Stays empty until soundFile has made the scratch directory; main takes a non-empty value to mean
// there is something to remove.
std::string folder;

// Builds the file on the first call and hands the same handle to each later one, so the benchmarks
// share its contents. They call it ahead of their timed loops, which keeps the fill out of the
// figures.
HMMIO soundFile() {
    static HMMIO file = [] {
        const char *base = std::getenv("TMPDIR");
        std::string name = std::string(base && *base ? base : "/tmp") + "/zuvi-bench-store.XXXXXX";
        // mkdtemp replaces the X's in place, so from here on name holds the real path.
        if (mkdtemp(name.data()) == nullptr)
            std::abort();
        folder = name;
        resetSlotStore();
        std::snprintf(slotStore.slots[0].tempName, sizeof slotStore.slots[0].tempName,
                      "%s/zuvif.tmp", folder.c_str());
        std::snprintf(slotStore.slots[1].tempName, sizeof slotStore.slots[1].tempName,
                      "%s/zuvis.tmp", folder.c_str());
        if (openTempFiles() != 0 || writeTempHeaders() != 0)
            std::abort();
        HMMIO f = slotStore.slots[0].file;
        // The cast wraps the ramp into 16 bits: frame 4681 gives 32767 on channel 0 and -32768 on
        // channel 1.
        for (uint32_t frame = 0; frame < Frames; ++frame) {
            for (uint16_t c = 0; c < Channels; ++c)
                writeSample(f, TempDataOffset, frame, Channels, c, Bits,
                            static_cast<int16_t>(frame * 7 + c));
        }
        mmioFlush(f, 0);
        return f;
    }();
    return file;
}

// Each iteration counts as 52,920,000 samples. Rate and invert together give seconds per sample,
// so an iteration of 0.5292 s comes to 1e-8, which the console shows as 10n.
void finish(benchmark::State &state) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * Frames * Channels);
    state.counters["ns/sample"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * Frames * Channels,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void readForward(benchmark::State &state) {
    HMMIO file = soundFile();
    for (auto _ : state) {
        int32_t sum = 0;
        for (uint32_t frame = 0; frame < Frames; ++frame) {
            for (uint16_t c = 0; c < Channels; ++c)
                sum += readSample(file, TempDataOffset, frame, Channels, c, Bits);
        }
        // Makes the sum count as used, so the compiler can't drop the reads.
        benchmark::DoNotOptimize(sum);
    }
    finish(state);
}

void readBackward(benchmark::State &state) {
    HMMIO file = soundFile();
    for (auto _ : state) {
        int32_t sum = 0;
        // Tests before it decrements, so the body sees Frames - 1 down to 0 and the unsigned
        // counter ends the loop without a frame below zero.
        for (uint32_t frame = Frames; frame-- > 0;) {
            for (uint16_t c = 0; c < Channels; ++c)
                sum += readSample(file, TempDataOffset, frame, Channels, c, Bits);
        }
        benchmark::DoNotOptimize(sum);
    }
    finish(state);
}

// Overwrites the shared file with a different ramp from the fill's.
void writeForward(benchmark::State &state) {
    HMMIO file = soundFile();
    for (auto _ : state) {
        int32_t failed = 0;
        for (uint32_t frame = 0; frame < Frames; ++frame) {
            for (uint16_t c = 0; c < Channels; ++c)
                failed |= writeSample(file, TempDataOffset, frame, Channels, c, Bits,
                                      static_cast<int16_t>(frame));
        }
        benchmark::DoNotOptimize(failed);
    }
    finish(state);
}

void writeBackward(benchmark::State &state) {
    HMMIO file = soundFile();
    for (auto _ : state) {
        int32_t failed = 0;
        for (uint32_t frame = Frames; frame-- > 0;) {
            for (uint16_t c = 0; c < Channels; ++c)
                failed |= writeSample(file, TempDataOffset, frame, Channels, c, Bits,
                                      static_cast<int16_t>(frame));
        }
        benchmark::DoNotOptimize(failed);
    }
    finish(state);
}

// Run in order of registration, so by default the reads come before the writes change the samples.
BENCHMARK(readForward)->Unit(benchmark::kMillisecond);
BENCHMARK(readBackward)->Unit(benchmark::kMillisecond);
BENCHMARK(writeForward)->Unit(benchmark::kMillisecond);
BENCHMARK(writeBackward)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A run whose filter matches no benchmark never calls soundFile and has nothing to clean up.
    // rmdir takes only an empty directory, so both files go first.
    if (!folder.empty()) {
        closeTempFiles();
        unlink(slotStore.slots[0].tempName);
        unlink(slotStore.slots[1].tempName);
        rmdir(folder.c_str());
    }
    return 0;
}
