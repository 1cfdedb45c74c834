// The sound server backend: libpulse's asynchronous API on a threaded main
// loop, the default source and sink of the user's server.
//
// Threads: the main loop's own thread runs every libpulse callback with the
// loop lock held; the API thread takes the same lock around each call. So
// every field of a stream below is guarded by the loop lock, and completions
// reach the device (BlockSink) from the loop thread with the lock held.
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/user/app_id.h"
#include "platform/wave/backend.h"

namespace zuvi::wave {
namespace {

// A machine without a server fails inside pa_context_connect at once, but a
// server that accepts and never answers would hit libpulse's own 30 s limit.
constexpr pa_usec_t connectTimeout = 1000 * PA_USEC_PER_MSEC;
// Any other request the server should answer in a few milliseconds.
constexpr pa_usec_t replyTimeout = 1000 * PA_USEC_PER_MSEC;
// Output target latency. With the server's defaults it is 2 s, and a block
// would come back that long after it was handed over.
constexpr pa_usec_t outputLatency = 50 * PA_USEC_PER_MSEC;
// Input arrives in pieces of about this length.
constexpr pa_usec_t inputFragment = 20 * PA_USEC_PER_MSEC;
// While output blocks are queued: how often the played position is checked
// against their ends, and fresh timing asked of the server.
constexpr pa_usec_t tickInterval = 10 * PA_USEC_PER_MSEC;
// How long before the end of what is written the server is asked to play
// it out: a few ticks, so that the request is there before the stream runs
// out.
constexpr pa_usec_t drainLead = 40 * PA_USEC_PER_MSEC;
// Silence after the end, in frames, so that a server that resamples lets
// the last frames out of its filter too: more than such a filter holds.
constexpr std::uint64_t endPadFrames = 32;
// A server that has left a timing request unanswered this long while a
// device runs is taken for gone, even with its socket still open.
constexpr pa_usec_t silenceLimit = 2000 * PA_USEC_PER_MSEC;
// While recording: how often the server is asked for its timing, so that
// its silence is noticed.
constexpr pa_usec_t watchInterval = 100 * PA_USEC_PER_MSEC;

// How sound mixers name the program's streams; its icon is the
// application id the program gave (setApplicationId).
constexpr const char *applicationName = "zuviwin";
// A sound editor's playing and recording.
constexpr const char *mediaRole = "production";

class LoopLock {
  public:
    explicit LoopLock(pa_threaded_mainloop *loop) : loop_(loop) {
        pa_threaded_mainloop_lock(loop_);
    }
    ~LoopLock() { pa_threaded_mainloop_unlock(loop_); }
    LoopLock(const LoopLock &) = delete;
    LoopLock &operator=(const LoopLock &) = delete;

  private:
    pa_threaded_mainloop *loop_;
};

void signalLoop(pa_threaded_mainloop *loop) {
    pa_threaded_mainloop_signal(loop, 0);
}

// The process's one main loop and its one context, connected on first use.
class Server {
  public:
    // Null when the main loop cannot run at all.
    static std::shared_ptr<Server> get() {
        static std::shared_ptr<Server> server = [] {
            auto s = std::make_shared<Server>();
            return s->loop_ != nullptr ? s : nullptr;
        }();
        return server;
    }

    Server() {
        loop_ = pa_threaded_mainloop_new();
        if (loop_ != nullptr && pa_threaded_mainloop_start(loop_) < 0) {
            pa_threaded_mainloop_free(loop_);
            loop_ = nullptr;
        }
    }

    ~Server() {
        if (loop_ == nullptr) {
            return;
        }
        {
            LoopLock lock(loop_);
            dropContext();
        }
        pa_threaded_mainloop_stop(loop_);
        pa_threaded_mainloop_free(loop_);
    }

    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    pa_threaded_mainloop *loop() const { return loop_; }

