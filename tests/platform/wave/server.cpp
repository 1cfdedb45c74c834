/*
 * Runs the sound server that the wave tests use and listens to what it plays. PrivateServer
 * sources a shell script, reads the server's address and process ids from its output and points
 * PULSE_SERVER there; the pactl and fifo helpers then go by the environment. MonitorCapture reads
 * a sink's monitor on its own thread and notes when each piece arrived. A test creates it, plays,
 * stops it and then asks for times, while the hear functions and findSound look for the sound in
 * the captured bytes.
 */
#include "tests/platform/wave/server.h"

#include <fcntl.h>
#include <pulse/simple.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace wavetest {

bool haveServer() {
    const char *server = std::getenv("PULSE_SERVER");
    return server != nullptr && *server != '\0';
}

PrivateServer::PrivateServer(std::string folder) : folder_(std::move(folder)) {}

PrivateServer::~PrivateServer() {
    stop();
    std::filesystem::remove_all(folder_);
    std::filesystem::remove(folder_ + ".log");
}

// The script is sourced, not run, so the variables it sets are still there for the echo commands.
// Those print four lines: the address, the pids, the pid clients talk to, and the graph's pid or
// 0. In the bash command $1 is the folder and $2 the script.
bool PrivateServer::start() {
    stop();
    bool pipewire = heard::serverUnderTest().pipewire;
    std::string script =
        std::string(ZUVI_SCRIPTS_DIR) + (pipewire ? "/pipewire-server.sh" : "/sound-server.sh");
    // The servers' own output goes nowhere; the script's complaints to a log.
    std::string command = "bash -c '" + std::string(pipewire ? "PW_DIR" : "PA_DIR") +
                          "=\"$1\" . \"$2\" >/dev/null 2>\"$1.log\" || exit 1; " +
                          "echo \"$PULSE_SERVER\"; echo \"$SOUND_SERVER_PIDS\"; echo "
                          "\"${PW_PULSE_PID:-$PA_PID}\"; echo \"${PW_GRAPH_PID:-0}\"' zuvi \"" +
                          folder_ + "\" \"" + script + "\"";
    FILE *out = ::popen(command.c_str(), "r");
    if (out == nullptr) {
        return false;
    }
    std::vector<std::string> lines;
    char line[512];
    while (std::fgets(line, sizeof line, out) != nullptr) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        lines.push_back(text);
    }
    if (::pclose(out) != 0 || lines.size() != 4) {
        return false;
    }
    ::setenv("PULSE_SERVER", lines[0].c_str(), 1);
    std::istringstream pids(lines[1]);
    for (int pid = 0; pids >> pid;) {
        pids_.push_back(pid);
    }
    talker_ = std::stoi(lines[2]);
    graph_ = std::stoi(lines[3]);
    return !pids_.empty();
}

