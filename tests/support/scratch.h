// Scratch folders, child processes and the real ways a write can fail (a
// full file system, a file-size limit), for tests that work on real files.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace testwav {

// A fresh folder under $TMPDIR (or /tmp), removed with its contents at the end.
class ScratchFolder {
  public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }
    // Names of the entries in the folder, sorted.
    std::vector<std::string> entries() const;

  private:
    std::string path_;
};

// What a child process reported: how it ended and the text its body returned.
struct ChildReport {
    bool exitedNormally;
    int exitCode;
    std::string text;
};

// Runs body in a forked child and gives back the text it returns. A child
// can change what a test process must not: its mounts, its limits, its
// signal handling. Nothing the child changes in memory comes back.
ChildReport runInChild(const std::function<std::string()> &body);

// Inside a child only: a private mount namespace with a tmpfs of sizeKib
// KiB mounted over folder. "" on success, otherwise why it could not be done
// (not root, no namespaces), for the test to skip with.
std::string mountTinyTmpfs(const std::string &folder, unsigned sizeKib);
// In this process: a tmpfs of sizeKib KiB over folder, seen by this thread
// alone (its mount namespace is made its own first) and taken away at the
// end. For tests that run the program in-process, which cannot fork.
class TinyDisk {
  public:
    TinyDisk(const std::string &folder, unsigned sizeKib);
    ~TinyDisk();
    TinyDisk(const TinyDisk &) = delete;
    TinyDisk &operator=(const TinyDisk &) = delete;
    // "" when the tmpfs is there, otherwise why not, for the test to skip with.
    const std::string &why() const { return why_; }

  private:
    std::string folder_;
    std::string why_;
};

// Inside a child only: files may grow to at most bytes; a write past that
// fails with EFBIG instead of killing the process. "" or why not.
std::string limitFileSize(unsigned long bytes);
// Inside a child only: files may grow as far as they could before the limit.
std::string liftFileSizeLimit();

// Whether this build runs under a sanitizer, whose shadow memory takes more
// address space than any limit a test could set.
bool underSanitizer();
// The process may map at most headroom bytes more than it maps now: an
// allocation past that fails as it would on a machine without the memory.
// "" or why not (a build under a sanitizer). In a child, or lifted again.
std::string limitAddressSpace(unsigned long long headroom);
std::string liftAddressSpaceLimit();

// A program run to its end, with what it printed.
struct ProgramRun {
    int exitCode; // -1 when it did not exit normally
    std::string out;
    std::string err;
};
// Runs argv[0] with the given arguments and extra environment entries
// ("NAME=value"), standard input closed.
ProgramRun runProgram(const std::vector<std::string> &argv,
                      const std::vector<std::string> &environment = {});

// Whether a program of that name can be found on PATH.
bool onPath(const std::string &program);

} // namespace testwav
