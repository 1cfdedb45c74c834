// The virtual backend: devices in-process whose clock a test advances, for
// what a sound server cannot stage (a refusal, a failed open, a block that
// never comes back, the order of blocks under a reset racing the clock).
#include <algorithm>
#include <mutex>

#include "platform/wave/wave_testing.h"

namespace zuvi::wave {
namespace {

class VirtualStream;

// Everything the virtual devices share; one per process.
struct VirtualWorld {
    // Guards every field here and every field of every VirtualStream. Held
    // while a stream hands a block back, so the device's queue lock nests
    // inside it (never the other way round).
    std::mutex mutex;
    testing::VirtualBehaviour behaviour;
    std::vector<BYTE> capture; // supplied, not yet recorded
    std::size_t captureRead = 0;
    std::vector<BYTE> played;
    std::vector<VirtualStream *> streams;

    static VirtualWorld &instance() {
        static VirtualWorld world;
        return world;
    }
    bool refuses(const PcmSpec &spec) const {
        return std::find(behaviour.refused.begin(), behaviour.refused.end(), spec) !=
               behaviour.refused.end();
    }
};

class VirtualStream final : public Stream {
  public:
    VirtualStream(Direction direction, const PcmSpec &spec, BlockSink &sink)
        : direction_(direction), spec_(spec), sink_(sink) {
        std::lock_guard lock(world().mutex);
        world().streams.push_back(this);
    }
    ~VirtualStream() override {
        std::lock_guard lock(world().mutex);
        std::erase(world().streams, this);
    }

    void queue(std::span<BYTE> block) override {
        std::lock_guard lock(world().mutex);
        if (lost_) {
            return;
        }
        blocks_.push_back(Block{block, 0});
        finishDone(); // an empty block is done at once
    }

    void start() override {
        std::lock_guard lock(world().mutex);
        running_ = true;
    }

    void pause() override {
        std::lock_guard lock(world().mutex);
        running_ = false;
    }

    void stop() override {
        std::lock_guard lock(world().mutex);
        bool wasRunning = running_;
        running_ = false;
        if (wasRunning && !blocks_.empty() && !world().behaviour.holdBlocks) {
            DWORD filled = blocks_.front().filled;
            blocks_.erase(blocks_.begin());
            sink_.blockFinished(filled);
        }
    }

    void reset() override {
        std::lock_guard lock(world().mutex);
        for (const Block &b : blocks_) {
            sink_.blockFinished(b.filled);
        }
        blocks_.clear();
        finished_ = 0;
        position_ = 0;
        running_ = direction_ == Direction::output;
    }

    std::uint64_t position() override {
        std::lock_guard lock(world().mutex);
        return position_;
    }

    // World locked: as a server that went away. Every begun block comes
    // back with what it holds, the device hands back the rest.
    void lose() {
        if (lost_) {
            return;
        }
        lost_ = true;
        running_ = false;
        for (const Block &b : blocks_) {
            if (b.filled == 0) {
                break;
            }
            sink_.blockFinished(b.filled);
        }
        blocks_.clear();
        finished_ = 0;
        sink_.lost();
    }

    // World locked.
    void advance(std::uint32_t frames) {
        if (!running_ || lost_) {
            return;
        }
        std::size_t budget = static_cast<std::size_t>(frames) * spec_.frameBytes();
        VirtualWorld &w = world();
        for (std::size_t i = finished_; i < blocks_.size() && budget > 0; ++i) {
            Block &b = blocks_[i];
            std::size_t n = std::min(budget, b.data.size() - b.filled);
            if (direction_ == Direction::output) {
                w.played.insert(w.played.end(), b.data.begin() + b.filled,
                                b.data.begin() + b.filled + n);
            } else {
                n = std::min(n, w.capture.size() - w.captureRead);
                std::copy_n(w.capture.begin() + static_cast<std::ptrdiff_t>(w.captureRead), n,
                            b.data.begin() + b.filled);
                w.captureRead += n;
            }
            b.filled += static_cast<DWORD>(n);
            position_ += n;
            budget -= n;
            if (b.filled < b.data.size()) {
                break; // out of time, or of capture bytes
            }
        }
        finishDone();
    }

