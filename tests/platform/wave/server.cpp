#include "server.h"

#include <fcntl.h>
#include <pulse/simple.h>
#include <signal.h>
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

ServerTraits serverTraits() {
    auto is = [](const char *name, const char *value) {
        const char *set = std::getenv(name);
        return set != nullptr && std::string(set) == value;
    };
    ServerTraits t;
    t.pipewire = is("SOUND_SERVER", "pipewire");
    t.resamples = t.pipewire && !is("PW_RATES", "native");
    t.clockedSources = t.pipewire;
    return t;
}

PrivateServer::PrivateServer(std::string folder) : folder_(std::move(folder)) {}

PrivateServer::~PrivateServer() {
    stop();
    std::filesystem::remove_all(folder_);
    std::filesystem::remove(folder_ + ".log");
}

bool PrivateServer::start() {
    stop();
    bool pipewire = serverTraits().pipewire;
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

MonitorCapture::MonitorCapture(const std::string &sink, const WAVEFORMATEX &format) {
    pa_sample_spec ss;
    ss.format = format.wBitsPerSample == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE;
    ss.rate = format.nSamplesPerSec;
    ss.channels = static_cast<uint8_t>(format.nChannels);
    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(20000, &ss));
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
    std::vector<BYTE> chunk(512);
    while (!stop_.load(std::memory_order_relaxed)) {
        int error = 0;
        if (pa_simple_read(simple_, chunk.data(), chunk.size(), &error) < 0) {
            return;
        }
        std::lock_guard lock(mutex_);
        bytes_.insert(bytes_.end(), chunk.begin(), chunk.end());
        total_.store(bytes_.size());
    }
}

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
    std::size_t looked = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        std::size_t now = total_.load();
        if (now != looked) {
            looked = now;
            std::lock_guard lock(mutex_);
            if (findSound(bytes_, sound).has_value()) {
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return stop();
}

MonitorCapture::~MonitorCapture() {
    stop();
    if (simple_ != nullptr) {
        pa_simple_free(simple_);
    }
}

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
