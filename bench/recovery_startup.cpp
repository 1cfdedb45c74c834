// zuvi-bench-recovery FOLDER [RUNS] [MIB]
//
// What the recovery check adds to start-up: the store's start-up steps for
// the temp files (open, emptying, the first headers) with the check before
// them, against the same steps without it, on temp files as three kinds of
// earlier run leave them:
//   empty     both temp files hold a start-up header and no sound;
//   clean     slot 0 holds a sound of MIB MiB (1024 by default) behind a
//             clean end's header, slot 1 an empty one;
//   crashed   the same sound behind a running program's header, as a kill
//             leaves it: the check keeps it as a .wav file.
// Each pair runs both sides once, on temp files made afresh and written out
// to the disk first (fsync), in the order with, without in odd pairs and the
// other way round in even ones. Columns: median of each side, median of the
// pairs' differences (not a difference of medians), and median of the time
// the check itself took inside the runs with it, in milliseconds.
// What still differs: without the check a crashed sound is emptied away
// (the file system frees its blocks inside the open), with it the file is
// renamed and its blocks stay; a kept file is deleted after its run,
// outside the timing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/stats.h"
#include "store/recovery.h"
#include "store/slots.h"

namespace {

enum class Kind { empty, clean, crashed };

struct Setup {
    std::string folder;
    uint64_t soundBytes;
    std::string model; // a clean temp file holding the sound, copied for each run
};

std::string tempName(const Setup &s, int slot) {
    return s.folder + (slot == 0 ? "/zuvif.tmp" : "/zuvis.tmp");
}

TempFileHeader headerFor(uint32_t length, uint32_t riffSize) {
    TempFileHeader h{};
    std::memcpy(h.riffTag, "RIFF", 4);
    h.riffSize = riffSize;
    std::memcpy(h.waveTag, "WAVE", 4);
    std::memcpy(h.fmtTag, "fmt ", 4);
    h.fmtSize = 20;
    buildPcmFormat(&h.format, 2, 16, 44100);
    std::memcpy(h.dataTag, "data", 4);
    h.dataLength = length;
    return h;
}

void die(const char *what) {
    std::perror(what);
    std::exit(1);
}

void writeWhole(int fd, const void *bytes, size_t length, off_t at) {
    if (pwrite(fd, bytes, length, at) != static_cast<ssize_t>(length))
        die("pwrite");
}

void makeModel(Setup &s) {
    s.model = s.folder + "/model.tmp";
    struct stat status;
    if (stat(s.model.c_str(), &status) == 0 &&
        static_cast<uint64_t>(status.st_size) == 48 + s.soundBytes)
        return;
    int fd = open(s.model.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    if (fd < 0)
        die("model");
    TempFileHeader h = headerFor(static_cast<uint32_t>(s.soundBytes),
                                 cleanRiffSize(static_cast<uint32_t>(s.soundBytes)));
    writeWhole(fd, &h, sizeof h, 0);
    std::vector<unsigned char> block(1 << 20);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<unsigned char>(i * 2654435761u >> 13);
    for (uint64_t done = 0; done < s.soundBytes; done += block.size())
        writeWhole(fd, block.data(), std::min<uint64_t>(block.size(), s.soundBytes - done),
                   static_cast<off_t>(48 + done));
    fsync(fd);
    close(fd);
}

void writeEmptyTemp(const std::string &name) {
    int fd = open(name.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    if (fd < 0)
        die("temp");
    TempFileHeader h = headerFor(0, HeaderUnsaved);
    writeWhole(fd, &h, sizeof h, 0);
    fsync(fd);
    close(fd);
}

void copyModel(const Setup &s, const std::string &name, uint32_t riffSize) {
    int from = open(s.model.c_str(), O_RDONLY);
    int to = open(name.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    if (from < 0 || to < 0)
        die("copy");
    for (uint64_t left = 48 + s.soundBytes; left > 0;) {
        ssize_t moved = copy_file_range(from, nullptr, to, nullptr, left, 0);
        if (moved <= 0)
            die("copy_file_range");
        left -= static_cast<uint64_t>(moved);
    }
    writeWhole(to, &riffSize, sizeof riffSize, 4);
    fsync(to);
    close(from);
    close(to);
}

void prepare(const Setup &s, Kind kind) {
    for (const auto &entry : std::filesystem::directory_iterator(s.folder)) {
        std::string name = entry.path().filename().string();
        if (name.rfind("zuviwin-recovered-", 0) == 0)
            std::filesystem::remove(entry.path());
    }
    if (kind == Kind::empty)
        writeEmptyTemp(tempName(s, 0));
    else
        copyModel(s, tempName(s, 0),
                  kind == Kind::clean ? cleanRiffSize(static_cast<uint32_t>(s.soundBytes))
                                      : HeaderUnsaved);
    writeEmptyTemp(tempName(s, 1));
}

// One start-up of the temp files, in milliseconds; *checked gets the time
// of the check alone.
double startUp(const Setup &s, bool check, double *checked = nullptr) {
    resetSlotStore();
    for (int slot = 0; slot < 2; ++slot)
        std::snprintf(slotStore.slots[slot].tempName, sizeof slotStore.slots[slot].tempName, "%s",
                      tempName(s, slot).c_str());
    RecoveredFiles kept;
    auto start = std::chrono::steady_clock::now();
    if (check && recoverTempFiles(&kept) != 0)
        die("recovery");
    auto opening = std::chrono::steady_clock::now();
    if (checked != nullptr)
        *checked = std::chrono::duration<double, std::milli>(opening - start).count();
    if (openTempFiles() != 0 || writeTempHeaders() != 0)
        die("start-up");
    auto end = std::chrono::steady_clock::now();
    closeTempFiles();
    return std::chrono::duration<double, std::milli>(end - start).count();
}


} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: zuvi-bench-recovery FOLDER [RUNS] [MIB]\n");
        return 2;
    }
    Setup s{argv[1], (argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1024) << 20, ""};
    int runs = argc > 2 ? std::atoi(argv[2]) : 7;
    std::filesystem::create_directories(s.folder);
    makeModel(s);
    std::printf("| temp files left | with the check ms | without ms | added ms (median of pairs) "
                "| the check alone ms |\n");
    std::printf("|---|---|---|---|---|\n");
    const struct {
        Kind kind;
        const char *name;
    } kinds[] = {{Kind::empty, "empty"},
                 {Kind::clean, "clean end, sound in slot 0"},
                 {Kind::crashed, "killed, sound in slot 0"}};
    for (const auto &k : kinds) {
        std::vector<double> with, without, added, alone;
        for (int i = 0; i < runs; ++i) {
            double a, b, c;
            if (i % 2 == 0) {
                prepare(s, k.kind);
                a = startUp(s, true, &c);
                prepare(s, k.kind);
                b = startUp(s, false);
            } else {
                prepare(s, k.kind);
                b = startUp(s, false);
                prepare(s, k.kind);
                a = startUp(s, true, &c);
            }
            with.push_back(a);
            without.push_back(b);
            added.push_back(a - b);
            alone.push_back(c);
        }
        std::printf("| %s | %.3f | %.3f | %.3f | %.3f |\n", k.name, median(with),
                    median(without), median(added), median(alone));
    }
    prepare(s, Kind::empty);
    return 0;
}