    // Loop locked. A ready context, or null when no server answers in time.
    // A context that has failed (the server went away), or that a device
    // found silent, is replaced.
    pa_context *context() {
        if (context_ != nullptr) {
            if (pa_context_get_state(context_) == PA_CONTEXT_READY && !distrusted_) {
                return context_;
            }
            dropContext();
        }
        distrusted_ = false;
        pa_proplist *props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, applicationName);
        if (const char *id = zuvi::user::applicationId(); *id != '\0') {
            pa_proplist_sets(props, PA_PROP_APPLICATION_ID, id);
            pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, id);
        }
        pa_context *c = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_),
                                                     applicationName, props);
        pa_proplist_free(props);
        if (c == nullptr) {
            return nullptr;
        }
        pa_context_set_state_callback(
            c,
            [](pa_context *, void *loop) { signalLoop(static_cast<pa_threaded_mainloop *>(loop)); },
            loop_);
        if (pa_context_connect(c, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            pa_context_set_state_callback(c, nullptr, nullptr);
            pa_context_unref(c);
            return nullptr;
        }
        waitFor(c, connectTimeout, [c] {
            pa_context_state_t state = pa_context_get_state(c);
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        });
        if (pa_context_get_state(c) != PA_CONTEXT_READY) {
            pa_context_set_state_callback(c, nullptr, nullptr);
            pa_context_disconnect(c);
            pa_context_unref(c);
            return nullptr;
        }
        context_ = c;
        return c;
    }

    // Loop locked: waits, releasing the lock, until done() or the timeout.
    // Whatever signals the loop makes it look at done() again.
    template <typename Done> bool waitFor(pa_context *c, pa_usec_t timeout, Done done) {
        struct Alarm {
            bool rang = false;
            pa_threaded_mainloop *loop;
        } alarm{false, loop_};
        pa_time_event *timer = pa_context_rttime_new(
            c, pa_rtclock_now() + timeout,
            [](pa_mainloop_api *, pa_time_event *, const struct timeval *, void *a) {
                auto *me = static_cast<Alarm *>(a);
                me->rang = true;
                signalLoop(me->loop);
            },
            &alarm);
        while (!done() && !alarm.rang) {
            pa_threaded_mainloop_wait(loop_);
        }
        if (timer != nullptr) {
            pa_threaded_mainloop_get_api(loop_)->time_free(timer);
        }
        return done();
    }

    // Loop locked: waits for an operation whose callback signals the loop;
    // cancels it on timeout.
    bool waitFor(pa_context *c, pa_operation *op) {
        if (op == nullptr) {
            return false;
        }
        bool finished = waitFor(
            c, replyTimeout, [op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; });
        if (pa_operation_get_state(op) == PA_OPERATION_RUNNING) {
            pa_operation_cancel(op);
            finished = false;
        }
        pa_operation_unref(op);
        return finished;
    }

    // Loop locked: a device lost its server; the next one connects afresh.
    void distrust() { distrusted_ = true; }

  private:
    void dropContext() {
        if (context_ != nullptr) {
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
            pa_context_unref(context_);
            context_ = nullptr;
        }
    }

    pa_threaded_mainloop *loop_ = nullptr;
    pa_context *context_ = nullptr; // loop lock
    bool distrusted_ = false;       // loop lock
};

pa_sample_spec toPulse(const PcmSpec &spec) {
    pa_sample_spec ss;
    ss.format = spec.bits == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE;
    ss.rate = spec.rate;
    ss.channels = static_cast<uint8_t>(spec.channels);
    return ss;
}

// Loop locked. Makes a stream on the default device and waits until it is
// ready. MMSYSERR_NOERROR with the stream, else null and why.
MMRESULT connectStream(Server &server, Direction direction, const pa_sample_spec &ss,
                       const pa_buffer_attr &attr, pa_stream_flags_t flags, pa_stream *&out,
                       pa_stream_notify_cb_t onState, void *userdata) {
    out = nullptr;
    pa_context *c = server.context();
    if (c == nullptr) {
        return MMSYSERR_NODRIVER;
    }
    if (!pa_sample_spec_valid(&ss)) {
        return WAVERR_BADFORMAT; // a rate beyond what the server can take
    }
    pa_channel_map map;
    pa_channel_map_init_auto(&map, ss.channels, PA_CHANNEL_MAP_DEFAULT);
    // What a sound mixer shows beside the program's name and icon, which
    // come from the context.
    pa_proplist *props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, mediaRole);
    pa_stream *s = pa_stream_new_with_proplist(
        c, direction == Direction::output ? "zuviwin playback" : "zuviwin recording", &ss, &map,
        props);
    pa_proplist_free(props);
    if (s == nullptr) {
        return WAVERR_BADFORMAT;
    }
    pa_stream_set_state_callback(
        s, [](pa_stream *, void *loop) { signalLoop(static_cast<pa_threaded_mainloop *>(loop)); },
        server.loop());
    int r = direction == Direction::output
                ? pa_stream_connect_playback(s, nullptr, &attr, flags, nullptr, nullptr)
                : pa_stream_connect_record(s, nullptr, &attr, flags);
    if (r == 0) {
        server.waitFor(c, replyTimeout, [s] {
            pa_stream_state_t state = pa_stream_get_state(s);
            return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
        });
    }
    if (r != 0 || pa_stream_get_state(s) != PA_STREAM_READY) {
        bool serverGone = pa_context_get_state(c) != PA_CONTEXT_READY;
        pa_stream_set_state_callback(s, nullptr, nullptr);
        pa_stream_disconnect(s);
        pa_stream_unref(s);
        return serverGone ? MMSYSERR_NODRIVER : WAVERR_BADFORMAT;
    }
    pa_stream_set_state_callback(s, onState, userdata);
    out = s;
    return MMSYSERR_NOERROR;
}