// Polls 500 times at 10 ms, about five seconds at most. The state letter follows the last ')' and
// a blank; the search runs from the right because the process name may hold a ')' itself, as in
// '42 (a) b) Z 1'.
bool PrivateServer::waitGone(int pid) {
    for (int i = 0; i < 500; ++i) {
        // Gone, or a zombie nobody has reaped yet.
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text;
        std::getline(stat, text);
        std::size_t paren = text.rfind(')');
        if (!stat || paren == std::string::npos || text.compare(paren + 2, 1, "Z") == 0) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Signals all the processes before it waits for the first, so that they shut down side by side.
// Clearing the pids makes a second call, as from the destructor, do nothing.
void PrivateServer::stop() {
    for (int pid : pids_) {
        ::kill(pid, SIGCONT); // a stopped one would not see SIGTERM
        ::kill(pid, SIGTERM);
    }
    for (int pid : pids_) {
        if (!waitGone(pid)) {
            ::kill(pid, SIGKILL);
            waitGone(pid);
        }
    }
    pids_.clear();
    talker_ = graph_ = 0;
}

std::string serverFolder() {
    if (const char *dir = std::getenv("PA_DIR"); dir != nullptr && *dir != '\0') {
        return dir;
    }
    // unix:FOLDER/native, as the script sets it
    const char *set = std::getenv("PULSE_SERVER");
    std::string server = set != nullptr ? set : "";
    if (server.rfind("unix:", 0) == 0) {
        server.erase(0, 5);
    }
    return server.substr(0, server.rfind('/'));
}

bool setDefaultDevices(const std::string &sink, const std::string &source) {
    std::string command =
        "pactl set-default-sink " + sink + " && pactl set-default-source " + source;
    return std::system(command.c_str()) == 0;
}

// Opening a fifo for writing blocks until a reader has it open, and a write blocks while the pipe
// is full, so this can take as long as the server takes to read.
bool feedFifo(const std::string &fifo, const std::vector<BYTE> &bytes) {
    int fd = ::open((serverFolder() + "/" + fifo).c_str(), O_WRONLY);
    if (fd < 0) {
        return false;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return done == bytes.size();
}

// Without a reader the nonblocking open fails at once, and the answer is false. So it is when time
// runs out with bytes still in the pipe.
bool fifoTaken(const std::string &fifo, std::chrono::milliseconds limit) {
    // A second writer, which never writes, to ask how much the pipe holds.
    int fd = ::open((serverFolder() + "/" + fifo).c_str(), O_WRONLY | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    auto end = std::chrono::steady_clock::now() + limit;
    int held = 0;
    bool asked = false;
    while ((asked = ::ioctl(fd, FIONREAD, &held) == 0) && held > 0 &&
           std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::close(fd);
    return asked && held == 0;
}

// Dividing and multiplying by nBlockAlign rounds down to whole frames: 44100 bytes a second in
// frames of 4 gives 4410, then 4408. Silence is 0x80 in unsigned 8-bit samples.
std::vector<BYTE> feedTail(const WAVEFORMATEX &f) {
    if (!heard::serverUnderTest().clockedSources) {
        return {};
    }
    // A tenth of a second: more than the graph's largest piece.
    return std::vector<BYTE>(f.nAvgBytesPerSec / 10 / f.nBlockAlign * f.nBlockAlign,
                             f.wBitsPerSample == 8 ? 0x80 : 0x00);
}

// Returns once the first piece has arrived or three seconds have passed; started() tells which. If
// the stream cannot be opened, no thread starts and stop() gives no bytes.
MonitorCapture::MonitorCapture(const std::string &sink, const WAVEFORMATEX &format,
                               std::chrono::milliseconds piece)
    : played_(formatOf(format)), captured_(played_) {
    if (heard::serverUnderTest().resamples) {
        captured_.bits = 16;
        captured_.rate = heard::graphRate;
    }
    pa_sample_spec ss;
    ss.format = captured_.bits == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE;
    ss.rate = captured_.rate;
    ss.channels = static_cast<uint8_t>(captured_.channels);
    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    // 20 ms of 8-bit mono at 11025 Hz comes to 220 bytes, the part of a frame being dropped. The
    // server is asked for pieces of this size and run() reads the same size.
    pieceBytes_ = pa_usec_to_bytes(static_cast<pa_usec_t>(piece.count()) * 1000, &ss);
    attr.fragsize = static_cast<uint32_t>(pieceBytes_);
    attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
    int error = 0;
    simple_ = pa_simple_new(nullptr, "wave test monitor", PA_STREAM_RECORD,
                            (sink + ".monitor").c_str(), "monitor", &ss, nullptr, &attr, &error);
    if (simple_ == nullptr) {
        return;
    }
    reader_ = std::thread([this] { run(); });
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (total_.load() == 0 && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    started_ = total_.load() > 0;
}

void MonitorCapture::run() {
    std::vector<BYTE> chunk(pieceBytes_);
    while (!stop_.load(std::memory_order_relaxed)) {
        int error = 0;
        if (pa_simple_read(simple_, chunk.data(), chunk.size(), &error) < 0) {
            return;
        }
        // Taken before the lock: stopOnceHeard can hold the mutex for a whole search, and that
        // wait must not make this piece look late.
        auto now = std::chrono::steady_clock::now();
        std::lock_guard lock(mutex_);
        bytes_.insert(bytes_.end(), chunk.begin(), chunk.end());
        arrivals_.emplace_back(bytes_.size(), now);
        // Stored after the append, so that whoever sees the new total finds those bytes once it
        // holds the mutex.
        total_.store(bytes_.size());
    }
}

// Can be called again, as the destructor does: the thread is joined once, and the bytes are
// copied, not moved, out.
std::vector<BYTE> MonitorCapture::stop() {
    stop_.store(true);
    if (reader_.joinable()) {
        reader_.join();
    }
    std::lock_guard lock(mutex_);
    return bytes_;
}

std::vector<BYTE> MonitorCapture::stopOnceHeard(const std::vector<BYTE> &sound,
                                                std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    heard::Server server = heard::serverUnderTest();
    std::size_t looked = 0, enough = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        std::size_t now = total_.load();
        if (enough > 0 && now >= enough) {
            break;
        }
        if (enough == 0 && now != looked) {
            looked = now;
            std::lock_guard lock(mutex_);
            heard::Result r = heard::find(bytes_, captured_, sound, played_, server);
            // The end is worked out in captured bytes. A 16-bit mono sound of 44100 bytes at 22050
            // Hz, captured alike and found at 1000, gives 1000 + 44100 + 1102 * 2 = 47304.
            if (r.whole) {
                // A twentieth of a second more: what the server plays after
                // the sound.
                enough = r.offset +
                         sound.size() / played_.frameBytes() * captured_.rate / played_.rate *
                             captured_.frameBytes() +
                         captured_.rate / 20 * captured_.frameBytes();
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return stop();
}

// With 11025 bytes a second and pieces ending at 220 and 440, byte 300 is 140 bytes before the
// second end, so it came out 12.7 ms before that piece arrived. An offset past the capture gives
// the clock's zero time.
std::chrono::steady_clock::time_point MonitorCapture::outAt(std::size_t offset) const {
    double perSecond = static_cast<double>(captured_.rate) * captured_.frameBytes();
    for (const auto &[end, t] : arrivals_) {
        if (end > offset) {
            return t - std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                           std::chrono::duration<double>((end - offset) / perSecond));
        }
    }
    return {};
}

// With the same pieces and t 5 ms before the second arrives, 440 less 55 is about 385. At 30 ms it
// would be 109, so the previous end, 220, is the floor. After the last arrival the whole capture
// counts.
double MonitorCapture::outBy(std::chrono::steady_clock::time_point t) const {
    double perSecond = static_cast<double>(captured_.rate) * captured_.frameBytes();
    std::size_t before = 0;
    for (const auto &[end, at] : arrivals_) {
        if (at > t) {
            double late = std::chrono::duration<double>(at - t).count();
            return std::max(static_cast<double>(before),
                            static_cast<double>(end) - late * perSecond);
        }
        before = end;
    }
    return static_cast<double>(before);
}

// The thread must be joined before the stream it reads from is freed.
MonitorCapture::~MonitorCapture() {
    stop();
    if (simple_ != nullptr) {
        pa_simple_free(simple_);
    }
}

heard::Format formatOf(const WAVEFORMATEX &f) {
    return heard::Format{f.nChannels, f.wBitsPerSample, f.nSamplesPerSec};
}

std::vector<BYTE> testSound(const WAVEFORMATEX &f, std::size_t bytes, std::uint32_t seed) {
    return heard::testSound(bytes, seed, formatOf(f), heard::serverUnderTest());
}

heard::Result hear(const std::vector<BYTE> &capture, const std::vector<BYTE> &sound,
                   const WAVEFORMATEX &f) {
    return heard::find(capture, formatOf(f), sound, formatOf(f), heard::serverUnderTest());
}

heard::Result hear(const MonitorCapture &monitor, const std::vector<BYTE> &capture,
                   const std::vector<BYTE> &sound, const WAVEFORMATEX &f) {
    return heard::find(capture, monitor.captured(), sound, formatOf(f), heard::serverUnderTest());
}

std::string hiccups(const heard::Result &r) {
    std::string out;
    for (const std::string &h : r.hiccups) {
        out += (out.empty() ? "" : "; ") + h;
    }
    return out;
}

// Finds the first match of the sound's opening 64 bytes and compares the whole sound there. The
// length test comes first because std::equal would otherwise read past the end of the capture.
std::optional<std::size_t> findSound(const std::vector<BYTE> &capture,
                                     const std::vector<BYTE> &sound) {
    std::size_t probe = std::min<std::size_t>(64, sound.size());
    auto at = std::search(capture.begin(), capture.end(), sound.begin(),
                          sound.begin() + static_cast<std::ptrdiff_t>(probe));
    if (at == capture.end()) {
        return std::nullopt;
    }
    auto offset = static_cast<std::size_t>(at - capture.begin());
    if (capture.size() - offset < sound.size() || !std::equal(sound.begin(), sound.end(), at)) {
        return std::nullopt;
    }
    return offset;
}

} // namespace wavetest
