// The write-behind of a handle, driven directly: buffers handed over land in
// the order given, a read sees every byte given before it, and buffers the
// file refuses are kept, laid over reads, and land once the file takes them.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <random>

#include "platform/mmio/behind.h"
#include "tests/platform/mmio/fixture.h"

namespace mmiotest {
namespace {

using zuvi::mmio::WriteBehind;

WriteBehind::Buffer filled(const Bytes &bytes, size_t from) {
    auto buffer = std::make_unique<std::byte[]>(WriteBehind::kBlock);
    std::memcpy(buffer.get(), bytes.data() + from, WriteBehind::kBlock);
    return buffer;
}

// Hands over bytes[from, from + count) of a pattern to go at offset, and
// lays them over the model of what the file should hold.
bool give(WriteBehind &behind, Bytes &model, const Bytes &pattern, size_t from, size_t count,
          int64_t offset) {
    WriteBehind::Buffer buffer = filled(pattern, from);
    zuvi::mmio::Transferred taken = behind.give(buffer, 0, count, offset);
    if (taken.error != 0 || taken.bytes != count || buffer)
        return false;
    auto at = static_cast<size_t>(offset);
    if (model.size() < at + count)
        model.resize(at + count);
    std::memcpy(model.data() + at, pattern.data() + from, count);
    return true;
}

// Reads as the pages do: bytes past the end of the file are a hole (a write
// further on has not landed yet) and read as zeros.
Bytes readBack(WriteBehind &behind, int64_t offset, size_t count) {
    Bytes into(count, 0xEE);
    zuvi::mmio::Transferred got =
        behind.read({reinterpret_cast<std::byte *>(into.data()), count}, offset);
    if (got.error != 0)
        return {};
    std::fill(into.begin() + static_cast<long>(got.bytes), into.end(), 0);
    return into;
}

TEST_F(MmioTest, HandedOverBuffersLandInOrderAndReadsSeeThemAtOnce) {
    const std::string name = scratch.file("behind.tmp");
    int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    const Bytes pattern = nonZeroPatternBytes(WriteBehind::kBlock * 2, 3);
    Bytes model;
    {
        WriteBehind behind(fd);
        std::mt19937 random(7);
        // Overlapping pieces in a stretch of 1 MiB: a later piece must win.
        for (int i = 0; i < 400; ++i) {
            size_t count = 1 + random() % WriteBehind::kBlock;
            size_t from = random() % WriteBehind::kBlock;
            int64_t offset = static_cast<int64_t>(random() % (1 << 20));
            ASSERT_TRUE(give(behind, model, pattern, from, count, offset));
            if (i % 25 == 0) {
                int64_t at = static_cast<int64_t>(random() % model.size());
                size_t length = std::min<size_t>(model.size() - static_cast<size_t>(at), 100000);
                Bytes expected(model.begin() + at, model.begin() + at + static_cast<long>(length));
                ASSERT_EQ(readBack(behind, at, length), expected) << "piece " << i;
            }
        }
        EXPECT_EQ(behind.drain(), 0);
    }
    ::close(fd);
    EXPECT_EQ(readFile(name), model);
}

TEST_F(MmioTest, BuffersTheFileRefusesAreKeptLaidOverReadsAndLandLater) {
    const std::string name = scratch.file("kept.tmp");
    const size_t block = WriteBehind::kBlock;
    const Bytes a = nonZeroPatternBytes(block, 11);
    const Bytes b = nonZeroPatternBytes(block, 12);
    const Bytes c = nonZeroPatternBytes(block, 13);
    std::fflush(nullptr);
    pid_t child = ::fork();
    if (child == 0) {
        int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || !testwav::limitFileSize(100000).empty())
            ::_exit(2);
        WriteBehind behind(fd);
        Bytes model;
        // b crosses the limit part way.
        if (!give(behind, model, a, 0, block, 0) ||
            !give(behind, model, b, 0, block, static_cast<int64_t>(block)))
            ::_exit(3);
        if (behind.drain() != EFBIG || readFile(name).size() != 100000)
            ::_exit(4);
        // Nothing newer may reach the file before what is kept: a buffer and
        // a write are refused, and the buffer stays the caller's.
        WriteBehind::Buffer refused = filled(c, 0);
        if (behind.give(refused, 0, block, 0).error != EFBIG || !refused)
            ::_exit(5);
        std::byte one{1};
        if (behind.write({&one, 1}, 0).error != EFBIG)
            ::_exit(6);
        if (readBack(behind, 0, 2 * block) != model)
            ::_exit(7);
        if (!testwav::liftFileSizeLimit().empty() || behind.drain() != 0 || readFile(name) != model)
            ::_exit(8);
        // c overlaps a and b, and lands over them.
        if (!give(behind, model, c, 0, block, static_cast<int64_t>(block / 2)) ||
            behind.drain() != 0 || readFile(name) != model)
            ::_exit(9);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's step that failed";
}

} // namespace
} // namespace mmiotest