// What the server says about itself: its version and default devices.
struct ServerInfo {
    std::string version, sink, source;
};

// Loop locked. False when no server answers.
bool askServer(Server &server, ServerInfo &out) {
    pa_context *c = server.context();
    if (c == nullptr) {
        return false;
    }
    struct Reply {
        ServerInfo *info;
        pa_threaded_mainloop *loop;
    } reply{&out, server.loop()};
    pa_operation *op = pa_context_get_server_info(
        c,
        [](pa_context *, const pa_server_info *info, void *r) {
            auto *me = static_cast<Reply *>(r);
            if (info != nullptr) {
                auto text = [](const char *t) { return std::string(t != nullptr ? t : ""); };
                me->info->version = text(info->server_version);
                me->info->sink = text(info->default_sink_name);
                me->info->source = text(info->default_source_name);
            }
            signalLoop(me->loop);
        },
        &reply);
    return server.waitFor(c, op);
}

// Loop locked. Whether the default device of a direction takes a format.
// The server takes every sample spec that libpulse calls valid (it resamples
// and remixes to its device), so the answer needs no stream: making one
// would open the user's microphone just to ask.
MMRESULT check(Server &server, Direction direction, const PcmSpec &spec) {
    ServerInfo info;
    if (!askServer(server, info)) {
        return MMSYSERR_NODRIVER;
    }
    if ((direction == Direction::output ? info.sink : info.source).empty()) {
        return MMSYSERR_NODRIVER; // no such device at all
    }
    pa_sample_spec ss = toPulse(spec);
    return pa_sample_spec_valid(&ss) ? MMSYSERR_NOERROR : WAVERR_BADFORMAT;
}

// What a stream shares: the server, the formats, the device it reports to,
// and the watch on a server that has stopped answering.
class PulseStream : public Stream {
  public:
    PulseStream(std::shared_ptr<Server> server, const PcmSpec &spec, const pa_sample_spec &wire,
                BlockSink &sink)
        : server_(std::move(server)), spec_(spec), ss_(wire), sink_(sink) {}

  protected:
    // Loop locked: takes the stream away, with all its callbacks and the
    // requests still out.
    void disconnect() {
        dropRequest(timingRequest_);
        if (stream_ == nullptr) {
            return;
        }
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_set_read_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }

    static void dropRequest(pa_operation *&op) {
        if (op != nullptr) {
            pa_operation_cancel(op);
            pa_operation_unref(op);
            op = nullptr;
        }
    }

    // Waits for the server to confirm, so a started input records what
    // comes from then on, and a paused output is known to be held.
    void cork(bool on) {
        if (stream_ != nullptr) {
            pa_operation *op = pa_stream_cork(
                stream_, on ? 1 : 0,
                [](pa_stream *, int, void *loop) {
                    signalLoop(static_cast<pa_threaded_mainloop *>(loop));
                },
                server_->loop());
            server_->waitFor(pa_stream_get_context(stream_), op);
        }
    }

    // Loop locked: asks for fresh timing unless a request is still out.
    // False when the server has left one unanswered too long: it is gone
    // even if its socket is still open. A late request counts only when it
    // is seen late twice, so a reply that came during a stall of this
    // thread, and waits to be read, is not taken for silence.
    bool askTiming() {
        pa_usec_t now = pa_rtclock_now();
        if (timingRequest_ == nullptr) {
            timingRequest_ = pa_stream_update_timing_info(stream_, &onTimingReply, this);
            timingAskedAt_ = now;
            timingLate_ = false;
            return timingRequest_ != nullptr;
        }
        if (now - timingAskedAt_ < silenceLimit) {
            return true;
        }
        bool seenLateBefore = timingLate_;
        timingLate_ = true;
        return !seenLateBefore;
    }

    // Loop locked, once: the server went away (or could not be reached
    // again after a reset). The stream hands back the blocks it had begun,
    // lets go of the server, and the device hands back the rest. A server
    // that merely stopped answering may still hold the context: the next
    // device gets a new one.
    void lose() {
        if (lost_) {
            return;
        }
        handBackBegun();
        lost_ = true;
        stopWork();
        disconnect();
        server_->distrust();
        sink_.lost();
    }
    // Loop locked: the blocks begun go back with what they hold (input).
    virtual void handBackBegun() = 0;
    // Loop locked: the stream's own timers and requests go.
    virtual void stopWork() = 0;
    // Loop thread: fresh timing (or none, when !success).
    virtual void timingArrived(pa_stream *s, bool success) = 0;
    void forgetTimingRequest() { dropRequest(timingRequest_); }

