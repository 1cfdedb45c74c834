/*
 * Gives tests real temporary folders, forked children, program runs and failures made by the
 * kernel. A forked body sends its string to the parent through a pipe, while a whole program
 * writes into two temporary files that are read once it has ended. The disk and limit helpers act
 * on the caller itself and report by string: empty means done, anything else says why not. A limit
 * sets just the soft value, which is what lets the lift functions raise it again up to the hard
 * one. A failed fork, pipe, folder or capture file throws instead.
 */
#include "tests/support/scratch.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace testwav {

ScratchFolder::ScratchFolder() {
    const char *base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset; otherwise the folder would land directly under the root.
    std::string name = std::string(base && *base ? base : "/tmp") + "/zuvi-test.XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable copy with its own
    // terminating zero.
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr)
        throw std::runtime_error("cannot make a scratch folder under " + name);
    path_ = buffer.data();
}

ScratchFolder::~ScratchFolder() {
    // With an error code remove_all reports a failure instead of throwing it, and an exception
    // leaving a destructor would end the test program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> ScratchFolder::entries() const {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(path_))
        names.push_back(entry.path().filename().string());
    // The directory iterator promises no order, so the sort is what makes results comparable.
    std::sort(names.begin(), names.end());
    return names;
}

// Reads to end of file, which on a pipe comes only once every copy of the write end is closed. An
// interrupted read is tried again; any other error ends the loop and keeps the text so far.
static std::string readAll(int fd) {
    std::string text;
    char piece[4096];
    for (;;) {
        ssize_t got = read(fd, piece, sizeof piece);
        if (got > 0)
            text.append(piece, static_cast<size_t>(got));
        else if (got == 0 || errno != EINTR)
            break;
    }
    return text;
}

// A single write may take fewer bytes than asked, so done moves on by what was accepted. An error
// other than an interruption ends it with no report.
static void writeAll(int fd, const std::string &text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t put = write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return;
        done += static_cast<size_t>(put);
    }
}

ChildReport runInChild(const std::function<std::string()> &body) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        throw std::runtime_error("pipe failed");
    // Text still buffered here would be copied into the child and could be printed twice.
    std::fflush(nullptr);
    pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        close(pipeEnds[0]);
        // Nothing may unwind out of here: the copy would go on running the
        // test program's other tests. No exit handlers either; they belong
        // to the test process, not to this copy.
        int code = 0;
        try {
            writeAll(pipeEnds[1], body());
        } catch (const std::exception &e) {
            // The message takes the same way as a normal result; exit code 1 tells the two apart.
            writeAll(pipeEnds[1], std::string("exception: ") + e.what());
            code = 1;
        } catch (...) {
            code = 1;
        }
        close(pipeEnds[1]);
        _exit(code);
    }
    // While the parent holds its own write end, readAll below would never see the end of the pipe.
    close(pipeEnds[1]);
    // Read before waiting: a child whose text overfills the pipe blocks until someone reads, and a
    // parent already in waitpid would wait for it forever.
    ChildReport report{false, -1, readAll(pipeEnds[0])};
    close(pipeEnds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    report.exitedNormally = WIFEXITED(status);
    // A child ended by a signal has no exit code and gets -1, with whatever text it sent before.
    report.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return report;
}

// The order matters: first a namespace of its own, then private propagation, and only then the
// mount. A failure in the middle leaves the caller in the new namespace.
std::string mountTinyTmpfs(const std::string &folder, unsigned sizeKib) {
    if (unshare(CLONE_NEWNS) != 0)
        return std::string("no private mount namespace: ") + std::strerror(errno);
    // Without this the mount would show in the test's own namespace too.
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("cannot make the mounts private: ") + std::strerror(errno);
    std::string options = "size=" + std::to_string(sizeKib) + "k";
    if (mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
        return std::string("cannot mount a tmpfs: ") + std::strerror(errno);
    return "";
}

// The mount happens while why_ is initialised. A failure does not throw; it stays in why_, which
// the destructor also uses to know whether there is a mount to take away.
TinyDisk::TinyDisk(const std::string &folder, unsigned sizeKib)
    : folder_(folder), why_(mountTinyTmpfs(folder, sizeKib)) {}

TinyDisk::~TinyDisk() {
    // Detached, so that a working folder or a file still open inside cannot
    // keep it.
    if (why_.empty())
        umount2(folder_.c_str(), MNT_DETACH);
}

std::string limitFileSize(unsigned long bytes) {
    // By default SIGXFSZ kills the process; ignored, it lets the write fail with EFBIG. The lift
    // function does not restore the handling.
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0)
        return std::string("cannot read the file size limit: ") + std::strerror(errno);
    // The hard limit stays as read, since a process without privileges could not raise it again.
    limit.rlim_cur = bytes;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        return std::string("cannot limit the file size: ") + std::strerror(errno);
    return "";
}

