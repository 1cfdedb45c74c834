// Opening: which flags reach which files, what creating does to an existing
// file, and how the exclusive share mode keeps a second opener out.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "mmio.h"
#include "tests/platform/mmio/fixture.h"

namespace mmiotest {
namespace {

enum class Before { none, file, symlink, directory, fifo };

struct OpenCase {
    const char *name;
    Before before;
    DWORD flags;
    bool opens;
    bool emptied; // the old contents are gone after the open
};

const OpenCase kOpenCases[] = {
    {"read_missing", Before::none, MMIO_READ, false, false},
    {"read_existing", Before::file, MMIO_READ, true, false},
    {"write_missing", Before::none, MMIO_WRITE, false, false},
    {"write_existing_keeps", Before::file, MMIO_WRITE, true, false},
    {"readwrite_existing_keeps", Before::file, MMIO_READWRITE, true, false},
    {"create_write_missing", Before::none, MMIO_CREATE | MMIO_WRITE, true, true},
    {"create_write_empties", Before::file, MMIO_CREATE | MMIO_WRITE, true, true},
    {"create_readwrite_empties", Before::file, MMIO_CREATE | MMIO_READWRITE, true, true},
    {"create_read_refused", Before::file, MMIO_CREATE | MMIO_READ, false, false},
    {"both_access_bits_refused", Before::file, MMIO_WRITE | MMIO_READWRITE, false, false},
    {"directory_refused", Before::directory, MMIO_READ, false, false},
    {"symlink_followed", Before::symlink, MMIO_READ, true, false},
    {"exclusive_existing", Before::file, MMIO_READWRITE | MMIO_EXCLUSIVE, true, false},
    {"exclusive_create_empties", Before::file, MMIO_CREATE | MMIO_READWRITE | MMIO_EXCLUSIVE, true,
     true},
    {"exclusive_refuses_symlink", Before::symlink, MMIO_READ | MMIO_EXCLUSIVE, false, false},
    {"exclusive_create_refuses_symlink", Before::symlink,
     MMIO_CREATE | MMIO_READWRITE | MMIO_EXCLUSIVE, false, false},
    // Nothing writes into the FIFO, so a blocking open for reading or for
    // writing alone would wait for ever.
    {"exclusive_refuses_fifo", Before::fifo, MMIO_READ | MMIO_EXCLUSIVE, false, false},
    {"exclusive_write_refuses_fifo", Before::fifo, MMIO_WRITE | MMIO_EXCLUSIVE, false, false},
    {"exclusive_create_refuses_fifo", Before::fifo, MMIO_CREATE | MMIO_READWRITE | MMIO_EXCLUSIVE,
     false, false},
};

class OpenTest : public MmioTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenTest, OpensAndEmptiesAsTheFlagsSay) {
    const OpenCase &c = GetParam();
    const std::string target = scratch.file("target.bin");
    const std::string name = scratch.file("name.bin");
    const Bytes old = nonZeroPatternBytes(1000, 3);
    switch (c.before) {
    case Before::none:
        break;
    case Before::file:
        writeFile(name, old);
        break;
    case Before::symlink:
        writeFile(target, old);
        std::filesystem::create_symlink(target, name);
        break;
    case Before::directory:
        std::filesystem::create_directory(name);
        break;
    case Before::fifo:
        ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0);
        break;
    }
    HMMIO file = mmioOpenA(name.c_str(), nullptr, c.flags | MMIO_ALLOCBUF);
    EXPECT_EQ(file != nullptr, c.opens);
    if (file != nullptr) {
        EXPECT_EQ(mmioSeek(file, 0, SEEK_END), c.emptied ? 0 : 1000);
        EXPECT_EQ(mmioClose(file, 0), 0u);
    }
    if (c.before == Before::file || c.before == Before::symlink) {
        const std::string holder = c.before == Before::file ? name : target;
        EXPECT_EQ(readFile(holder), c.emptied ? Bytes{} : old);
    }
    if (c.before == Before::none) {
        EXPECT_EQ(std::filesystem::exists(name), c.opens);
    }
    if (c.before == Before::fifo) {
        EXPECT_TRUE(std::filesystem::is_fifo(name));
    }
}