    static void onState(pa_stream *s, void *self) {
        auto *me = static_cast<PulseStream *>(self);
        signalLoop(me->server_->loop());
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(s))) {
            me->lose();
        }
    }

    std::shared_ptr<Server> server_;
    const PcmSpec spec_;      // what the program hands over
    const pa_sample_spec ss_; // what goes to the server
    BlockSink &sink_;
    pa_stream *stream_ = nullptr;
    bool lost_ = false;

  private:
    static void onTimingReply(pa_stream *s, int success, void *self) {
        auto *me = static_cast<PulseStream *>(self);
        if (me->timingRequest_ != nullptr) {
            pa_operation_unref(me->timingRequest_);
            me->timingRequest_ = nullptr;
        }
        me->timingArrived(s, success != 0);
    }

    pa_operation *timingRequest_ = nullptr; // at most one in flight
    pa_usec_t timingAskedAt_ = 0;
    bool timingLate_ = false;
};

// The program's 8-bit sound goes to the server as 16-bit: a server that
// fills a gap or the end of a stream with zero bytes then fills it with
// silence (zero is full negative in unsigned 8-bit). The values are the
// same, and a server turns them back into the same bytes for an 8-bit
// device.
pa_sample_spec wireSpec(const PcmSpec &spec) {
    pa_sample_spec ss = toPulse(spec);
    ss.format = PA_SAMPLE_S16LE;
    return ss;
}

// Playback. A block is finished once the played position has reached its
// end; the last block queued, once the server has also said that the
// stream ran out (a drain), so its end is heard before the program lets
// the device go. The position is worked out here from the server's timing,
// not taken from pa_stream_get_time: that one stops short of the last byte
// (it counts the sink's latency of whatever plays after our sound) and runs
// ahead before the first byte comes out, so the last block's notice would
// never come.
class OutputStream final : public PulseStream {
  public:
    OutputStream(std::shared_ptr<Server> server, const PcmSpec &spec, BlockSink &sink)
        : PulseStream(std::move(server), spec, wireSpec(spec), sink),
          wireFactor_(spec.bits == 8 ? 2 : 1) {}
    ~OutputStream() override {
        LoopLock lock(server_->loop());
        stopWork();
        disconnect();
    }

