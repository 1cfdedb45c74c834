// The wave-in and wave-out functions: argument checks, header flags and
// queue rules, once for every backend.
#include <atomic>
#include <cstring>

#include "platform/wave/device.h"

namespace zuvi::wave {
namespace {

// The callback type is a value inside these bits, not a set of separate flags, so openDevice masks
// it out and compares it whole.
constexpr DWORD callbackTypeMask = 0x00070000;
// Flags that change nothing with one default device per direction.
constexpr DWORD harmlessOpenFlags = 0x2 /* allow sync */ | 0x4 /* mapped */ | 0x8 /* direct */;

// The acquire pairs with the release in storeFlags: whoever sees a stored flag also sees what was
// written to the header before it.
DWORD loadFlags(WAVEHDR *header) {
    return std::atomic_ref<DWORD>(header->dwFlags).load(std::memory_order_acquire);
}

// The API thread writes a header's flags only while the device does not
// hold it, but the device may be handing back other headers meanwhile and
// the program may poll these flags: keep every access atomic.
void storeFlags(WAVEHDR *header, DWORD flags) {
    std::atomic_ref<DWORD>(header->dwFlags).store(flags, std::memory_order_release);
}

// Fills spec before the last check, so the caller may use it only when the result is
// MMSYSERR_NOERROR.
MMRESULT readFormat(LPCWAVEFORMATEX format, PcmSpec &spec) {
    if (format == nullptr) {
        return MMSYSERR_INVALPARAM;
    }
    if (format->wFormatTag != WAVE_FORMAT_PCM ||
        (format->nChannels != 1 && format->nChannels != 2) ||
        (format->wBitsPerSample != 8 && format->wBitsPerSample != 16) ||
        format->nSamplesPerSec == 0) {
        return WAVERR_BADFORMAT;
    }
    spec = PcmSpec{format->nChannels, format->nSamplesPerSec, format->wBitsPerSample};
    // The derived fields must agree with the basic ones: 2 channels of 16 bits at 22050 Hz need a
    // block align of 4 and 88200 bytes per second. The product is taken in 64 bits because a rate
    // of 0x80000000 times 4 would wrap to 0 in 32. Passing this also means spec.bytesPerSecond()
    // is neither zero nor wrapped, which position() relies on when it divides.
    if (format->nBlockAlign != spec.frameBytes() ||
        static_cast<std::uint64_t>(format->nAvgBytesPerSec) !=
            static_cast<std::uint64_t>(spec.rate) * spec.frameBytes()) {
        return WAVERR_BADFORMAT;
    }
    return MMSYSERR_NOERROR;
}

// WAVE_MAPPER is a 32-bit -1 on the platform; a -1 widened to 64 bits is a different number, so
// both are accepted.
bool isDefaultDevice(UINT_PTR deviceId) {
    return deviceId == WAVE_MAPPER || deviceId == static_cast<UINT_PTR>(-1) || deviceId == 0;
}

// The order of the checks decides which error a call with several mistakes gets: device, flags,
// format, then the handle pointer.
MMRESULT openDevice(Direction direction, std::uintptr_t *handleOut, UINT deviceId,
                    LPCWAVEFORMATEX format, DWORD_PTR callback, DWORD flags) {
    if (!isDefaultDevice(deviceId)) {
        return MMSYSERR_BADDEVICEID;
    }
    DWORD callbackType = flags & callbackTypeMask;
    // Only window messages or no notice at all are supported; other callback types and unknown
    // flag bits are refused rather than ignored.
    if ((callbackType != CALLBACK_NULL && callbackType != CALLBACK_WINDOW) ||
        (flags & ~(callbackTypeMask | WAVE_FORMAT_QUERY | harmlessOpenFlags)) != 0) {
        return MMSYSERR_INVALFLAG;
    }
    PcmSpec spec;
    if (MMRESULT result = readFormat(format, spec); result != MMSYSERR_NOERROR) {
        return result;
    }
    Backend &backend = currentBackend();
    // A query leaves no device behind and needs no place for a handle, so it is answered before
    // handleOut is checked.
    if ((flags & WAVE_FORMAT_QUERY) != 0) {
        return backend.query(direction, spec);
    }
    if (handleOut == nullptr) {
        return MMSYSERR_INVALPARAM;
    }
    // NOLINTNEXTLINE(performance-no-int-to-ptr): handles are numbers, never dereferenced
    HWND window = callbackType == CALLBACK_WINDOW ? reinterpret_cast<HWND>(callback) : nullptr;
    DeviceTable &table = DeviceTable::instance();
    // The device is made before its stream because the backend is given the device as the sink to
    // report to.
    std::shared_ptr<Device> device = table.open(direction, window, spec);
    std::lock_guard lock(device->callMutex);
    MMRESULT result = backend.open(direction, spec, *device, device->stream);
    if (result != MMSYSERR_NOERROR) {
        // Marked before it leaves the table: a call that already found this device and waits for
        // callMutex then gets MMSYSERR_INVALHANDLE instead of using a missing stream.
        device->closed = true;
        table.remove(device->handle());
        return result;
    }
    *handleOut = device->handle();
    return MMSYSERR_NOERROR;
}

// Runs `action` on the open device behind a handle, with its calls serialised.
template <typename Action>
MMRESULT withDevice(Direction direction, const void *handle, Action action) {
    // The shared pointer keeps the device alive even if close() drops it from the table meanwhile.
    // Declared before the lock, it also outlives it, so the mutex is released before the device
    // can go.
    std::shared_ptr<Device> device =
        DeviceTable::instance().find(reinterpret_cast<std::uintptr_t>(handle), direction);
    if (!device) {
        return MMSYSERR_INVALHANDLE;
    }
    std::lock_guard lock(device->callMutex);
    // Looked at only under the lock, since another thread may have closed the device between the
    // lookup and here.
    if (device->closed) {
        return MMSYSERR_INVALHANDLE;
    }
    return action(*device);
}

MMRESULT prepare(Direction direction, const void *handle, LPWAVEHDR header, UINT size) {
    return withDevice(direction, handle, [&](Device &) -> MMRESULT {
        if (header == nullptr || size < sizeof(WAVEHDR)) {
            return MMSYSERR_INVALPARAM;
        }
        DWORD flags = loadFlags(header);
        // A queued header is already prepared, so preparing it again stores nothing and cannot
        // overwrite flags the device is changing at that moment.
        if ((flags & WHDR_PREPARED) == 0) {
            storeFlags(header, flags | WHDR_PREPARED);
        }
        return MMSYSERR_NOERROR;
    });
}

MMRESULT unprepare(Direction direction, const void *handle, LPWAVEHDR header, UINT size) {
    return withDevice(direction, handle, [&](Device &) -> MMRESULT {
        if (header == nullptr || size < sizeof(WAVEHDR)) {
            return MMSYSERR_INVALPARAM;
        }
        DWORD flags = loadFlags(header);
        // While the block is queued its memory and flags are still in use by the device. A header
        // that was never prepared passes and stays as it is.
        if ((flags & WHDR_INQUEUE) != 0) {
            return WAVERR_STILLPLAYING;
        }
        storeFlags(header, flags & ~static_cast<DWORD>(WHDR_PREPARED));
        return MMSYSERR_NOERROR;
    });
}

MMRESULT queueBlock(Direction direction, const void *handle, LPWAVEHDR header, UINT size) {
    return withDevice(direction, handle, [&](Device &device) -> MMRESULT {
        // A null data pointer is accepted only together with a length of 0.
        if (header == nullptr || size < sizeof(WAVEHDR) ||
            (header->lpData == nullptr && header->dwBufferLength != 0)) {
            return MMSYSERR_INVALPARAM;
        }
        DWORD flags = loadFlags(header);
        if ((flags & WHDR_PREPARED) == 0) {
            return WAVERR_UNPREPARED;
        }
        if ((flags & WHDR_INQUEUE) != 0) {
            return WAVERR_STILLPLAYING;
        }
        if (device.isLost()) {
            return MMSYSERR_NODRIVER;
        }
        if (direction == Direction::input) {
            // Cleared before enqueue: afterwards the backend's thread may finish the block and the
            // count belongs to the device.
            header->dwBytesRecorded = 0;
        }
        // Stored before enqueue, because the block may be finished as soon as the device holds it,
        // and a later store would wipe out that result. With the platform's values a reused header
        // goes from 0x03 (done, prepared) to 0x12 (prepared, in queue).
        storeFlags(header, (flags & ~static_cast<DWORD>(WHDR_DONE)) | WHDR_INQUEUE);
        if (!device.enqueue(header)) {
            storeFlags(header, flags); // lost just now: the header is as it was
            return MMSYSERR_NODRIVER;
        }
        // The device must hold the header before the stream gets the bytes: blockFinished names no
        // header, only the oldest block, so both queues need the same order. callMutex keeps it so
        // across threads. If the server is lost between the two steps, the Stream contract makes
        // this call harmless.
        device.stream->queue(
            std::span<BYTE>(reinterpret_cast<BYTE *>(header->lpData), header->dwBufferLength));
        return MMSYSERR_NOERROR;
    });
}

// A device whose server is gone has nothing left to do: only what
// releases it succeeds.
template <typename Action>
MMRESULT withLiveDevice(Direction direction, const void *handle, Action action) {
    return withDevice(direction, handle, [&](Device &device) -> MMRESULT {
        if (device.isLost()) {
            return MMSYSERR_NODRIVER;
        }
        action(*device.stream);
        return MMSYSERR_NOERROR;
    });
}

// Succeeds on a lost device too. The stream forgets its blocks first, so it no longer uses the
// memory when handBackAll runs.
MMRESULT reset(Direction direction, const void *handle) {
    return withDevice(direction, handle, [](Device &device) {
        if (!device.isLost()) {
            device.stream->reset();
        }
        device.handBackAll();
        return MMSYSERR_NOERROR;
    });
}

MMRESULT close(Direction direction, const void *handle) {
    return withDevice(direction, handle, [](Device &device) -> MMRESULT {
        // Closing does not wait or discard: the program must let the blocks finish or reset the
        // device first.
        if (device.holdsBlocks()) {
            return WAVERR_STILLPLAYING;
        }
        // This is the smart pointer's reset, which destroys the stream, not Stream::reset. Once it
        // returns, the backend makes no more calls to the device.
        device.stream.reset();
        device.closed = true;
        DeviceTable::instance().remove(device.handle());
        return MMSYSERR_NOERROR;
    });
}

// The kind in wType is both request and answer; the caller must check it afterwards, as it can
// come back as TIME_BYTES.
MMRESULT position(Direction direction, const void *handle, LPMMTIME time, UINT size) {
    return withDevice(direction, handle, [&](Device &device) -> MMRESULT {
        if (time == nullptr || size < sizeof(MMTIME)) {
            return MMSYSERR_INVALPARAM;
        }
        if (device.isLost()) {
            return MMSYSERR_NODRIVER;
        }
        std::uint64_t bytes = device.stream->position();
        const PcmSpec &spec = device.spec();
        switch (time->wType) {
        case TIME_SAMPLES:
            time->u.sample = static_cast<DWORD>(bytes / spec.frameBytes());
            break;
        case TIME_MS:
            // Multiplied first, in 64 bits, to keep the fraction: 5512 bytes at 11025 per second
            // give 499 ms, while dividing first would give 0.
            time->u.ms = static_cast<DWORD>(bytes * 1000 / spec.bytesPerSecond());
            break;
        default:
            // Any other kind is answered in bytes, and says so.
            time->wType = TIME_BYTES;
            // Keeps the low 32 bits, so at 88200 bytes per second the count starts again from 0
            // after about 13.5 hours.
            time->u.cb = static_cast<DWORD>(bytes);
            break;
        }
        return MMSYSERR_NOERROR;
    });
}

} // namespace
} // namespace zuvi::wave

