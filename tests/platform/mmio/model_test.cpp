// Access patterns of the program replayed on a real file and on a plain
// in-memory copy side by side: every read must return what the copy holds,
// and after the close the file must equal the copy byte for byte. The
// patterns span more pages than a handle keeps, so pages are reused, loaded
// and written back on the way.
#include <algorithm>
#include <cstring>
#include <functional>
#include <random>

#include "mmio.h"
#include "tests/platform/mmio/fixture.h"

namespace mmiotest {
namespace {

struct Op {
    enum class Kind { read, readThrough, write, flush, reserve } kind;
    int64_t position = 0;
    uint32_t count = 0;
};
using Ops = std::vector<Op>;

Op readAt(int64_t position, uint32_t count) {
    return {Op::Kind::read, position, count};
}
Op readThroughAt(int64_t position, uint32_t count) {
    return {Op::Kind::readThrough, position, count};
}
Op writeAt(int64_t position, uint32_t count) {
    return {Op::Kind::write, position, count};
}
// The hint an operation gives before it fills its output: blocks for the
// first `size` bytes, nothing a reader may see.
Op reserve(int64_t size) {
    return {Op::Kind::reserve, size, 0};
}
Ops reserved(int64_t size, Ops ops) {
    ops.insert(ops.begin(), reserve(size));
    return ops;
}

constexpr int64_t kData = 48;       // where the temp files' samples start
constexpr int64_t kFrames = 400000; // 16-bit stereo: 1.6 MB, well over the pages kept
constexpr int64_t kFrameBytes = 4;

// (a) read one stream forwards, sample by sample.
Ops forwardReads() {
    Ops ops;
    for (int64_t f = 0; f < kFrames; ++f)
        ops.push_back(readAt(kData + kFrameBytes * f, 2));
    return ops;
}

// (a) write both channels forwards, as most operations fill their output.
Ops forwardWrites() {
    Ops ops;
    for (int64_t f = 0; f < kFrames; ++f) {
        ops.push_back(writeAt(kData + kFrameBytes * f, 2));
        ops.push_back(writeAt(kData + kFrameBytes * f + 2, 2));
    }
    return ops;
}

// (b) Echo: frame j and frame j - 1000, walking backwards, and the output
// written backwards on the same file (so reads meet freshly written pages).
Ops echoWalk() {
    Ops ops;
    for (int64_t j = kFrames - 1; j >= 1000; --j) {
        ops.push_back(readAt(kData + kFrameBytes * j, 2));
        ops.push_back(readAt(kData + kFrameBytes * (j - 1000), 2));
        ops.push_back(writeAt(kData + kFrameBytes * j, 2));
        ops.push_back(writeAt(kData + kFrameBytes * j + 2, 2));
    }
    return ops;
}

// (c) Reverse: the processed channel at the mirrored frame, the companion at
// the same frame, interleaved call by call, then read back.
Ops reverseStreams() {
    Ops ops;
    for (int64_t i = 0; i < kFrames; ++i) {
        ops.push_back(writeAt(kData + kFrameBytes * (kFrames - 1 - i), 2));
        ops.push_back(writeAt(kData + kFrameBytes * i + 2, 2));
    }
    ops.push_back({Op::Kind::flush});
    for (int64_t i = 0; i < kFrames; i += 997)
        ops.push_back(readAt(kData + kFrameBytes * i, 4));
    return ops;
}

// A backward walk into a new file leaves a hole below the end it wrote
// first: reads of the hole, writes into it from its middle running forwards
// and from its top running backwards, then everything read back.
Ops backwardsIntoHole() {
    Ops ops{writeAt(0, kData)};
    auto writeFrame = [&ops](int64_t f) {
        ops.push_back(writeAt(kData + kFrameBytes * f, 2));
        ops.push_back(writeAt(kData + kFrameBytes * f + 2, 2));
    };
    for (int64_t f = kFrames - 1; f >= kFrames / 2; --f)
        writeFrame(f);
    for (int64_t f = 0; f < kFrames; f += 4999)
        ops.push_back(readAt(kData + kFrameBytes * f, 4));
    for (int64_t f = kFrames / 4; f < kFrames * 3 / 8; ++f)
        writeFrame(f);
    for (int64_t f = kFrames / 2 - 1; f >= kFrames * 3 / 8; --f)
        writeFrame(f);
    ops.push_back(readAt(kData + kFrameBytes * (kFrames / 8), 70000));
    for (int64_t f = kFrames / 4 - 1; f >= 0; f -= 3)
        writeFrame(f);
    for (int64_t f = 0; f < kFrames; f += 997)
        ops.push_back(readAt(kData + kFrameBytes * f, 4));
    return ops;
}

// Streams a power of two of pages apart (4 MiB, 64 MiB) share the handle's
// lookup slots and take turns in them: reads and writes interleaved call by
// call, one stream forwards, one backwards, as Reverse walks.
Ops streamsSharingSlots() {
    Ops ops;
    constexpr int64_t kSpan = 40000;
    for (int64_t apart : {int64_t{4} << 20, int64_t{64} << 20}) {
        for (int64_t f = 0; f < kSpan; ++f) {
            int64_t low = kData + kFrameBytes * f;
            int64_t high = apart + kData + kFrameBytes * (kSpan - 1 - f);
            ops.push_back(writeAt(high, 2));
            ops.push_back(writeAt(low + 2, 2));
            ops.push_back(readAt(low + 2, 2));
            ops.push_back(readAt(high, 2));
            if (f % 7 == 0)
                ops.push_back(readAt(apart + low, 4));
        }
    }
    return ops;
}

// Scattered transfers of every kind: tiny ones, ones across page boundaries,
// large ones that go straight to the file, some far past the end (holes).
Ops scattered() {
    std::mt19937 random(7);
    Ops ops;
    for (int i = 0; i < 20000; ++i) {
        int64_t position = std::uniform_int_distribution<int64_t>(0, 3 << 20)(random);
        uint32_t count = 1 + random() % 3;
        switch (random() % 10) {
        case 0:
            position = (position & ~int64_t{0xFFFF}) - 1; // across a page boundary
            position = std::max<int64_t>(position, 0);
            count = 2 + random() % 5;
            break;
        case 1:
            count = 64000 + random() % 9000;
            break;
        case 2:
            count = 100 + random() % 40000;
            break;
        default:
            break;
        }
        if (random() % 500 == 0)
            ops.push_back({Op::Kind::flush});
        ops.push_back(random() % 2 == 0 ? readAt(position, count) : writeAt(position, count));
    }
    return ops;
}

// The view's reads past the pages while an operation's output is still being
// written: a block at a time goes into the pages, and between blocks small
// reads land in bytes the pages hold dirty, in bytes already handed back to
// the file, in both at once, in the hole ahead of the writes and past the
// end; then a few page reads check that the pages did not go stale.
Ops readsThroughPastThePages() {
    Ops ops{writeAt(0, kData)};
    constexpr uint32_t kBlock = 65536;
    for (int64_t at = kData; at < kData + kFrameBytes * kFrames; at += kBlock) {
        ops.push_back(writeAt(at, kBlock));
        for (int64_t back :
             {int64_t{1}, int64_t{700}, int64_t{kBlock - 3}, int64_t{5 * kBlock + 11}})
            ops.push_back(readThroughAt(std::max<int64_t>(at - back, 0), 1024));
        ops.push_back(readThroughAt(at + kBlock - 512, 1024)); // the last bytes and the hole after
        ops.push_back(readThroughAt(at + 3 * kBlock, 256));    // past the end
        ops.push_back(readAt(at + 5, 2));
    }
    ops.push_back({Op::Kind::flush});
    for (int64_t f = 0; f < kFrames; f += 4999)
        ops.push_back(readThroughAt(kData + kFrameBytes * f, 1 + static_cast<uint32_t>(f % 1500)));
    return ops;
}

// The export: a header, copy pieces of 64000 bytes, then back to patch two
// sizes, as chunk creation and ascent do.
Ops exportLike() {
    Ops ops{writeAt(0, 12), writeAt(12, 8), writeAt(20, 18), writeAt(38, 8)};
    int64_t at = 46;
    for (int i = 0; i < 40; ++i, at += 64000)
        ops.push_back(writeAt(at, 64000));
    ops.push_back(writeAt(at, 999));
    ops.push_back(writeAt(at + 999, 1));
    ops.push_back(writeAt(42, 4));
    ops.push_back(writeAt(4, 4));
    return ops;
}

class Model {
  public:
    explicit Model(Bytes initial) : bytes_(std::move(initial)) {}
    Bytes read(int64_t position, uint32_t count) const {
        if (position >= static_cast<int64_t>(bytes_.size()))
            return {};
        auto end = std::min<size_t>(bytes_.size(), position + count);
        return Bytes(bytes_.begin() + position, bytes_.begin() + static_cast<int64_t>(end));
    }
    void write(int64_t position, const uint8_t *from, uint32_t count) {
        if (bytes_.size() < static_cast<size_t>(position) + count)
            bytes_.resize(position + count, 0);
        std::memcpy(bytes_.data() + position, from, count);
    }
    const Bytes &bytes() const { return bytes_; }

