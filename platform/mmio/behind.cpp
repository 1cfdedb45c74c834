/*
 * Passes filled buffers from a caller's thread to one worker thread through a queue, and makes
 * direct writes and reads fit in with what is still queued. give() appends a job, run() writes the
 * front one with the lock released, and the emptied buffer goes to the spare list for takeSpare().
 * A failed write sets keptError, which parks the worker and leaves the queue to the caller's
 * thread until retryKept() has emptied it. The worker starts with the first give(), so without one
 * the queue is empty and nothing waits.
 */
#include "platform/mmio/behind.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace zuvi::mmio {

WriteBehind::WriteBehind(int descriptor) : fd(descriptor) {}

WriteBehind::~WriteBehind() {
    {
        // Set under the lock, so that the worker cannot test its condition, miss the notice and
        // then sleep for good. A write under way is finished before the join returns.
        std::lock_guard<std::mutex> held(lock);
        stopping = true;
    }
    work.notify_one();
    if (worker.joinable())
        worker.join();
}

Transferred WriteBehind::put(const Job &job) const {
    return writeFully(fd, {job.bytes.get() + job.start, job.count}, job.offset);
}

// A partial write leaves a shorter job: with start 0, count 65536 and offset 131072, 4096 bytes
// landed give 4096, 61440 and 135168, so a retry repeats nothing.
int WriteBehind::Job::advance(const Transferred &landed) {
    start += landed.bytes;
    count -= landed.bytes;
    offset += static_cast<int64_t>(landed.bytes);
    return landed.error;
}

void WriteBehind::recycle(Job &job) {
    // Called with the lock held. Beyond kDepth spares the buffer stays in the job and is freed
    // when the job is popped.
    if (spare.size() < kDepth)
        spare.push_back(std::move(job.bytes));
}

void WriteBehind::run() {
    std::unique_lock<std::mutex> held(lock);
    for (;;) {
        work.wait(held, [this] { return stopping || (!queue.empty() && keptError == 0); });
        if (stopping)
            return;
        // The reference stays good while the lock is released: the caller's
        // thread only appends (a deque keeps its elements in place), and
        // pops only once something is kept, which only this thread decides.
        // The job itself changes only under the lock, where reads look at it.
        Job &job = queue.front();
        held.unlock();
        Transferred landed = put(job);
        held.lock();
        int error = job.advance(landed);
        if (error != 0) {
            keptError = error;
        } else {
            recycle(job);
            queue.pop_front();
        }
        done.notify_all();
    }
}

template <class Pred> void WriteBehind::await(std::unique_lock<std::mutex> &held, Pred pred) {
    if (pred())
        return;
    // push() stays quiet below kWakeAt, so up to three jobs may lie before a sleeping worker;
    // waiting without this wake could last forever.
    work.notify_one();
    done.wait(held, pred);
}

void WriteBehind::push(Job job) {
    queue.push_back(std::move(job));
    if (queue.size() >= kWakeAt)
        work.notify_one();
}

int WriteBehind::retryKept() {
    while (!queue.empty()) {
        // The write is made with the lock held; the worker is parked by keptError, which is
        // cleared only once the queue is empty.
        int error = queue.front().advance(put(queue.front()));
        if (error != 0) {
            keptError = error;
            return error;
        }
        recycle(queue.front());
        queue.pop_front();
    }
    keptError = 0;
    return 0;
}

int WriteBehind::settle(std::unique_lock<std::mutex> &held) {
    await(held, [this] { return keptError != 0 || queue.empty(); });
    return keptError != 0 ? retryKept() : 0;
}

int WriteBehind::drain() {
    std::unique_lock<std::mutex> held(lock);
    return settle(held);
}

Transferred WriteBehind::give(Buffer &buffer, size_t start, size_t count, int64_t offset) {
    std::unique_lock<std::mutex> held(lock);
    if (keptError != 0 && retryKept() != 0)
        return {0, keptError};
    if (!worker.joinable()) {
        try {
            worker = std::thread(&WriteBehind::run, this);
        } catch (const std::system_error &) {
            // No thread to be had: the write is made here.
            if (settle(held) != 0)
                return {0, keptError};
            return writeFully(fd, {buffer.get() + start, count}, offset);
        }
    }
    // With eight jobs queued the caller blocks here until one lands or fails. A failure also ends
    // the wait, hence the second retry below.
    await(held, [this] { return keptError != 0 || queue.size() < kDepth; });
    if (keptError != 0 && retryKept() != 0)
        return {0, keptError};
    push(Job{std::move(buffer), start, count, offset});
    return {count, 0};
}

Transferred WriteBehind::write(std::span<const std::byte> from, int64_t offset) {
    std::unique_lock<std::mutex> held(lock);
    if (settle(held) != 0)
        return {0, keptError};
    return writeFully(fd, from, offset);
}

WriteBehind::Buffer WriteBehind::takeSpare() {
    std::lock_guard<std::mutex> held(lock);
    if (spare.empty())
        return nullptr;
    Buffer buffer = std::move(spare.back());
    spare.pop_back();
    return buffer;
}

Transferred WriteBehind::read(std::span<std::byte> into, int64_t offset) {
    const int64_t end = offset + static_cast<int64_t>(into.size());
    std::unique_lock<std::mutex> held(lock);
    await(held, [&] {
        return keptError != 0 || std::none_of(queue.begin(), queue.end(), [&](const Job &job) {
                   return job.overlaps(offset, end);
               });
    });
    // Once something is kept the thread writes nothing until this thread
    // tries again, so the kept jobs stay as they are while the file is read.
    const bool kept = keptError != 0;
    held.unlock();
    Transferred got = readFully(fd, into, offset);
    if (!kept || got.error != 0)
        return got;
    held.lock();
    for (const Job &job : queue) {
        if (!job.overlaps(offset, end))
            continue;
        int64_t from = std::max(offset, job.offset);
        int64_t to = std::min(end, job.offset + static_cast<int64_t>(job.count));
        auto at = static_cast<size_t>(from - offset);
        // A job may begin past the bytes the file gave. With 10 bytes read and a job at 20, bytes
        // 10 to 19 become zeros, as a hole in a file reads.
        if (at > got.bytes)
            std::memset(into.data() + got.bytes, 0, at - got.bytes);
        // Jobs are laid over in queue order, so where two overlap the later write wins.
        std::memcpy(into.data() + at, job.bytes.get() + job.start + (from - job.offset),
                    static_cast<size_t>(to - from));
        got.bytes = std::max(got.bytes, static_cast<size_t>(to - offset));
    }
    return got;
}

} // namespace zuvi::mmio