using zuvi::wave::Direction;

MMRESULT waveInGetDevCapsA(UINT_PTR deviceId, LPWAVEINCAPSA caps, UINT size) {
    if (!zuvi::wave::isDefaultDevice(deviceId)) {
        return MMSYSERR_BADDEVICEID;
    }
    if (caps == nullptr || size == 0) {
        return MMSYSERR_INVALPARAM;
    }
    // Filled locally and then cut to the caller's size, so a shorter structure gets its leading
    // part and a failure leaves the caller's memory untouched.
    WAVEINCAPSA full{};
    MMRESULT result = zuvi::wave::currentBackend().inputCaps(full);
    if (result == MMSYSERR_NOERROR) {
        std::memcpy(caps, &full, size < sizeof(full) ? size : sizeof(full));
    }
    return result;
}

MMRESULT waveInOpen(LPHWAVEIN device, UINT deviceId, LPCWAVEFORMATEX format, DWORD_PTR callback,
                    DWORD_PTR, DWORD flags) {
    std::uintptr_t handle = 0;
    // A null device is passed on as null, so openDevice can allow it for a query and refuse it for
    // a real open.
    MMRESULT result = zuvi::wave::openDevice(
        Direction::input, device != nullptr ? &handle : nullptr, deviceId, format, callback, flags);
    // After a successful query handle is still 0, so the caller's variable is left alone.
    if (result == MMSYSERR_NOERROR && handle != 0) {
        // NOLINTNEXTLINE(performance-no-int-to-ptr): handles are numbers, never dereferenced
        *device = reinterpret_cast<HWAVEIN>(handle);
    }
    return result;
}

