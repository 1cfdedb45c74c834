// Real write failures: a device that is always full, a tiny file system that
// fills up, and a file size limit. A failure is reported by the call that met
// it, or for pages written behind by a later one, and bytes that could not be
// written are kept, so they fail again rather than vanish, and land once the
// file can take them.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>

#include "mmio.h"
#include "tests/platform/mmio/riff.h"

namespace mmiotest {
namespace {

constexpr int kSkip = 77;

// Runs `body` in a forked child and gives its exit status; the body reports
// what went wrong on stderr, which the test's output keeps.
int inChild(const std::function<int()> &body) {
    std::fflush(nullptr);
    pid_t child = ::fork();
    if (child == 0)
        ::_exit(body());
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

#define CHILD_CHECK(condition)                                                                     \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #condition);           \
            return 1;                                                                              \
        }                                                                                          \
    } while (0)

bool writeSamples(HMMIO file, const Bytes &bytes, bool &allAccepted) {
    allAccepted = true;
    for (size_t at = 0; at + 1 < bytes.size(); at += 2) {
        if (mmioSeek(file, static_cast<LONGLONG>(at), SEEK_SET) != static_cast<LONGLONG>(at))
            return false;
        if (mmioWrite(file, reinterpret_cast<const char *>(bytes.data() + at), 2) != 2)
            allAccepted = false;
    }
    return true;
}

bool isPrefix(const Bytes &part, const Bytes &whole) {
    return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

// How the dirty bytes meet the full device.
struct FullCase {
    const char *name;
    std::function<void(HMMIO)> act;
    bool closeFails; // dirty bytes are left for the close
};

const FullCase kFullCases[] = {
    {"flush_reports_and_keeps_reporting",
     [](HMMIO f) {
         EXPECT_EQ(mmioWrite(f, "abcdef", 6), 6);
         EXPECT_NE(mmioFlush(f, 0), 0u);
         EXPECT_NE(mmioFlush(f, 0), 0u);
     },
     true},
    {"large_write_fails_at_once",
     [](HMMIO f) {
         std::vector<char> piece(64000, 'x');
         EXPECT_EQ(mmioWrite(f, piece.data(), 64000), -1);
         EXPECT_EQ(mmioSeek(f, 0, SEEK_CUR), 0);
     },
     false},
    {"write_that_reuses_a_dirty_page_fails",
     [](HMMIO f) {
         // One byte in each of more pages than the handle keeps: the write that
         // needs a page back meets the failed write-back.
         LONG last = 0;
         int accepted = 0;
         for (int page = 0; page < 64 && last != -1; ++page) {
             mmioSeek(f, static_cast<LONGLONG>(page) << 16, SEEK_SET);
             last = mmioWrite(f, "p", 1);
             accepted += last == 1;
         }
         EXPECT_EQ(last, -1);
         EXPECT_GE(accepted, 1);
     },
     true},
    {"read_that_reuses_a_dirty_page_fails",
     [](HMMIO f) {
         // Dirty every other page until no more fit, then read a page
         // between them, inside the file's size.
         int page = 0;
         while (page < 128 && mmioSeek(f, static_cast<LONGLONG>(page) << 16, SEEK_SET) >= 0 &&
                mmioWrite(f, "p", 1) == 1)
             page += 2;
         ASSERT_LT(page, 128);
         char back = 0;
         mmioSeek(f, 0, SEEK_SET);
         EXPECT_EQ(mmioRead(f, &back, 1), 1); // still in memory
         EXPECT_EQ(back, 'p');
         mmioSeek(f, LONGLONG{1} << 16, SEEK_SET);
         EXPECT_EQ(mmioRead(f, &back, 1), -1);
     },
     true},
    {"chunks_then_close",
     [](HMMIO f) {
         MMCKINFO riff{};
         riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
         EXPECT_EQ(mmioCreateChunk(f, &riff, MMIO_CREATERIFF), 0u);
         EXPECT_EQ(mmioWrite(f, "data", 4), 4);
         EXPECT_EQ(mmioAscend(f, &riff, 0), 0u);
     },
     true},
};

class FullDeviceTest : public MmioTest, public ::testing::WithParamInterface<FullCase> {};

TEST_P(FullDeviceTest, FailureIsReportedWhereItIsMet) {
    if (::access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    HMMIO file = mmioOpenA("/dev/full", nullptr, MMIO_READWRITE | MMIO_ALLOCBUF);
    ASSERT_NE(file, nullptr);
    GetParam().act(file);
    EXPECT_EQ(mmioClose(file, 0) != 0, GetParam().closeFails);
}

INSTANTIATE_TEST_SUITE_P(Calls, FullDeviceTest, ::testing::ValuesIn(kFullCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(FullDeviceTest, CleanHandleClosesWithoutError) {
    HMMIO file = mmioOpenA("/dev/full", nullptr, MMIO_WRITE | MMIO_ALLOCBUF);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(mmioClose(file, 0), 0u);
}

// Fills the file system with a filler file, writes samples that cannot go
// out, then frees the space: the same handle's next flush writes them all.
TEST_F(MmioTest, FullFileSystemKeepsDirtyBytesUntilThereIsRoom) {
    const std::string dir = scratch.path();
    const std::string name = dir + "/slot.tmp";
    const std::string filler = dir + "/filler";
    const Bytes samples = nonZeroPatternBytes(20000, 5);
    int status = inChild([&] {
        if (!testwav::mountTinyTmpfs(dir, 64).empty())
            return kSkip;
        std::FILE *fill = std::fopen(filler.c_str(), "wb");
        CHILD_CHECK(fill != nullptr);
        std::vector<char> block(4096, 'f');
        while (std::fwrite(block.data(), 1, block.size(), fill) == block.size() &&
               std::fflush(fill) == 0) {
        }
        std::fclose(fill);

        HMMIO file = mmioOpenA(name.c_str(), nullptr, MMIO_CREATE | MMIO_READWRITE | MMIO_ALLOCBUF);
        CHILD_CHECK(file != nullptr);
        bool accepted = false;
        CHILD_CHECK(writeSamples(file, samples, accepted));
        CHILD_CHECK(accepted); // all in one page: nothing had to go out yet
        CHILD_CHECK(mmioFlush(file, 0) != 0);
        CHILD_CHECK(mmioFlush(file, 0) != 0);
        CHILD_CHECK(::unlink(filler.c_str()) == 0);
        CHILD_CHECK(mmioFlush(file, 0) == 0);
        CHILD_CHECK(mmioClose(file, 0) == 0);
        CHILD_CHECK(readFile(name) == samples);
        return 0;
    });
    if (status == kSkip)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    EXPECT_EQ(status, 0);
}

// More samples than the file system holds: a write-back stops part way, the
// failure is reported, and what is on disk is the start of what was written.
TEST_F(MmioTest, FileSystemFillingPartWayReportsTheFailure) {
    const std::string dir = scratch.path();
    const std::string name = dir + "/slot.tmp";
    const Bytes samples = nonZeroPatternBytes(300000, 6);
    int status = inChild([&] {
        if (!testwav::mountTinyTmpfs(dir, 64).empty())
            return kSkip;
        HMMIO file = mmioOpenA(name.c_str(), nullptr, MMIO_CREATE | MMIO_READWRITE | MMIO_ALLOCBUF);
        CHILD_CHECK(file != nullptr);
        bool accepted = false;
        CHILD_CHECK(writeSamples(file, samples, accepted));
        CHILD_CHECK(mmioClose(file, 0) != 0);
        Bytes onDisk = readFile(name);
        CHILD_CHECK(onDisk.size() < samples.size());
        CHILD_CHECK(isPrefix(onDisk, samples));
        return 0;
    });
    if (status == kSkip)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    EXPECT_EQ(status, 0);
}

// A file size limit that cuts a page's write-back in the middle (a partial
// write, then EFBIG): the flush fails, fails again, and succeeds with all
// bytes once the limit is lifted.
TEST_F(MmioTest, FileSizeLimitCutsAWriteBackAndTheRestFollowsLater) {
    const std::string name = scratch.file("limited.tmp");
    const Bytes samples = nonZeroPatternBytes(150000, 7);
    int status = inChild([&] {
        CHILD_CHECK(testwav::limitFileSize(100000).empty());
        HMMIO file = mmioOpenA(name.c_str(), nullptr, MMIO_CREATE | MMIO_READWRITE | MMIO_ALLOCBUF);
        CHILD_CHECK(file != nullptr);
        bool accepted = false;
        CHILD_CHECK(writeSamples(file, samples, accepted));
        CHILD_CHECK(accepted);
        CHILD_CHECK(mmioFlush(file, 0) != 0);
        Bytes cut = readFile(name);
        CHILD_CHECK(cut.size() == 100000);
        CHILD_CHECK(isPrefix(cut, samples));
        CHILD_CHECK(mmioFlush(file, 0) != 0);
        CHILD_CHECK(testwav::liftFileSizeLimit().empty());
        CHILD_CHECK(mmioClose(file, 0) == 0);
        CHILD_CHECK(readFile(name) == samples);
        return 0;
    });
    EXPECT_EQ(status, 0);
}

// Pages written back behind the writer: the limit is met by a page that went
// back while later samples were still being written. A later call reports it;
// until then and after, the same handle reads back every byte it accepted;
// once the limit is lifted the flush puts them all in the file, in order.
TEST_F(MmioTest, FileSizeLimitMetBehindTheWritesIsReportedLaterAndNothingIsLost) {
    const std::string name = scratch.file("behind.tmp");
    const Bytes samples =
        nonZeroPatternBytes(4 << 20, 8); // 64 pages, four times what a handle keeps
    int status = inChild([&] {
        CHILD_CHECK(testwav::limitFileSize(300000).empty());
        HMMIO file = mmioOpenA(name.c_str(), nullptr, MMIO_CREATE | MMIO_READWRITE | MMIO_ALLOCBUF);
        CHILD_CHECK(file != nullptr);
        size_t accepted = 0;
        while (accepted + 1 < samples.size()) {
            mmioSeek(file, static_cast<LONGLONG>(accepted), SEEK_SET);
            if (mmioWrite(file, reinterpret_cast<const char *>(samples.data() + accepted), 2) != 2)
                break;
            accepted += 2;
        }
        CHILD_CHECK(accepted + 1 < samples.size()); // some write met the limit
        CHILD_CHECK(accepted > 300000);             // but not the one that crossed it
        Bytes expected(samples.begin(), samples.begin() + static_cast<long>(accepted));

        // The last samples written are still in the handle's pages.
        char last[2] = {};
        CHILD_CHECK(mmioSeek(file, static_cast<LONGLONG>(accepted - 2), SEEK_SET) >= 0);
        CHILD_CHECK(mmioRead(file, last, 2) == 2);
        CHILD_CHECK(std::memcmp(last, expected.data() + accepted - 2, 2) == 0);
        CHILD_CHECK(mmioFlush(file, 0) != 0);
        Bytes cut = readFile(name);
        CHILD_CHECK(cut.size() == 300000);
        CHILD_CHECK(isPrefix(cut, samples));

        CHILD_CHECK(testwav::liftFileSizeLimit().empty());
        CHILD_CHECK(mmioFlush(file, 0) == 0);
        Bytes back(accepted);
        CHILD_CHECK(mmioSeek(file, 0, SEEK_SET) == 0);
        CHILD_CHECK(mmioRead(file, reinterpret_cast<char *>(back.data()),
                             static_cast<LONG>(accepted)) == static_cast<LONG>(accepted));
        CHILD_CHECK(back == expected);
        CHILD_CHECK(mmioClose(file, 0) == 0);
        CHILD_CHECK(readFile(name) == expected);
        return 0;
    });
    EXPECT_EQ(status, 0);
}

// A copy's pieces of 64000 bytes go through the pages too, which straddle
// them. Under a limit, for a handle that can read back and for one that
// cannot: some piece is refused (the position stays), the flush fails, the
// file holds exactly what the limit allows, and once it is lifted the close
// puts every accepted piece in the file, in order.
TEST_F(MmioTest, FileSizeLimitMetByCopyPiecesKeepsEveryAcceptedPiece) {
    const Bytes pieces = nonZeroPatternBytes(40 * 64000, 9); // 2.4 MiB, more than a handle keeps
    for (DWORD access : {DWORD{MMIO_WRITE}, DWORD{MMIO_READWRITE}}) {
        SCOPED_TRACE(access == MMIO_WRITE ? "write only" : "read and write");
        const std::string name = scratch.file(access == MMIO_WRITE ? "w.tmp" : "rw.tmp");
        int status = inChild([&] {
            CHILD_CHECK(testwav::limitFileSize(300000).empty());
            HMMIO file = mmioOpenA(name.c_str(), nullptr, MMIO_CREATE | access | MMIO_ALLOCBUF);
            CHILD_CHECK(file != nullptr);
            size_t accepted = 0;
            while (accepted < pieces.size() &&
                   mmioWrite(file, reinterpret_cast<const char *>(pieces.data() + accepted),
                             64000) == 64000)
                accepted += 64000;
            CHILD_CHECK(accepted < pieces.size());
            CHILD_CHECK(accepted > 300000);
            CHILD_CHECK(mmioSeek(file, 0, SEEK_CUR) == static_cast<LONGLONG>(accepted));
            CHILD_CHECK(mmioFlush(file, 0) != 0);
            Bytes cut = readFile(name);
            CHILD_CHECK(cut.size() == 300000);
            CHILD_CHECK(isPrefix(cut, pieces));
            CHILD_CHECK(testwav::liftFileSizeLimit().empty());
            CHILD_CHECK(mmioClose(file, 0) == 0);
            // The refused piece may have left its first bytes, never more.
            Bytes whole = readFile(name);
            CHILD_CHECK(whole.size() >= accepted && whole.size() < accepted + 64000);
            CHILD_CHECK(isPrefix(whole, pieces));
            return 0;
        });
        EXPECT_EQ(status, 0);
    }
}

} // namespace
} // namespace mmiotest
