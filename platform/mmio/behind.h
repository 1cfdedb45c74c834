// Write-behind for a regular file. A page buffer that goes back to the file
// is handed over whole, the caller takes a spare one in its place, and a
// thread of the handle's own puts the bytes into the file, so that an
// operation computes its next samples while the kernel takes in its last
// page. On one thread the kernel's filling of a fresh file's pages and the
// operation's arithmetic add up; here they overlap.
//
// Every other write (the pages a flush writes) is made in the call, after
// the buffers handed over.
//
// What a caller sees stays what writing in the call would give:
// - writes reach the file in the order they were made;
// - a read waits for the writes that overlap it, so it sees every byte
//   written before it;
// - a buffer the file refuses is kept, with every one after it, and tried
//   again (in order, on the caller's thread) by the next write, or by
//   drain(), which flush and close call; until they land, reads see them
//   laid over what the file holds, and every write is refused with the
//   file's error, so nothing newer can reach the file before them.
// A refused hand-over is thus reported by a later call than the one that
// made it: at the latest by the flush or the close.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "platform/mmio/descriptor.h"

namespace zuvi::mmio {

class WriteBehind {
  public:
    using Buffer = std::unique_ptr<std::byte[]>;
    // The size of every buffer handed over or given out.
    static constexpr size_t kBlock = size_t{1} << 16;
    // Buffers handed over at most: a little more than the kernel needs to
    // keep pace, and a bound on the memory this costs.
    static constexpr size_t kDepth = 8;
    // The thread is woken once this many wait, so that a wake (a system call
    // on each side) is paid for a few buffers, not for each. Fewer wait for
    // the next hand-over, or for a read, flush or close that needs them, as
    // the dirty pages of the pool do.
    static constexpr size_t kWakeAt = 4;

    explicit WriteBehind(int fd);
    WriteBehind(const WriteBehind &) = delete;
    WriteBehind &operator=(const WriteBehind &) = delete;
    // Stops the thread. Writes not yet made are dropped: the owner drains
    // before it closes.
    ~WriteBehind();

    // Takes buffer (kBlock bytes), whose bytes [start, start + count) are to
    // be written at offset, and leaves buffer empty: all the bytes on
    // success. When kept writes still fail, none and the file's error, and
    // buffer stays the caller's.
    Transferred give(Buffer &buffer, size_t start, size_t count, int64_t offset);
    // Writes the bytes now, after every buffer handed over; none and the
    // file's error when kept buffers still fail.
    Transferred write(std::span<const std::byte> from, int64_t offset);
    // A buffer of kBlock bytes that came back from the file; null when none
    // is spare.
    Buffer takeSpare();
    // Reads as pread would once every earlier write had landed.
    Transferred read(std::span<std::byte> into, int64_t offset);
    // Waits until every write has landed, trying kept ones again; 0, or the
    // error of the first that still fails.
    int drain();

  private:
    struct Job {
        Buffer bytes;
        size_t start = 0; // bytes[start, start + count) go to offset
        size_t count = 0;
        int64_t offset = 0;
        // Moves the job past the bytes that landed; the error, or 0.
        int advance(const Transferred &landed);
        bool overlaps(int64_t from, int64_t to) const {
            return offset < to && from < offset + static_cast<int64_t>(count);
        }
    };

    void run();
    // With the lock held and the thread idle: writes the kept jobs in order,
    // dropping each that lands; 0 once all have, else the error.
    int retryKept();
    // With the lock held: waits until the queue is empty or holds kept
    // jobs, then tries those; 0 when nothing is left to write.
    int settle(std::unique_lock<std::mutex> &held);
    // With the lock held: queues a job, waking the thread when enough wait.
    void push(Job job);
    // With the lock held: waits for pred, first waking the thread so that
    // what waits in the queue gets written.
    template <class Pred> void await(std::unique_lock<std::mutex> &held, Pred pred);
    // Writes a job's bytes into the file.
    Transferred put(const Job &job) const;
    void recycle(Job &job);

    const int fd;
    std::mutex lock;
    std::condition_variable work; // the thread waits here for jobs
    std::condition_variable done; // the caller waits here for jobs to land
    // All guarded by `lock`. The thread writes queue.front() with the lock
    // released; only the thread pops the queue while nothing is kept, and
    // only the caller's thread while something is (the thread is idle then).
    std::deque<Job> queue;
    int keptError = 0;    // nonzero while the queue holds kept jobs
    bool stopping = false;
    std::vector<Buffer> spare;
    std::thread worker;
};

} // namespace zuvi::mmio
