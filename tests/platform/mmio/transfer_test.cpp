// Positions and transfers at their edges: seeking from each origin, the end
// of the file, holes, and transfers the handle's access does not allow.
#include <algorithm>

#include "mmio.h"
#include "tests/platform/mmio/fixture.h"

namespace mmiotest {
namespace {

// The name and contents stay in the fixture so that a test can compare them with the file on disk
// once it is done with the handle.
class TransferTest : public MmioTest {
  protected:
    // A 100-byte file, opened as asked, standing at byte 10.
    HMMIO openHundred(DWORD flags) {
        name = scratch.file("hundred.bin");
        content = nonZeroPatternBytes(100, 12);
        writeFile(name, content);
        HMMIO file = mmioOpenA(name.c_str(), nullptr, flags | MMIO_ALLOCBUF);
        // ASSERT_NE would return without a value, which a function that returns a handle cannot
        // do. The callers therefore check the handle again with ASSERT_NE before they use it.
        EXPECT_NE(file, nullptr);
        if (file != nullptr) {
            EXPECT_EQ(mmioSeek(file, 10, SEEK_SET), 10);
        }
        return file;
    }
    std::string name;
    Bytes content;
};

struct SeekCase {
    LONGLONG offset;
    int origin;
    LONGLONG result; // -1: refused, and the position stays at 10
};

class SeekTest : public TransferTest, public ::testing::WithParamInterface<SeekCase> {};

TEST_P(SeekTest, GivesTheNewPositionOrRefuses) {
    const SeekCase &c = GetParam();
    HMMIO file = openHundred(MMIO_READ);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(mmioSeek(file, c.offset, c.origin), c.result);
    // A seek of 0 from the current position reads the position without moving it. From byte 10, an
    // offset of -10 gives 0, while -11 would land at -1, so it is refused and this line still
    // finds 10.
    EXPECT_EQ(mmioSeek(file, 0, SEEK_CUR), c.result < 0 ? 10 : c.result);
    EXPECT_EQ(mmioClose(file, 0), 0u);
}

// Positions past the end are valid: 150 and 5 << 32 are accepted in a 100-byte file. Refused are
// positions before byte 0 and the unknown origin 7. INT64_MAX from byte 10 would overflow a signed
// 64-bit position; from the start it would fit the type, yet it is refused as well.
INSTANTIATE_TEST_SUITE_P(Origins, SeekTest,
                         ::testing::Values(SeekCase{0, SEEK_SET, 0}, SeekCase{99, SEEK_SET, 99},
                                           SeekCase{150, SEEK_SET, 150},
                                           SeekCase{LONGLONG{5} << 32, SEEK_SET, LONGLONG{5} << 32},
                                           SeekCase{-1, SEEK_SET, -1}, SeekCase{-5, SEEK_CUR, 5},
                                           SeekCase{-10, SEEK_CUR, 0}, SeekCase{-11, SEEK_CUR, -1},
                                           SeekCase{7, SEEK_CUR, 17}, SeekCase{0, SEEK_END, 100},
                                           SeekCase{-100, SEEK_END, 0},
                                           SeekCase{-101, SEEK_END, -1},
                                           SeekCase{20, SEEK_END, 120}, SeekCase{0, 7, -1},
                                           SeekCase{INT64_MAX, SEEK_SET, -1},
                                           SeekCase{INT64_MAX, SEEK_CUR, -1},
                                           SeekCase{INT64_MIN, SEEK_END, -1}));

TEST_F(TransferTest, ReadsStopAtTheEnd) {
    HMMIO file = openHundred(MMIO_READ);
    ASSERT_NE(file, nullptr);
    char buffer[16] = {};
    ASSERT_EQ(mmioSeek(file, 95, SEEK_SET), 95);
    // From byte 95 only 5 of the 16 bytes asked for are left. The short count is no failure, and
    // the next read, at byte 100, gives 0 rather than -1.
    EXPECT_EQ(mmioRead(file, buffer, 16), 5);
    EXPECT_EQ(Bytes(buffer, buffer + 5), Bytes(content.begin() + 95, content.end()));
    EXPECT_EQ(mmioSeek(file, 0, SEEK_CUR), 100);
    EXPECT_EQ(mmioRead(file, buffer, 16), 0);
    // A read beyond the end gives 0 too, and must not pull the position back to the end.
    ASSERT_EQ(mmioSeek(file, 5000, SEEK_SET), 5000);
    EXPECT_EQ(mmioRead(file, buffer, 2), 0);
    EXPECT_EQ(mmioSeek(file, 0, SEEK_CUR), 5000);
    EXPECT_EQ(mmioClose(file, 0), 0u);
}

// Writing past the end extends the file; the bytes skipped read as zeros
// before and after the write-back, and the size counts the write at once.
TEST_F(TransferTest, WritePastTheEndLeavesAHoleOfZeros) {
    HMMIO file = openHundred(MMIO_READWRITE);
    ASSERT_NE(file, nullptr);
    // The size of the file before each write, where the hole starts. The first write skips 300 -
    // 100 = 200 bytes and makes the size 302; the second skips 200000 - 302 = 199698.
    LONGLONG end = 100;
    for (LONGLONG far : {LONGLONG{300}, LONGLONG{200000}}) {
        ASSERT_EQ(mmioSeek(file, far, SEEK_SET), far);
        ASSERT_EQ(mmioWrite(file, "zz", 2), 2);
        EXPECT_EQ(mmioSeek(file, 0, SEEK_END), far + 2);
        const auto hole = static_cast<size_t>(far - end);
        // The first pass reads while the write has not been flushed yet, the second after the
        // flush at the end of the first.
        for (int flushed = 0; flushed < 2; ++flushed) {
            // Filled with 'x' so that the zeros counted below can only come from the read. It has
            // room for two bytes more than the hole and the \"zz\" after it, so the read must also
            // stop at the end of the file.
            std::vector<char> middle(hole + 4, 'x');
            ASSERT_EQ(mmioSeek(file, end, SEEK_SET), end);
            ASSERT_EQ(mmioRead(file, middle.data(), static_cast<LONG>(middle.size())),
                      static_cast<LONG>(hole + 2));
            EXPECT_EQ(std::count(middle.begin(), middle.begin() + static_cast<long>(hole), 0),
                      static_cast<long>(hole));
            EXPECT_EQ(middle[hole], 'z');
            ASSERT_EQ(mmioFlush(file, 0), 0u);
        }
        end = far + 2;
    }
    ASSERT_EQ(mmioClose(file, 0), 0u);
    Bytes onDisk = readFile(name);
    ASSERT_EQ(onDisk.size(), 200002u);
    EXPECT_EQ(Bytes(onDisk.begin(), onDisk.begin() + 100), content);
    EXPECT_EQ(onDisk[300], 'z');
    // Starts at 302 because bytes 300 and 301 hold the first \"zz\".
    EXPECT_EQ(std::count(onDisk.begin() + 302, onDisk.begin() + 200000, 0), 200000 - 302);
}

struct RefusedCase {
    const char *name;
    DWORD flags;
    bool write;
    LONG count;
};

class RefusedTest : public TransferTest, public ::testing::WithParamInterface<RefusedCase> {};

// Refused transfers give -1, move nothing and leave the position and the
// file as they were.
TEST_P(RefusedTest, MovesNothing) {
    const RefusedCase &c = GetParam();
    HMMIO file = openHundred(c.flags);
    ASSERT_NE(file, nullptr);
    // The letters show whether a refused read touched the buffer; the fixture has left the
    // position at byte 10, where there are bytes to read.
    char buffer[8] = "abcdefg";
    LONG result = c.write ? mmioWrite(file, buffer, c.count) : mmioRead(file, buffer, c.count);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(mmioSeek(file, 0, SEEK_CUR), 10);
    EXPECT_STREQ(buffer, "abcdefg");
    EXPECT_EQ(mmioClose(file, 0), 0u);
    // Compared only after the close, when bytes held back in the handle's buffer would have
    // reached the file.
    EXPECT_EQ(readFile(name), content);
}

INSTANTIATE_TEST_SUITE_P(Transfers, RefusedTest,
                         ::testing::Values(RefusedCase{"write_on_read_only", MMIO_READ, true, 4},
                                           RefusedCase{"read_on_write_only", MMIO_WRITE, false, 4},
                                           RefusedCase{"negative_write", MMIO_READWRITE, true, -2},
                                           RefusedCase{"negative_read", MMIO_READWRITE, false, -2},
                                           RefusedCase{"large_write_on_read_only", MMIO_READ, true,
                                                       -70000}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(TransferTest, ZeroCountsMoveNothing) {
    HMMIO file = openHundred(MMIO_READWRITE);
    ASSERT_NE(file, nullptr);
    // With a count of zero a null buffer is accepted, and the result is 0, not the -1 of a refused
    // transfer.
    EXPECT_EQ(mmioRead(file, nullptr, 0), 0);
    EXPECT_EQ(mmioWrite(file, nullptr, 0), 0);
    EXPECT_EQ(mmioSeek(file, 0, SEEK_CUR), 10);
    EXPECT_EQ(mmioClose(file, 0), 0u);
    EXPECT_EQ(readFile(name), content);
}

// A second handle on the same file sees what the first wrote once the first
// has flushed: the bytes are in the file, not only in the buffer.
TEST_F(TransferTest, FlushPutsTheBytesInTheFile) {
    HMMIO writer = openHundred(MMIO_READWRITE);
    ASSERT_NE(writer, nullptr);
    ASSERT_EQ(mmioWrite(writer, "WXYZ", 4), 4);
    // The four bytes are still in the writer's buffer, so the file on disk keeps its old contents
    // until the flush.
    EXPECT_EQ(readFile(name), content);
    ASSERT_EQ(mmioFlush(writer, 0), 0u);
    Bytes expected = content;
    // openHundred left the position at 10, so the write covers bytes 10 to 13.
    std::copy_n("WXYZ", 4, expected.begin() + 10);
    EXPECT_EQ(readFile(name), expected);
    EXPECT_EQ(mmioClose(writer, 0), 0u);
}

} // namespace
} // namespace mmiotest