INSTANTIATE_TEST_SUITE_P(Flags, OpenTest, ::testing::ValuesIn(kOpenCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(OpenTest, RefusesAnInfoRecordAndAMissingName) {
    const std::string name = scratch.file("a.bin");
    writeFile(name, {1, 2, 3});
    alignas(8) char record[128] = {};
    EXPECT_EQ(mmioOpenA(name.c_str(), reinterpret_cast<LPMMIOINFO>(record), MMIO_READ), nullptr);
    EXPECT_EQ(mmioOpenA(nullptr, nullptr, MMIO_READ), nullptr);
}

// A second exclusive opener of the same file fails and, even when it asks to
// create, leaves the first one's file as it is; once the first closes, the
// file can be had again.
TEST_F(OpenTest, ExclusiveSecondOpenerFailsWithoutEmptyingTheFile) {
    const std::string name = scratch.file("slot.tmp");
    const DWORD flags = MMIO_CREATE | MMIO_READWRITE | MMIO_EXCLUSIVE | MMIO_ALLOCBUF;
    HMMIO first = mmioOpenA(name.c_str(), nullptr, flags);
    ASSERT_NE(first, nullptr);
    const Bytes data = nonZeroPatternBytes(300, 4);
    ASSERT_EQ(mmioWrite(first, reinterpret_cast<const char *>(data.data()), 300), 300);
    ASSERT_EQ(mmioFlush(first, 0), 0u);

    EXPECT_EQ(mmioOpenA(name.c_str(), nullptr, flags), nullptr);
    EXPECT_EQ(mmioOpenA(name.c_str(), nullptr, MMIO_READ | MMIO_EXCLUSIVE), nullptr);
    EXPECT_EQ(readFile(name), data);
    EXPECT_EQ(mmioSeek(first, 0, SEEK_END), 300);

    // A plain opener is not an exclusive one and is let in.
    HMMIO reader = mmioOpenA(name.c_str(), nullptr, MMIO_READ);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(mmioClose(reader, 0), 0u);

    ASSERT_EQ(mmioClose(first, 0), 0u);
    HMMIO again = mmioOpenA(name.c_str(), nullptr, flags);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(mmioSeek(again, 0, SEEK_END), 0);
    EXPECT_EQ(mmioClose(again, 0), 0u);
}

// Descriptors of the layer never leak into programs this one starts.
TEST_F(OpenTest, DescriptorIsCloseOnExec) {
    const std::string name = scratch.file("c.bin");
    writeFile(name, {1});
    for (DWORD flags : {DWORD{MMIO_READ}, DWORD{MMIO_CREATE | MMIO_READWRITE | MMIO_EXCLUSIVE}}) {
        HMMIO file = mmioOpenA(name.c_str(), nullptr, flags | MMIO_ALLOCBUF);
        ASSERT_NE(file, nullptr);
        int found = 0;
        for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code error;
            auto link = std::filesystem::read_symlink(entry.path(), error);
            if (error || link != std::filesystem::path(name))
                continue;
            int fd = std::stoi(entry.path().filename().string());
            EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
            ++found;
        }
        EXPECT_EQ(found, 1);
        EXPECT_EQ(mmioClose(file, 0), 0u);
    }
}

TEST_F(OpenTest, CloseOfNullFails) {
    EXPECT_NE(mmioClose(nullptr, 0), 0u);
    EXPECT_NE(mmioFlush(nullptr, 0), 0u);
    mmioReserve(nullptr, 1000); // a hint, ignored without a handle
}

// The blocks a reservation sets aside are not part of the file: its size
// and bytes stay what was written, for every kind of handle.
TEST_F(OpenTest, ReservingKeepsSizeAndBytes) {
    const std::string name = scratch.file("r.bin");
    const Bytes old = nonZeroPatternBytes(700, 5);
    for (DWORD flags : {DWORD{MMIO_READ}, DWORD{MMIO_WRITE}, DWORD{MMIO_READWRITE},
                        DWORD{MMIO_CREATE | MMIO_READWRITE}}) {
        writeFile(name, old);
        HMMIO file = mmioOpenA(name.c_str(), nullptr, flags | MMIO_ALLOCBUF);
        ASSERT_NE(file, nullptr);
        const bool created = (flags & MMIO_CREATE) != 0;
        mmioReserve(file, 1 << 20);
        mmioReserve(file, 10);
        EXPECT_EQ(mmioSeek(file, 0, SEEK_END), created ? 0 : 700);
        EXPECT_EQ(mmioClose(file, 0), 0u);
        EXPECT_EQ(readFile(name), created ? Bytes{} : old);
    }
}

} // namespace
} // namespace mmiotest