std::string liftFileSizeLimit() {
    struct rlimit limit = {};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0)
        return std::string("cannot read the file size limit: ") + std::strerror(errno);
    // The soft limit goes up to the hard one, whatever soft value was in force earlier.
    limit.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        return std::string("cannot lift the file size limit: ") + std::strerror(errno);
    return "";
}

// Settled at compile time. The __has_feature test sits in an #if of its own because a preprocessor
// without it could not parse the call, even behind a defined() check.
bool underSanitizer() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

// The address space the process maps now, in bytes; 0 when unknown.
static unsigned long long mappedBytes() {
    FILE *status = std::fopen("/proc/self/status", "r");
    if (status == nullptr)
        return 0;
    char line[256];
    unsigned long long kib = 0;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::sscanf(line, "VmSize: %llu kB", &kib) == 1)
            break;
    }
    std::fclose(status);
    // A file without a VmSize line leaves kib at 0, which callers read as unknown. A line of 2048
    // kB gives 2097152 bytes.
    return kib * 1024;
}

std::string limitAddressSpace(unsigned long long headroom) {
    if (underSanitizer())
        return "a sanitizer's shadow memory needs more address space than any limit";
    unsigned long long now = mappedBytes();
    if (now == 0)
        return "cannot read the address space in use";
    struct rlimit limit = {};
    if (getrlimit(RLIMIT_AS, &limit) != 0)
        return std::string("cannot read the address space limit: ") + std::strerror(errno);
    // The limit counts all mapped address space, not just new allocations, so the present size has
    // to be part of it.
    limit.rlim_cur = now + headroom;
    if (setrlimit(RLIMIT_AS, &limit) != 0)
        return std::string("cannot limit the address space: ") + std::strerror(errno);
    return "";
}

std::string liftAddressSpaceLimit() {
    struct rlimit limit = {};
    if (getrlimit(RLIMIT_AS, &limit) != 0)
        return std::string("cannot read the address space limit: ") + std::strerror(errno);
    limit.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_AS, &limit) != 0)
        return std::string("cannot lift the address space limit: ") + std::strerror(errno);
    return "";
}

static int captureFile() {
    FILE *file = std::tmpfile();
    if (file == nullptr)
        throw std::runtime_error("tmpfile failed");
    // The duplicate keeps the temporary file usable after fclose. The file has no name to clean up
    // and goes away with its last descriptor.
    int fd = dup(fileno(file));
    std::fclose(file);
    return fd;
}

static std::string readFromStart(int fd) {
    // The child wrote through the same open file and so moved the shared offset to the end;
    // without the rewind nothing would be read. The descriptor is closed here and cannot be used
    // again.
    lseek(fd, 0, SEEK_SET);
    std::string text = readAll(fd);
    close(fd);
    return text;
}

ProgramRun runProgram(const std::vector<std::string> &argv,
                      const std::vector<std::string> &environment) {
    // Files instead of pipes: the program can fill both streams to any length while the parent
    // just waits.
    int outFd = captureFile();
    int errFd = captureFile();
    // Built before the fork: the child only calls what is safe after one.
    std::vector<char *> args;
    // The pointers lead into argv's own strings, which must stay unchanged until the exec. The
    // extra place is for the null that ends the list.
    args.reserve(argv.size() + 1);
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    std::fflush(nullptr);
    pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        for (const std::string &e : environment)
            putenv(const_cast<char *>(e.c_str()));
        int nothing = open("/dev/null", O_RDONLY);
        dup2(nothing, 0);
        dup2(outFd, 1);
        dup2(errFd, 2);
        execvp(args[0], args.data());
        // Reached only when execvp failed, so a program that cannot be started shows as exit code
        // 127.
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ProgramRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = readFromStart(outFd);
    run.err = readFromStart(errFd);
    return run;
}

bool onPath(const std::string &program) {
    const char *path = std::getenv("PATH");
    if (path == nullptr)
        return false;
    std::string all = path;
    size_t start = 0;
    // For "/bin:/usr/bin" the first pass takes 0 to 4, the second 5 to 13, and start becomes 14,
    // past the length of 13, which ends the loop.
    while (start <= all.size()) {
        size_t end = all.find(':', start);
        if (end == std::string::npos)
            end = all.size();
        std::string candidate = all.substr(start, end - start) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace testwav
