// Sample access: where a sample lies in a temp file, how each depth is
// stored, and what happens at the edges (unsupported depths, positions past
// 512 MiB and 4 GiB, a write the file system refuses).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "mmio.h"
#include "store/samples.h"
#include "store/slots.h"
#include "tests/support/scratch.h"
#include "tests/support/testwav.h"

namespace {

using testwav::Bytes;

// A plain file opened as the temp files are, filled with known bytes.
class SampleFileTest : public ::testing::Test {
  protected:
    // Each test starts on a newly created file. MMIO_ALLOCBUF makes the handle buffered, so bytes
    // written through it may not be on disk until a flush.
    void SetUp() override {
        path = folder.file("samples.tmp");
        file = mmioOpenA(path.c_str(), nullptr, MMIO_ALLOCBUF | MMIO_CREATE | MMIO_READWRITE);
        ASSERT_NE(file, nullptr);
    }
    // A null handle means the test has already closed the file, or that it could not be opened.
    void TearDown() override {
        if (file != nullptr)
            mmioClose(file, 0);
    }
    // Overwrites from the start but does not truncate: after a shorter fill, the tail of a longer
    // one would remain. It leaves the position just past the bytes written.
    void fill(const Bytes &bytes) {
        ASSERT_EQ(mmioSeek(file, 0, SEEK_SET), 0);
        ASSERT_EQ(mmioWrite(file, reinterpret_cast<const char *>(bytes.data()),
                            static_cast<LONG>(bytes.size())),
                  static_cast<LONG>(bytes.size()));
    }
    // Reads by path, apart from the handle, so the flush has to come first or buffered writes
    // would be missed.
    Bytes onDisk() {
        EXPECT_EQ(mmioFlush(file, 0), 0u);
        return testwav::readFile(path);
    }
    // A seek of zero from the current position reports it without moving it.
    LONGLONG position() { return mmioSeek(file, 0, SEEK_CUR); }

    testwav::ScratchFolder folder;
    std::string path;
    HMMIO file = nullptr;
};

// Differs from every byte the tests write over it, so a missing or stray write shows up in a
// comparison.
constexpr uint8_t Blank = 0xEE;
Bytes blank(size_t n = 128) {
    return Bytes(n, Blank);
}

// Byte i of the file is i, so a read tells where it looked.
Bytes positionsAsBytes(size_t n = 256) {
    Bytes bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>(i);
    return bytes;
}

TEST_F(SampleFileTest, EightBitSamplesReadAsTheStoredByteMinus128) {
    struct Case {
        uint8_t stored;
        int16_t value;
    };
    const Case cases[] = {{0, -128}, {1, -127}, {127, -1}, {128, 0}, {129, 1}, {255, 127}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "stored " << int{c.stored});
        Bytes bytes = blank();
        // Frame 0 of a mono sound lies right at the data offset, 48.
        bytes[48] = c.stored;
        fill(bytes);
        EXPECT_EQ(readSample(file, 48, 0, 1, 0, 8), c.value);
    }
}

// The value is limited to -128..127 first and then raised by 128: 300 becomes 127 and is stored as
// 255, -300 becomes -128 and is stored as 0. Without the clamp, 128 would wrap to 0.
TEST_F(SampleFileTest, EightBitWritesAreClampedAndOffsetBy128) {
    struct Case {
        int16_t value;
        uint8_t stored;
    };
    const Case cases[] = {{300, 255}, {-300, 0}, {-1, 127},    {0, 128},    {127, 255}, {128, 255},
                          {-128, 0},  {-129, 0}, {32767, 255}, {-32768, 0}, {1, 129}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "value " << c.value);
        // Refilled for each case, so that an earlier case's byte cannot pass for this one's.
        fill(blank());
        EXPECT_EQ(writeSample(file, 48, 0, 1, 0, 8, c.value), 1);
        Bytes expected = blank();
        expected[48] = c.stored;
        EXPECT_EQ(onDisk(), expected);
    }
}

TEST_F(SampleFileTest, SixteenBitSamplesAreSignedLittleEndianBothWays) {
    struct Case {
        uint8_t low, high;
        int16_t value;
    };
    // The low byte comes first: 300 is 0x012C, stored as 2C 01, and -2 is 0xFFFE, stored as FE FF.
    const Case cases[] = {{0x00, 0x80, -32768}, {0xFF, 0x7F, 32767}, {0xFE, 0xFF, -2},
                          {0x01, 0x00, 1},      {0x00, 0x01, 256},   {0x00, 0x00, 0},
                          {0x2C, 0x01, 300}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "value " << c.value);
        Bytes bytes = blank();
        bytes[48] = c.low;
        bytes[49] = c.high;
        fill(bytes);
        EXPECT_EQ(readSample(file, 48, 0, 1, 0, 16), c.value);
        // A 16-bit value is stored as it comes: no clamp, no offset.
        fill(blank());
        EXPECT_EQ(writeSample(file, 48, 0, 1, 0, 16, c.value), 2);
        EXPECT_EQ(onDisk(), bytes);
    }
}