    MMRESULT connect() {
        if (!pa_sample_spec_valid(&ss_)) {
            return WAVERR_BADFORMAT;
        }
        pa_buffer_attr attr;
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(outputLatency, &ss_));
        // One frame: playback starts as soon as anything is queued, so a
        // sound shorter than the server's prebuffer still plays, and a
        // stream that ran dry waits for more rather than dropping it.
        attr.prebuf = static_cast<uint32_t>(pa_frame_size(&ss_));
        attr.minreq = static_cast<uint32_t>(-1);
        attr.fragsize = static_cast<uint32_t>(-1);
        MMRESULT result = connectStream(*server_, Direction::output, ss_, attr,
                                        PA_STREAM_ADJUST_LATENCY, stream_, &onState, this);
        if (result == MMSYSERR_NOERROR) {
            tick_ = pa_context_rttime_new(pa_stream_get_context(stream_), PA_USEC_INVALID, &onTick,
                                          this);
        }
        return result;
    }

    void queue(std::span<BYTE> block) override {
        LoopLock lock(server_->loop());
        if (lost_) {
            return;
        }
        if (stream_ == nullptr || !send(block)) {
            lose();
            return;
        }
        if (ends_.empty()) {
            lastMoveAt_ = pa_rtclock_now(); // the wait for it to play starts now
        }
        written_ += block.size() * wireFactor_;
        ends_.push_back(written_);
        end_ = End::open;
        maybeDrain();
        armTick();
    }

    void start() override {
        LoopLock lock(server_->loop());
        if (lost_ || !paused_) {
            return;
        }
        paused_ = false;
        forgetTiming(); // timing from before the pause would run on from then
        cork(false);
        lastMoveAt_ = pa_rtclock_now();
        if (end_ == End::settled) {
            end_ = End::acked; // the clock runs again from a fresh report
        }
        maybeDrain();
        armTick();
    }

    void pause() override {
        LoopLock lock(server_->loop());
        if (lost_ || paused_) {
            return;
        }
        played(); // settle the position at this moment; it holds there
        paused_ = true;
        cork(true);
        forgetTiming();
        disarmTick();
    }

    void stop() override {}

    // A fresh stream: the queued sound is dropped with the old one, the
    // position starts again at 0, and no pause or stale timing survives.
    void reset() override {
        LoopLock lock(server_->loop());
        if (lost_) {
            return;
        }
        stopWork();
        disconnect();
        ends_.clear();
        pads_.clear();
        written_ = 0;
        reported_ = 0;
        drainedTo_ = 0;
        end_ = End::open;
        lastReadIndex_ = -1;
        paused_ = false;
        if (connect() != MMSYSERR_NOERROR) {
            lose(); // the server that took the format before is gone
        }
    }

    std::uint64_t position() override {
        LoopLock lock(server_->loop());
        std::uint64_t at = played();
        std::uint64_t silence = 0;
        for (const Pad &pad : pads_) {
            if (at > pad.at) {
                silence += std::min(at - pad.at, pad.length);
            }
        }
        return (at - silence) / wireFactor_;
    }

  private:
    // Silence written after the end of the program's sound (see maybeDrain).
    struct Pad {
        std::uint64_t at, length; // in the server's bytes
    };

    struct Timing {
        bool valid = false;
        pa_usec_t readTime = 0;      // the server's read index, as stream time
        pa_usec_t sinkLatency = 0;   // what the sink held beyond it
        pa_usec_t transport = 0;     // half the round trip
        std::int64_t writeIndex = 0; // bytes the server had
        pa_usec_t taken = 0;         // pa_rtclock_now() when the server reported
    };

    // How far the end of what was written has got. Once the server has
    // played everything out (the drain came back) one more report is asked
    // for, and from that one on the position runs by the clock alone: the
    // server's read index then stands still, and a sink that keeps a
    // latency of its own would hold the position short of the end forever.
    enum class End { open, acked, settled };

    // Loop locked: the program's bytes, converted for the server as they go.
    bool send(std::span<const BYTE> block) {
        if (wireFactor_ == 1) {
            return block.empty() || pa_stream_write(stream_, block.data(), block.size(), nullptr, 0,
                                                    PA_SEEK_RELATIVE) == 0;
        }
        while (!block.empty()) {
            void *data = nullptr;
            size_t room = block.size() * 2;
            if (pa_stream_begin_write(stream_, &data, &room) < 0 || data == nullptr || room < 2) {
                return false;
            }
            size_t n = std::min(block.size(), room / 2);
            auto *out = static_cast<BYTE *>(data);
            for (size_t i = 0; i < n; ++i) {
                out[2 * i] = 0;                                      // low byte
                out[2 * i + 1] = static_cast<BYTE>(block[i] ^ 0x80); // the value less 128
            }
            if (pa_stream_write(stream_, data, n * 2, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
                return false;
            }
            block = block.subspan(n);
        }
        return true;
    }

    // Loop locked. Bytes played: the server's read index less what the sink
    // still holds, moved on by the time since the server said so, but never
    // beyond what it had then (or has played out) nor what was written, and
    // never back.
    std::uint64_t played() {
        if (paused_ || !timing_.valid) {
            return reported_;
        }
        pa_usec_t now = pa_rtclock_now();
        pa_usec_t ahead = timing_.transport + (now > timing_.taken ? now - timing_.taken : 0);
        pa_usec_t t = timing_.readTime + ahead;
        t = t > timing_.sinkLatency ? t - timing_.sinkLatency : 0;
        std::uint64_t had = std::max(
            static_cast<std::uint64_t>(std::max<std::int64_t>(timing_.writeIndex, 0)), drainedTo_);
        std::uint64_t bytes = std::min(pa_usec_to_bytes(t, &ss_), std::min(had, written_));
        reported_ = std::max(reported_, bytes);
        return reported_;
    }

    // Loop locked: hand back, oldest first, every block played to its end;
    // the last one written also needs the server's word that it ran out.
    void finishPlayed() {
        std::uint64_t at = played();
        while (!ends_.empty() && ends_.front() <= at &&
               (ends_.size() > 1 || drainedTo_ >= ends_.front())) {
            ends_.pop_front();
            sink_.blockFinished(0);
        }
        if (ends_.empty()) {
            disarmTick();
        }
    }

    // Loop locked: once the stream is about to run out of what is written,
    // a little silence after it and one drain for all of it. The server
    // answers when the stream has run out, so what the program writes
    // meanwhile is played first (after that silence: a program so late
    // would have let the stream run dry a moment later anyway); asked
    // earlier, a drain would mostly cover less than the end.
    void maybeDrain() {
        if (lost_ || paused_ || stream_ == nullptr || drainRequest_ != nullptr ||
            drainedTo_ >= written_ || played() + pa_usec_to_bytes(drainLead, &ss_) < written_) {
            return;
        }
        if (pads_.empty() || pads_.back().at + pads_.back().length != written_) {
            std::vector<BYTE> silence(endPadFrames * pa_frame_size(&ss_), 0); // 16-bit zeros
            if (pa_stream_write(stream_, silence.data(), silence.size(), nullptr, 0,
                                PA_SEEK_RELATIVE) < 0) {
                lose();
                return;
            }
            pads_.push_back(Pad{written_, silence.size()});
            written_ += silence.size();
        }
        drainAskedFor_ = written_;
        drainRequest_ = pa_stream_drain(stream_, &onDrained, this);
    }

    static void onDrained(pa_stream *, int success, void *self) {
        auto *me = static_cast<OutputStream *>(self);
        if (me->drainRequest_ != nullptr) {
            pa_operation_unref(me->drainRequest_);
            me->drainRequest_ = nullptr;
        }
        me->drainedTo_ = std::max(me->drainedTo_, me->drainAskedFor_);
        if (success == 0) {
            // Refused: the position alone tells when the end has played.
            me->finishPlayed();
            return;
        }
        if (me->drainedTo_ < me->written_) {
            me->maybeDrain(); // written since: that too has to come out
            return;
        }
        // The last report runs on by the clock from here; without one, the
        // next report is the last.
        me->forgetTimingRequest();
        if (me->timing_.valid) {
            me->end_ = End::settled;
        } else {
            me->end_ = End::acked;
            if (!me->askTiming()) {
                me->lose();
                return;
            }
        }
        me->finishPlayed();
    }

    void forgetTiming() {
        timing_.valid = false;
        forgetTimingRequest();
    }

    void armTick() {
        if (tick_ != nullptr && !ticking_ && !paused_ && !lost_ && !ends_.empty()) {
            ticking_ = true;
            pa_context_rttime_restart(pa_stream_get_context(stream_), tick_,
                                      pa_rtclock_now() + tickInterval);
        }
    }

    void disarmTick() {
        if (tick_ != nullptr && ticking_) {
            ticking_ = false;
            pa_context_rttime_restart(pa_stream_get_context(stream_), tick_, PA_USEC_INVALID);
        }
    }

    void stopWork() override {
        forgetTiming();
        dropRequest(drainRequest_);
        if (tick_ != nullptr) {
            pa_threaded_mainloop_get_api(server_->loop())->time_free(tick_);
            tick_ = nullptr;
            ticking_ = false;
        }
    }

    void handBackBegun() override { ends_.clear(); }

    static void onTick(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *self) {
        auto *me = static_cast<OutputStream *>(self);
        me->ticking_ = false;
        if (me->stream_ != nullptr && me->end_ != End::settled &&
            (!me->askTiming() || me->stalled())) {
            me->lose();
            return;
        }
        me->maybeDrain();
        me->finishPlayed();
        me->armTick();
    }

    // Loop locked: the server answers, but has not played on for as long
    // as it may stay silent, with sound to play and nothing holding it (a
    // sound server whose graph of devices has stopped).
    bool stalled() {
        return !paused_ && end_ == End::open && !ends_.empty() &&
               pa_rtclock_now() - lastMoveAt_ > silenceLimit;
    }

    void timingArrived(pa_stream *s, bool success) override {
        if (end_ == End::settled) {
            return;
        }
        const pa_timing_info *info = success ? pa_stream_get_timing_info(s) : nullptr;
        if (info == nullptr || info->read_index_corrupt || info->write_index_corrupt) {
            return;
        }
        if (info->read_index != lastReadIndex_) {
            lastReadIndex_ = info->read_index;
            lastMoveAt_ = pa_rtclock_now();
        }
        Timing &t = timing_;
        t.readTime =
            pa_bytes_to_usec(static_cast<uint64_t>(std::max<int64_t>(info->read_index, 0)), &ss_);
        t.sinkLatency = info->sink_usec;
        t.transport = info->transport_usec;
        t.writeIndex = info->write_index;
        // The timestamp is wall-clock time; keep its age on the monotonic clock.
        pa_usec_t age = pa_timeval_age(&info->timestamp);
        pa_usec_t now = pa_rtclock_now();
        t.taken = now > age ? now - age : 0;
        t.valid = true;
        if (end_ == End::acked) {
            end_ = End::settled;
        }
        finishPlayed();
    }

    const std::uint64_t wireFactor_; // server bytes per program byte
    // All in the server's bytes:
    std::deque<std::uint64_t> ends_; // end of each block held, in bytes written, oldest first
    std::vector<Pad> pads_;
    std::uint64_t written_ = 0;       // bytes handed to the server since the stream was made
    std::uint64_t reported_ = 0;      // the position last given out
    std::uint64_t drainAskedFor_ = 0; // written_ when the drain in flight was asked
    std::uint64_t drainedTo_ = 0;     // the server has played out everything up to here
    End end_ = End::open;
    std::int64_t lastReadIndex_ = -1; // in the last report
    pa_usec_t lastMoveAt_ = 0;        // when a report last showed it move on
    bool paused_ = false;
    Timing timing_;
    pa_operation *drainRequest_ = nullptr;
    pa_time_event *tick_ = nullptr;
    bool ticking_ = false;
};