MMRESULT waveInPrepareHeader(HWAVEIN device, LPWAVEHDR header, UINT size) {
    return zuvi::wave::prepare(Direction::input, device, header, size);
}

MMRESULT waveInUnprepareHeader(HWAVEIN device, LPWAVEHDR header, UINT size) {
    return zuvi::wave::unprepare(Direction::input, device, header, size);
}

MMRESULT waveInAddBuffer(HWAVEIN device, LPWAVEHDR header, UINT size) {
    return zuvi::wave::queueBlock(Direction::input, device, header, size);
}

MMRESULT waveInStart(HWAVEIN device) {
    return zuvi::wave::withLiveDevice(Direction::input, device,
                                      [](zuvi::wave::Stream &s) { s.start(); });
}

// Unlike waveInStart, this succeeds on a lost device, where nothing is left to stop.
MMRESULT waveInStop(HWAVEIN device) {
    return zuvi::wave::withDevice(Direction::input, device, [](zuvi::wave::Device &d) {
        if (!d.isLost()) {
            d.stream->stop();
        }
        return MMSYSERR_NOERROR;
    });
}

MMRESULT waveInReset(HWAVEIN device) {
    return zuvi::wave::reset(Direction::input, device);
}
MMRESULT waveInClose(HWAVEIN device) {
    return zuvi::wave::close(Direction::input, device);
}