// The position is dataOffset + (frame * channels + channel) * bits / 8. For frame 3, channel 1 of
// 16-bit stereo at 48 that is 48 + 7 * 2 = 62. Positions must stay inside the 256 bytes the tests
// fill, with room for a second byte at 16 bits.
struct Place {
    uint32_t dataOffset;
    uint16_t channels;
    uint16_t bits;
    uint32_t frame;
    uint16_t channel;
    size_t position;
};
const Place places[] = {
    {48, 1, 8, 10, 0, 58}, {48, 2, 8, 10, 1, 69}, {48, 2, 8, 0, 1, 49},
    {48, 2, 16, 3, 1, 62}, {48, 2, 16, 3, 0, 60}, {48, 1, 16, 5, 0, 58},
    {48, 2, 16, 0, 0, 48}, {0, 1, 16, 7, 0, 14},  {100, 2, 8, 20, 0, 140},
};

std::string describe(const Place &p) {
    return testing::PrintToString(p.channels) + " channels, " + testing::PrintToString(p.bits) +
           " bits, frame " + testing::PrintToString(p.frame) + ", channel " +
           testing::PrintToString(p.channel);
}

TEST_F(SampleFileTest, ASampleIsReadFromItsInterleavedPosition) {
    fill(positionsAsBytes());
    for (const Place &p : places) {
        SCOPED_TRACE(describe(p));
        // Worked out from the position alone: at 58 an 8-bit sample reads 58 - 128 = -70, and at
        // 62 a 16-bit one reads bytes 62 and 63, 0x3F3E.
        int16_t expected = p.bits == 8 ? static_cast<int16_t>(p.position - 128)
                                       : static_cast<int16_t>(p.position | ((p.position + 1) << 8));
        EXPECT_EQ(readSample(file, p.dataOffset, p.frame, p.channels, p.channel, p.bits), expected);
    }
}

TEST_F(SampleFileTest, ASampleIsWrittenAtItsInterleavedPositionAndNowhereElse) {
    for (const Place &p : places) {
        SCOPED_TRACE(describe(p));
        fill(blank(256));
        Bytes expected = blank(256);
        if (p.bits == 8) {
            EXPECT_EQ(writeSample(file, p.dataOffset, p.frame, p.channels, p.channel, 8, 37), 1);
            expected[p.position] = 37 + 128;
        } else {
            // The two bytes differ, so swapping them would be noticed.
            EXPECT_EQ(writeSample(file, p.dataOffset, p.frame, p.channels, p.channel, 16, 0x1234),
                      2);
            expected[p.position] = 0x34;
            expected[p.position + 1] = 0x12;
        }
        EXPECT_EQ(onDisk(), expected);
    }
}

TEST_F(SampleFileTest, OtherDepthsPositionTheFileAndMoveNoBytes) {
    struct Case {
        uint16_t bits;
        LONGLONG position; // of frame 10 of a mono sound at offset 48
    };
    // Bits are multiplied before dividing by 8: frame 10 at 4 bits is 40 / 8 = 5 bytes in, at 53.
    // Dividing first would give 0 bytes and leave it at 48.
    const Case cases[] = {{24, 78}, {4, 53}, {32, 88}, {0, 48}, {12, 63}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits");
        fill(positionsAsBytes());
        // Rewound before each call, so the position checked afterwards can only come from that
        // call's own seek.
        ASSERT_EQ(mmioSeek(file, 0, SEEK_SET), 0);
        EXPECT_EQ(readSample(file, 48, 10, 1, 0, c.bits), 0);
        EXPECT_EQ(position(), c.position);
        ASSERT_EQ(mmioSeek(file, 0, SEEK_SET), 0);
        EXPECT_EQ(writeSample(file, 48, 10, 1, 0, c.bits, 0x7777), -1);
        EXPECT_EQ(position(), c.position);
        EXPECT_EQ(onDisk(), positionsAsBytes());
    }
}

// The file ends at 60, while these samples would lie at 1048 and 4050. Silence is 0 even at 8
// bits, where a zero byte taken as a sample would give -128.
TEST_F(SampleFileTest, AReadPastTheEndOfTheFileGivesSilence) {
    fill(positionsAsBytes(60));
    EXPECT_EQ(readSample(file, 48, 1000, 1, 0, 8), 0);
    EXPECT_EQ(readSample(file, 48, 1000, 2, 1, 16), 0);
}