// Recording. Bytes stay with the server until a block is there to take
// them: a fragment is dropped only once all of it has been copied, so a
// program that is late to queue the next block loses nothing.
class InputStream final : public PulseStream {
  public:
    InputStream(std::shared_ptr<Server> server, const PcmSpec &spec, BlockSink &sink)
        : PulseStream(std::move(server), spec, toPulse(spec), sink) {}
    ~InputStream() override {
        LoopLock lock(server_->loop());
        stopWork();
        disconnect();
    }

    MMRESULT connect() {
        if (!pa_sample_spec_valid(&ss_)) {
            return WAVERR_BADFORMAT;
        }
        pa_buffer_attr attr;
        std::memset(&attr, 0xff, sizeof attr);
        attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(inputFragment, &ss_));
        MMRESULT result = connectStream(
            *server_, Direction::input, ss_, attr,
            static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY),
            stream_, &onState, this);
        if (result == MMSYSERR_NOERROR) {
            pa_stream_set_read_callback(
                stream_,
                [](pa_stream *, size_t, void *self) { static_cast<InputStream *>(self)->take(); },
                this);
            watch_ = pa_context_rttime_new(pa_stream_get_context(stream_), PA_USEC_INVALID,
                                           &onWatch, this);
        }
        return result;
    }

    void queue(std::span<BYTE> block) override {
        LoopLock lock(server_->loop());
        if (lost_) {
            return;
        }
        blocks_.push_back(Block{block, 0});
        take();
    }

    void start() override {
        LoopLock lock(server_->loop());
        if (lost_ || running_) {
            return;
        }
        running_ = true;
        cork(false);
        take();
        armWatch();
    }

    void pause() override {}

    void stop() override {
        LoopLock lock(server_->loop());
        if (lost_ || !running_) {
            return;
        }
        take(); // what has arrived belongs to this recording
        running_ = false;
        armWatch();
        cork(true);
        if (!blocks_.empty()) {
            Block head = blocks_.front();
            blocks_.pop_front();
            sink_.blockFinished(head.filled);
        }
    }

    void reset() override {
        LoopLock lock(server_->loop());
        if (lost_) {
            return;
        }
        if (running_) {
            take();
        }
        running_ = false;
        // The block being filled comes back with what it holds; the device
        // hands back the rest empty.
        handBackBegun();
        recorded_ = 0;
        fragmentUsed_ = 0;
        stopWork();
        disconnect();
        if (connect() != MMSYSERR_NOERROR) {
            lose();
        }
    }

    std::uint64_t position() override {
        LoopLock lock(server_->loop());
        return recorded_;
    }

  private:
    struct Block {
        std::span<BYTE> data;
        DWORD filled;
    };

    // Loop locked: move what the server has into the queued blocks.
    void take() {
        while (running_ && !lost_ && stream_ != nullptr && !blocks_.empty()) {
            Block &head = blocks_.front();
            if (head.filled == head.data.size()) {
                DWORD filled = head.filled;
                blocks_.pop_front();
                sink_.blockFinished(filled);
                continue;
            }
            const void *data = nullptr;
            size_t length = 0;
            if (pa_stream_peek(stream_, &data, &length) < 0 || length == 0) {
                return;
            }
            size_t n = std::min(length - fragmentUsed_, head.data.size() - head.filled);
            if (data != nullptr) {
                std::memcpy(head.data.data() + head.filled,
                            static_cast<const BYTE *>(data) + fragmentUsed_, n);
            } else {
                // A hole: the server lost this much. Silence keeps the time.
                std::memset(head.data.data() + head.filled, spec_.bits == 8 ? 0x80 : 0, n);
            }
            head.filled += static_cast<DWORD>(n);
            fragmentUsed_ += n;
            recorded_ += n;
            if (fragmentUsed_ == length) {
                pa_stream_drop(stream_);
                fragmentUsed_ = 0;
            }
        }
    }

    void handBackBegun() override {
        take(); // what has arrived still counts
        if (!blocks_.empty() && blocks_.front().filled > 0) {
            sink_.blockFinished(blocks_.front().filled);
        }
        blocks_.clear();
    }

    // While recording, the server is asked for its timing now and then: a
    // recording from a server that stopped answering would otherwise just
    // wait.
    void armWatch() {
        if (watch_ != nullptr) {
            pa_context_rttime_restart(pa_stream_get_context(stream_), watch_,
                                      running_ ? pa_rtclock_now() + watchInterval
                                               : PA_USEC_INVALID);
        }
    }

    static void onWatch(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *self) {
        auto *me = static_cast<InputStream *>(self);
        if (!me->running_ || me->stream_ == nullptr) {
            return;
        }
        if (!me->askTiming()) {
            me->lose();
            return;
        }
        me->armWatch();
    }

    void timingArrived(pa_stream *, bool) override {}

    void stopWork() override {
        forgetTimingRequest();
        if (watch_ != nullptr) {
            pa_threaded_mainloop_get_api(server_->loop())->time_free(watch_);
            watch_ = nullptr;
        }
    }

    std::deque<Block> blocks_;
    size_t fragmentUsed_ = 0; // bytes of the server's current fragment already copied
    std::uint64_t recorded_ = 0;
    bool running_ = false;
    pa_time_event *watch_ = nullptr;
};