MMRESULT waveInGetPosition(HWAVEIN device, LPMMTIME time, UINT size) {
    return zuvi::wave::position(Direction::input, device, time, size);
}

MMRESULT waveOutOpen(LPHWAVEOUT device, UINT deviceId, LPCWAVEFORMATEX format, DWORD_PTR callback,
                     DWORD_PTR, DWORD flags) {
    std::uintptr_t handle = 0;
    MMRESULT result =
        zuvi::wave::openDevice(Direction::output, device != nullptr ? &handle : nullptr, deviceId,
                               format, callback, flags);
    // As in waveInOpen, the caller's handle is written only when a device was really opened.
    if (result == MMSYSERR_NOERROR && handle != 0) {
        // NOLINTNEXTLINE(performance-no-int-to-ptr): handles are numbers, never dereferenced
        *device = reinterpret_cast<HWAVEOUT>(handle);
    }
    return result;
}

MMRESULT waveOutPrepareHeader(HWAVEOUT device, LPWAVEHDR header, UINT size) {
    return zuvi::wave::prepare(Direction::output, device, header, size);
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT device, LPWAVEHDR header, UINT size) {
    return zuvi::wave::unprepare(Direction::output, device, header, size);
}

MMRESULT waveOutWrite(HWAVEOUT device, LPWAVEHDR header, UINT size) {
    return zuvi::wave::queueBlock(Direction::output, device, header, size);
}

// Queued blocks stay queued while paused, so waveOutClose keeps answering WAVERR_STILLPLAYING
// until they finish or waveOutReset is called.
MMRESULT waveOutPause(HWAVEOUT device) {
    return zuvi::wave::withLiveDevice(Direction::output, device,
                                      [](zuvi::wave::Stream &s) { s.pause(); });
}

// For output, start() means resume after a pause.
MMRESULT waveOutRestart(HWAVEOUT device) {
    return zuvi::wave::withLiveDevice(Direction::output, device,
                                      [](zuvi::wave::Stream &s) { s.start(); });
}

// Also ends a pause and sets the position back to 0, as Stream::reset promises.
MMRESULT waveOutReset(HWAVEOUT device) {
    return zuvi::wave::reset(Direction::output, device);
}
MMRESULT waveOutClose(HWAVEOUT device) {
    return zuvi::wave::close(Direction::output, device);
}

MMRESULT waveOutGetPosition(HWAVEOUT device, LPMMTIME time, UINT size) {
    return zuvi::wave::position(Direction::output, device, time, size);
}
