// For tests only: the choice of backend, and the controls of the virtual
// device. The program never includes this; it always runs on the sound
// server.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/wave/backend.h"

namespace zuvi::wave::testing {

// Which backend the next open, query or capability call goes to.
void usePulseBackend();
void useVirtualBackend();

// The virtual device: one output and one input in-process, whose clock runs
// only when a test advances it.
struct VirtualBehaviour {
    bool noCapability = false; // waveInGetDevCapsA fails
    bool failOpen = false;     // every open fails with MMSYSERR_ALLOCATED
    // Blocks are played or filled but never handed back, not even by
    // waveInStop; only a reset returns them.
    bool holdBlocks = false;
    std::vector<PcmSpec> refused; // formats that a query and an open refuse
    DWORD formats = 0x00000fff;   // dwFormats of the capabilities
};

// Forgets every earlier setting, the supplied capture bytes and the bytes
// played. Devices still open keep running.
void configureVirtual(const VirtualBehaviour &behaviour);
// Moves the clock on by `frames` frames of each open device's format: an
// output plays that much of its queued blocks unless paused; a started input
// records that much of the supplied bytes into its queued blocks. Blocks that
// are done are handed back from the calling thread. Any thread.
void advanceVirtual(std::uint32_t frames);
// Loses every open virtual device as a sound server's going away would
// (wave.h): begun blocks come back with what they hold, the rest with none,
// and the devices then refuse everything but stop, reset, unprepare and
// close. Devices opened afterwards work. Any thread.
void loseVirtualDevices();
// Bytes the input will record, after those supplied before.
void supplyCapture(std::span<const BYTE> bytes);
// The bytes the output has played since the last call.
std::vector<BYTE> takePlayed();

} // namespace zuvi::wave::testing