  private:
    Bytes bytes_;
};

struct Case {
    const char *name;
    DWORD flags;
    size_t initialSize; // of the file before it is opened; 0: none
    std::function<Ops()> ops;
};

const Case kCases[] = {
    {"forward_reads", MMIO_READ, 2 << 20, forwardReads},
    {"forward_writes_over_old_data", MMIO_READWRITE, 2 << 20, forwardWrites},
    {"forward_writes_new_file", MMIO_READWRITE | MMIO_CREATE, 0, forwardWrites},
    {"forward_writes_write_only", MMIO_WRITE, 2 << 20, forwardWrites},
    {"echo_walk", MMIO_READWRITE, 2 << 20, echoWalk},
    {"reverse_over_old_data", MMIO_READWRITE, 2 << 20, reverseStreams},
    {"reverse_new_file", MMIO_READWRITE | MMIO_CREATE, 0, reverseStreams},
    {"reverse_write_only", MMIO_WRITE, 2 << 20, reverseStreams},
    {"echo_walk_new_file", MMIO_READWRITE | MMIO_CREATE, 0, echoWalk},
    {"backwards_into_hole", MMIO_READWRITE | MMIO_CREATE, 0, backwardsIntoHole},
    {"backwards_into_hole_write_only", MMIO_WRITE | MMIO_CREATE, 0, backwardsIntoHole},
    {"streams_sharing_slots", MMIO_READWRITE | MMIO_CREATE, 0, streamsSharingSlots},
    {"streams_sharing_slots_over_old_data", MMIO_READWRITE, 1 << 20, streamsSharingSlots},
    {"scattered_read_write", MMIO_READWRITE, 1 << 20, scattered},
    {"scattered_write_only", MMIO_WRITE, 1 << 20, scattered},
    {"scattered_new_file", MMIO_READWRITE | MMIO_CREATE, 0, scattered},
    {"forward_writes_reserved_new_file", MMIO_READWRITE | MMIO_CREATE, 0,
     [] { return reserved(kData + kFrameBytes * kFrames, forwardWrites()); }},
    {"echo_walk_reserved_new_file", MMIO_READWRITE | MMIO_CREATE, 0,
     [] { return reserved(kData + kFrameBytes * kFrames, echoWalk()); }},
    {"reverse_reserved_short_file", MMIO_READWRITE, 1 << 20,
     [] { return reserved(kData + kFrameBytes * kFrames, reverseStreams()); }},
    {"scattered_reserved_write_only", MMIO_WRITE | MMIO_CREATE, 0,
     [] { return reserved(4 << 20, scattered()); }},
    {"scattered_write_only_new_file", MMIO_WRITE | MMIO_CREATE, 0, scattered},
    {"reads_through_new_file", MMIO_READWRITE | MMIO_CREATE, 0, readsThroughPastThePages},
    {"reads_through_over_old_data", MMIO_READWRITE, 2 << 20, readsThroughPastThePages},
    {"reads_through_write_only", MMIO_WRITE | MMIO_CREATE, 0, readsThroughPastThePages},
    {"export_new_file", MMIO_WRITE | MMIO_CREATE, 0, exportLike},
    {"export_over_longer_file", MMIO_WRITE, 4 << 20, exportLike},
};

class ModelTest : public MmioTest, public ::testing::WithParamInterface<Case> {};

TEST_P(ModelTest, FileAndReadsMatchThePlainCopy) {
    const Case &c = GetParam();
    const std::string name = scratch.file("model.bin");
    Bytes initial = nonZeroPatternBytes(c.initialSize, 1);
    if (c.initialSize > 0 || (c.flags & MMIO_CREATE) == 0)
        writeFile(name, initial);
    if ((c.flags & MMIO_CREATE) != 0)
        initial.clear();
    const bool readable = (c.flags & (MMIO_WRITE | MMIO_READWRITE)) != MMIO_WRITE;

    HMMIO file = mmioOpenA(name.c_str(), nullptr, c.flags | MMIO_ALLOCBUF);
    ASSERT_NE(file, nullptr);
    Model model(initial);
    std::vector<char> buffer;
    uint32_t seed = 100;
    for (const Op &op : c.ops()) {
        if (op.kind == Op::Kind::flush) {
            ASSERT_EQ(mmioFlush(file, 0), 0u);
            continue;
        }
        if (op.kind == Op::Kind::reserve) {
            LONGLONG at = mmioSeek(file, 0, SEEK_CUR);
            mmioReserve(file, op.position);
            ASSERT_EQ(mmioSeek(file, 0, SEEK_CUR), at);
            ASSERT_EQ(mmioSeek(file, 0, SEEK_END), static_cast<LONGLONG>(model.bytes().size()));
            ASSERT_EQ(mmioSeek(file, at, SEEK_SET), at);
            continue;
        }
        ASSERT_EQ(mmioSeek(file, op.position, SEEK_SET), op.position);
        buffer.assign(op.count, 0);
        int64_t moved = 0;
        if (op.kind == Op::Kind::write) {
            Bytes data = nonZeroPatternBytes(op.count, seed++);
            std::memcpy(buffer.data(), data.data(), op.count);
            ASSERT_EQ(mmioWrite(file, buffer.data(), static_cast<LONG>(op.count)),
                      static_cast<LONG>(op.count))
                << "write at " << op.position;
            model.write(op.position, data.data(), op.count);
            moved = op.count;
        } else if (!readable) {
            LONG got = op.kind == Op::Kind::read
                           ? mmioRead(file, buffer.data(), static_cast<LONG>(op.count))
                           : mmioReadThrough(file, buffer.data(), static_cast<LONG>(op.count));
            ASSERT_EQ(got, -1);
        } else {
            Bytes expected = model.read(op.position, op.count);
            LONG got = op.kind == Op::Kind::read
                           ? mmioRead(file, buffer.data(), static_cast<LONG>(op.count))
                           : mmioReadThrough(file, buffer.data(), static_cast<LONG>(op.count));
            ASSERT_EQ(got, static_cast<LONG>(expected.size())) << "read at " << op.position;
            ASSERT_TRUE(std::equal(expected.begin(), expected.end(),
                                   reinterpret_cast<uint8_t *>(buffer.data())))
                << "read at " << op.position;
            moved = got;
        }
        ASSERT_EQ(mmioSeek(file, 0, SEEK_CUR), op.position + moved);
    }
    ASSERT_EQ(mmioSeek(file, 0, SEEK_END), static_cast<LONGLONG>(model.bytes().size()));
    ASSERT_EQ(mmioClose(file, 0), 0u);
    Bytes onDisk = readFile(name);
    ASSERT_EQ(onDisk.size(), model.bytes().size());
    EXPECT_TRUE(onDisk == model.bytes())
        << "first difference at "
        << (std::mismatch(onDisk.begin(), onDisk.end(), model.bytes().begin()).first -
            onDisk.begin());
}

INSTANTIATE_TEST_SUITE_P(Patterns, ModelTest, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace mmiotest
