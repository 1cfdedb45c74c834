/*
 * Gives the fuzz targets their checks and their files on disk, through plain POSIX calls. A check
 * that does not hold prints its message and aborts, and the helpers here use the same check for
 * their own failures. The work folder's path and file names are kept in two statics, because the
 * exit handler that removes them takes no arguments.
 */
#include "tests/fuzz/fuzzwork.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

void broken(const char *what) {
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
}

void check(bool holds, const char *what) {
    if (!holds)
        broken(what);
}

void writeWhole(const std::string &path, const uint8_t *bytes, size_t size) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    check(fd >= 0, "cannot make the input file");
    while (size > 0) {
        // One write may take fewer bytes than asked, so the loop goes on from where it stopped.
        ssize_t put = write(fd, bytes, size);
        check(put > 0, "cannot write the input file");
        bytes += put;
        size -= static_cast<size_t>(put);
    }
    close(fd);
}

riffmodel::Bytes readWhole(const std::string &path) {
    riffmodel::Bytes bytes;
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return bytes;
    uint8_t piece[65536];
    ssize_t got;
    while ((got = read(fd, piece, sizeof piece)) > 0)
        bytes.insert(bytes.end(), piece, piece + got);
    close(fd);
    return bytes;
}

static std::string workFolder;
static std::vector<std::string> workFiles;

// The folder goes only once it is empty, so a target must name each file it makes there.
static void removeWorkFolder() {
    for (const std::string &name : workFiles)
        unlink((workFolder + "/" + name).c_str());
    rmdir(workFolder.c_str());
}

std::string makeWorkFolder(const char *prefix, std::initializer_list<const char *> files) {
    const char *base = std::getenv("TMPDIR");
    char buffer[4096];
    // An empty TMPDIR counts as unset. mkdtemp then replaces the six X's in this buffer, so the
    // buffer holds the real path afterwards.
    std::snprintf(buffer, sizeof buffer, "%s/%s.XXXXXX", base && *base ? base : "/tmp", prefix);
    check(mkdtemp(buffer) != nullptr, "no work folder");
    workFolder = buffer;
    workFiles.assign(files.begin(), files.end());
    std::atexit(removeWorkFolder);
    return workFolder;
}