const struct {
    DWORD flag;
    PcmSpec spec;
} standardFormats[] = {
    {WAVE_FORMAT_1M08, {1, 11025, 8}},  {WAVE_FORMAT_1S08, {2, 11025, 8}},
    {WAVE_FORMAT_1M16, {1, 11025, 16}}, {WAVE_FORMAT_1S16, {2, 11025, 16}},
    {WAVE_FORMAT_2M08, {1, 22050, 8}},  {WAVE_FORMAT_2S08, {2, 22050, 8}},
    {WAVE_FORMAT_2M16, {1, 22050, 16}}, {WAVE_FORMAT_2S16, {2, 22050, 16}},
    {WAVE_FORMAT_4M08, {1, 44100, 8}},  {WAVE_FORMAT_4S08, {2, 44100, 8}},
    {WAVE_FORMAT_4M16, {1, 44100, 16}}, {WAVE_FORMAT_4S16, {2, 44100, 16}},
};

class PulseBackend final : public Backend {
  public:
    MMRESULT inputCaps(WAVEINCAPSA &caps) override {
        std::shared_ptr<Server> server = Server::get();
        if (!server) {
            return MMSYSERR_NODRIVER;
        }
        LoopLock lock(server->loop());
        ServerInfo info;
        if (!askServer(*server, info) || info.source.empty()) {
            return MMSYSERR_NODRIVER; // no server, or no input at all
        }
        caps = WAVEINCAPSA{};
        unsigned major = 0, minor = 0;
        if (std::sscanf(info.version.c_str(), "%u.%u", &major, &minor) >= 1) {
            caps.vDriverVersion = (major << 8) | (minor & 0xff);
        }
        std::snprintf(caps.szPname, sizeof caps.szPname, "%s", info.source.c_str());
        for (const auto &f : standardFormats) {
            pa_sample_spec ss = toPulse(f.spec);
            if (pa_sample_spec_valid(&ss)) {
                caps.dwFormats |= f.flag;
            }
        }
        caps.wChannels = 2;
        return MMSYSERR_NOERROR;
    }