  private:
    struct Block {
        std::span<BYTE> data;
        DWORD filled; // played or recorded
    };

    static VirtualWorld &world() { return VirtualWorld::instance(); }

    // World locked: hand back the full blocks at the front, unless told to
    // hold them (then they stay, and count as finished for the clock).
    void finishDone() {
        while (finished_ < blocks_.size() &&
               blocks_[finished_].filled == blocks_[finished_].data.size()) {
            if (world().behaviour.holdBlocks) {
                ++finished_;
                continue;
            }
            DWORD filled = blocks_.front().filled;
            blocks_.erase(blocks_.begin());
            sink_.blockFinished(filled);
        }
    }

    const Direction direction_;
    const PcmSpec spec_;
    BlockSink &sink_;
    std::vector<Block> blocks_; // oldest first
    std::size_t finished_ = 0;  // blocks at the front that are done but held
    std::uint64_t position_ = 0;
    bool running_ = direction_ == Direction::output; // output plays until paused
    bool lost_ = false;
};

class VirtualBackend final : public Backend {
  public:
    MMRESULT inputCaps(WAVEINCAPSA &caps) override {
        VirtualWorld &w = VirtualWorld::instance();
        std::lock_guard lock(w.mutex);
        if (w.behaviour.noCapability) {
            return MMSYSERR_NODRIVER;
        }
        caps = WAVEINCAPSA{};
        caps.vDriverVersion = 0x0100;
        std::copy_n("Virtual input", 14, caps.szPname);
        caps.dwFormats = w.behaviour.formats;
        caps.wChannels = 2;
        return MMSYSERR_NOERROR;
    }

    MMRESULT query(Direction, const PcmSpec &spec) override {
        VirtualWorld &w = VirtualWorld::instance();
        std::lock_guard lock(w.mutex);
        return w.refuses(spec) ? WAVERR_BADFORMAT : MMSYSERR_NOERROR;
    }

    MMRESULT open(Direction direction, const PcmSpec &spec, BlockSink &sink,
                  std::unique_ptr<Stream> &stream) override {
        {
            VirtualWorld &w = VirtualWorld::instance();
            std::lock_guard lock(w.mutex);
            if (w.refuses(spec)) {
                return WAVERR_BADFORMAT;
            }
            if (w.behaviour.failOpen) {
                return MMSYSERR_ALLOCATED;
            }
        }
        stream = std::make_unique<VirtualStream>(direction, spec, sink);
        return MMSYSERR_NOERROR;
    }
};

} // namespace

Backend &virtualBackend() {
    static VirtualBackend backend;
    return backend;
}

namespace testing {

void configureVirtual(const VirtualBehaviour &behaviour) {
    VirtualWorld &w = VirtualWorld::instance();
    std::lock_guard lock(w.mutex);
    w.behaviour = behaviour;
    w.capture.clear();
    w.captureRead = 0;
    w.played.clear();
}

void advanceVirtual(std::uint32_t frames) {
    VirtualWorld &w = VirtualWorld::instance();
    std::lock_guard lock(w.mutex);
    for (VirtualStream *s : w.streams) {
        s->advance(frames);
    }
}

void loseVirtualDevices() {
    VirtualWorld &w = VirtualWorld::instance();
    std::lock_guard lock(w.mutex);
    for (VirtualStream *s : w.streams) {
        s->lose();
    }
}

void supplyCapture(std::span<const BYTE> bytes) {
    VirtualWorld &w = VirtualWorld::instance();
    std::lock_guard lock(w.mutex);
    w.capture.insert(w.capture.end(), bytes.begin(), bytes.end());
}

std::vector<BYTE> takePlayed() {
    VirtualWorld &w = VirtualWorld::instance();
    std::lock_guard lock(w.mutex);
    std::vector<BYTE> out;
    out.swap(w.played);
    return out;
}

} // namespace testing
} // namespace zuvi::wave