// A .WAV file can state up to 4 GiB of samples; in 32 bits the position of
// a sample past 512 MiB would wrap round onto the start of the sound.
TEST_F(SampleFileTest, PositionsPast512MiBAnd4GiBAreExact) {
    struct Far {
        const char *name;
        uint16_t channels, bits;
        uint32_t frame;
        uint16_t channel;
        int64_t position;
        // The wrap is in the bit count: (2^29 + 3) * 8 is 2^32 + 24, which 32 bits cut to 24, or 3
        // bytes, giving 48 + 3 = 51. The stereo case keeps 176 bits, or 22 bytes, giving 70.
        int64_t wrapped; // where 32-bit arithmetic would have put it
    };
    const Far cases[] = {
        {"8-bit mono past 512 MiB", 1, 8, (1u << 29) + 3, 0, 48 + (int64_t{1} << 29) + 3, 51},
        {"16-bit stereo past 4 GiB", 2, 16, (1u << 30) + 5, 1, 48 + (int64_t{1} << 32) + 22, 70},
    };
    for (const Far &c : cases) {
        SCOPED_TRACE(c.name);
        std::string farPath = folder.file(std::string("far-") + std::to_string(c.bits) + ".tmp");
        HMMIO far =
            mmioOpenA(farPath.c_str(), nullptr, MMIO_ALLOCBUF | MMIO_CREATE | MMIO_READWRITE);
        ASSERT_NE(far, nullptr);
        // Covers both wrapped positions, 51 and 70, so a misplaced write would land on a known
        // byte.
        Bytes start = blank(256);
        ASSERT_EQ(mmioWrite(far, reinterpret_cast<const char *>(start.data()), 256), 256);
        int32_t written = writeSample(far, 48, c.frame, c.channels, c.channel, c.bits, 77);
        // The write may only have reached the buffer, so the flush is what brings out a refusal by
        // the file system.
        if (written == -1 || mmioFlush(far, 0) != 0) {
            mmioClose(far, 0);
            GTEST_SKIP() << "this file system cannot hold a sparse file that large";
        }
        EXPECT_EQ(written, c.bits / 8);
        EXPECT_EQ(readSample(far, 48, c.frame, c.channels, c.channel, c.bits), 77);
        EXPECT_EQ(mmioClose(far, 0), 0u);

        // Checked through a separate descriptor, because readSample would agree with writeSample
        // if both wrapped the same way.
        int fd = open(farPath.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        uint8_t stored[2] = {0, 0};
        EXPECT_EQ(pread(fd, stored, c.bits / 8, c.position), c.bits / 8);
        if (c.bits == 8) {
            EXPECT_EQ(stored[0], 77 + 128);
        } else {
            EXPECT_EQ(stored[0], 77);
            EXPECT_EQ(stored[1], 0);
        }
        uint8_t near = 0;
        EXPECT_EQ(pread(fd, &near, 1, c.wrapped), 1);
        EXPECT_EQ(near, Blank) << "the write wrapped round";
        close(fd);
        unlink(farPath.c_str());
    }
}

// The file layer buffers writes; a write it cannot store must still come
// back as -1 from some writeSample of the run, so an operation can stop.
TEST_F(SampleFileTest, AWriteTheFileSystemRefusesIsReported) {
    // The child opens the path with a handle of its own. Clearing the pointer keeps TearDown from
    // closing this one twice.
    mmioClose(file, 0);
    file = nullptr;
    // The size limit is set in a child process so that it does not bind the tests that follow. The
    // outcome comes back as text, which the parent judges.
    testwav::ChildReport child = testwav::runInChild([this]() -> std::string {
        HMMIO out = mmioOpenA(path.c_str(), nullptr, MMIO_ALLOCBUF | MMIO_CREATE | MMIO_READWRITE);
        if (out == nullptr)
            return "no file";
        std::string why = testwav::limitFileSize(1 << 20);
        if (!why.empty())
            return "skip: " + why;
        // Samples a page apart, all past the limit: the file layer must write
        // some of them back long before the end.
        for (uint32_t page = 0; page < 1024; ++page) {
            if (writeSample(out, 48, (2u << 20) + page * 65536u, 1, 0, 8, 5) == -1)
                return "reported at page " + std::to_string(page);
        }
        return "never reported";
    });
    ASSERT_TRUE(child.exitedNormally);
    if (child.text.rfind("skip: ", 0) == 0)
        GTEST_SKIP() << child.text;
    // Only the start of the text is compared, since the page at which the failure surfaces depends
    // on the buffering.
    EXPECT_EQ(child.text.rfind("reported at page ", 0), 0u) << child.text;
}

} // namespace