    MMRESULT query(Direction direction, const PcmSpec &spec) override {
        std::shared_ptr<Server> server = Server::get();
        if (!server) {
            return MMSYSERR_NODRIVER;
        }
        LoopLock lock(server->loop());
        return check(*server, direction, spec);
    }

    MMRESULT open(Direction direction, const PcmSpec &spec, BlockSink &sink,
                  std::unique_ptr<Stream> &stream) override {
        std::shared_ptr<Server> server = Server::get();
        if (!server) {
            return MMSYSERR_NODRIVER;
        }
        if (direction == Direction::output) {
            auto s = std::make_unique<OutputStream>(server, spec, sink);
            return finishOpen(*server, std::move(s), stream);
        }
        auto s = std::make_unique<InputStream>(server, spec, sink);
        return finishOpen(*server, std::move(s), stream);
    }

  private:
    template <typename S>
    static MMRESULT finishOpen(Server &server, std::unique_ptr<S> s, std::unique_ptr<Stream> &out) {
        MMRESULT result;
        {
            LoopLock lock(server.loop());
            result = s->connect();
        }
        if (result == MMSYSERR_NOERROR) {
            out = std::move(s);
        }
        return result;
    }
};

} // namespace

Backend &pulseBackend() {
    static PulseBackend backend;
    return backend;
}

} // namespace zuvi::wave
