// zuvi-bench-mmio [benchmark flags]: nanoseconds per sample call (one
// mmioSeek from the beginning and one 2-byte mmioRead or mmioWrite) on a
// real 64 MiB file, in the patterns the operations use. The file lies in
// $ZUVI_BENCH_DIR, or in a new folder under /tmp.
//
// Each benchmark iteration is one call; "per_call" repeats it as seconds per
// call where an iteration makes more than one.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "mmio.h"

namespace {

constexpr int64_t kFileBytes = int64_t{64} << 20;
constexpr int64_t kData = 48;
constexpr int64_t kFrames = (kFileBytes - kData) / 4; // 16-bit stereo

std::string folder() {
    static std::string path = [] {
        if (const char *given = std::getenv("ZUVI_BENCH_DIR"))
            return std::string(given);
        char name[] = "/tmp/zuvi-bench-mmio.XXXXXX";
        return std::string(::mkdtemp(name) != nullptr ? name : ".");
    }();
    return path;
}

// A 64 MiB input file, written once per run.
std::string inputFile() {
    static std::string name = [] {
        std::string path = folder() + "/input.bin";
        HMMIO file = mmioOpenA(path.c_str(), nullptr, MMIO_CREATE | MMIO_WRITE | MMIO_ALLOCBUF);
        std::vector<char> piece(64000);
        for (size_t i = 0; i < piece.size(); ++i)
            piece[i] = static_cast<char>(i * 7 + 1);
        for (int64_t at = 0; at < kFileBytes; at += 64000)
            mmioWrite(file, piece.data(),
                      static_cast<LONG>(std::min<int64_t>(64000, kFileBytes - at)));
        mmioClose(file, 0);
        return path;
    }();
    return name;
}

// The sample reader and writer, as the store calls the layer.
inline int16_t readSample(HMMIO file, int64_t position) {
    uint8_t bytes[2] = {};
    mmioSeek(file, position, SEEK_SET);
    mmioRead(file, reinterpret_cast<char *>(bytes), 2);
    return static_cast<int16_t>(bytes[0] | (bytes[1] << 8));
}

inline LONG writeSample(HMMIO file, int64_t position, int16_t value) {
    if (mmioSeek(file, position, SEEK_SET) == -1)
        return -1;
    const char bytes[2] = {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
    return mmioWrite(file, bytes, 2);
}

int64_t frameAt(int64_t frame, int channel) {
    return kData + 4 * frame + 2 * channel;
}

HMMIO openInput() {
    return mmioOpenA(inputFile().c_str(), nullptr, MMIO_READWRITE | MMIO_ALLOCBUF);
}

// An output file as an operation finds it: the other slot, holding an older
// sound of the same length (kOld) or just emptied (kFresh).
enum Output { kFresh, kOld };
HMMIO openOutput(Output kind) {
    std::string path = folder() + "/output.bin";
    if (kind == kOld)
        std::filesystem::copy_file(inputFile(), path,
                                   std::filesystem::copy_options::overwrite_existing);
    return mmioOpenA(path.c_str(), nullptr,
                     MMIO_READWRITE | MMIO_ALLOCBUF | (kind == kFresh ? MMIO_CREATE : 0));
}

void perCall(benchmark::State &state, int callsPerIteration) {
    state.counters["per_call"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * callsPerIteration,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The inline paths alone: positions cycle through 512 KiB, which stay
// resident after the first round, so no call reaches the file.
constexpr int64_t kResidentFrames = (int64_t{512} << 10) / 4;

void ReadResident(benchmark::State &state) {
    HMMIO file = openInput();
    int64_t frame = 0;
    int64_t sum = 0;
    for (auto _ : state) {
        sum += readSample(file, frameAt(frame, 0));
        frame = frame + 1 == kResidentFrames ? 0 : frame + 1;
    }
    benchmark::DoNotOptimize(sum);
    perCall(state, 1);
    mmioClose(file, 0);
}

void WriteResident(benchmark::State &state) {
    HMMIO file = openOutput(kOld);
    int64_t frame = 0;
    for (auto _ : state) {
        writeSample(file, frameAt(frame, 0), static_cast<int16_t>(frame));
        frame = frame + 1 == kResidentFrames ? 0 : frame + 1;
    }
    perCall(state, 1);
    mmioClose(file, 0);
}

void ReadForward(benchmark::State &state) {
    HMMIO file = openInput();
    int64_t frame = 0;
    int64_t sum = 0;
    for (auto _ : state) {
        sum += readSample(file, frameAt(frame, 0));
        frame = frame + 1 == kFrames ? 0 : frame + 1;
    }
    benchmark::DoNotOptimize(sum);
    perCall(state, 1);
    mmioClose(file, 0);
}

void ReadBackward(benchmark::State &state) {
    HMMIO file = openInput();
    int64_t frame = kFrames - 1;
    int64_t sum = 0;
    for (auto _ : state) {
        sum += readSample(file, frameAt(frame, 0));
        frame = frame == 0 ? kFrames - 1 : frame - 1;
    }
    benchmark::DoNotOptimize(sum);
    perCall(state, 1);
    mmioClose(file, 0);
}

// Echo's reads: frame j and frame j - 1000, walking backwards.
void EchoReads(benchmark::State &state) {
    HMMIO file = openInput();
    int64_t frame = kFrames - 1;
    int64_t sum = 0;
    for (auto _ : state) {
        sum += readSample(file, frameAt(frame, 0)) + readSample(file, frameAt(frame - 1000, 0));
        frame = frame == 1000 ? kFrames - 1 : frame - 1;
    }
    benchmark::DoNotOptimize(sum);
    perCall(state, 2);
    mmioClose(file, 0);
}

void WriteForward(benchmark::State &state) {
    HMMIO file = openOutput(static_cast<Output>(state.range(0)));
    int64_t frame = 0;
    for (auto _ : state) {
        writeSample(file, frameAt(frame, 0), static_cast<int16_t>(frame));
        writeSample(file, frameAt(frame, 1), static_cast<int16_t>(frame));
        frame = frame + 1 == kFrames ? 0 : frame + 1;
    }
    perCall(state, 2);
    mmioClose(file, 0);
}

void WriteBackward(benchmark::State &state) {
    HMMIO file = openOutput(static_cast<Output>(state.range(0)));
    int64_t frame = kFrames - 1;
    for (auto _ : state) {
        writeSample(file, frameAt(frame, 0), static_cast<int16_t>(frame));
        writeSample(file, frameAt(frame, 1), static_cast<int16_t>(frame));
        frame = frame == 0 ? kFrames - 1 : frame - 1;
    }
    perCall(state, 2);
    mmioClose(file, 0);
}

// Reverse's writes: the processed channel at the mirrored frame, the
// companion at the same frame, call by call.
void ReverseWrites(benchmark::State &state) {
    HMMIO file = openOutput(static_cast<Output>(state.range(0)));
    int64_t frame = 0;
    for (auto _ : state) {
        writeSample(file, frameAt(kFrames - 1 - frame, 0), static_cast<int16_t>(frame));
        writeSample(file, frameAt(frame, 1), static_cast<int16_t>(frame));
        frame = frame + 1 == kFrames ? 0 : frame + 1;
    }
    perCall(state, 2);
    mmioClose(file, 0);
}

// One whole operation over the 64 MiB sound, as the frame runs Reverse: per
// frame two reads from the input and two writes to the output, then the
// flush. Reported per pass and per call.
void ReversePass(benchmark::State &state) {
    HMMIO input = openInput();
    for (auto _ : state) {
        state.PauseTiming();
        HMMIO output = openOutput(static_cast<Output>(state.range(0)));
        state.ResumeTiming();
        for (int64_t i = 0; i < kFrames; ++i) {
            int16_t x = readSample(input, frameAt(i, 0));
            int16_t c = readSample(input, frameAt(i, 1));
            writeSample(output, frameAt(kFrames - 1 - i, 0), x);
            writeSample(output, frameAt(i, 1), c);
        }
        mmioFlush(output, 0);
        state.PauseTiming();
        mmioClose(output, 0);
        state.ResumeTiming();
    }
    perCall(state, static_cast<int>(4 * kFrames));
    mmioClose(input, 0);
}

BENCHMARK(ReadResident);
BENCHMARK(WriteResident);
BENCHMARK(ReadForward);
BENCHMARK(ReadBackward);
BENCHMARK(EchoReads);
BENCHMARK(WriteForward)->ArgName("old")->Arg(kFresh)->Arg(kOld);
BENCHMARK(WriteBackward)->ArgName("old")->Arg(kFresh)->Arg(kOld);
BENCHMARK(ReverseWrites)->ArgName("old")->Arg(kFresh)->Arg(kOld);
BENCHMARK(ReversePass)
    ->ArgName("old")
    ->Arg(kFresh)
    ->Arg(kOld)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove(folder() + "/input.bin", ignored);
    std::filesystem::remove(folder() + "/output.bin", ignored);
    if (std::getenv("ZUVI_BENCH_DIR") == nullptr)
        std::filesystem::remove(folder(), ignored);
    return 0;
}
