// The ends of one run of an operation: where it reads the sound and where it
// writes the result, and why it failed.
#pragma once

#include <cstdint>

#include "mmio.h"

// One end of an operation's run outside the temp slots: a file and the byte
// at which its frame 0 begins. A null file stands for the slot's own.
struct FrameEnd {
    HMMIO file;
    uint32_t dataOffset;
};

// Why a run failed.
enum RunFault {
    RunDone = 0,
    RunRefused = 1,        // nothing written, the store unchanged
    RunReadFailed = 2,     // the routed input gave fewer bytes; Undo withdrawn
    RunWriteFailed = 3,    // a write or the flush failed; Undo withdrawn
    RunSlotReadFailed = 4, // a temp slot gave fewer bytes; Undo withdrawn
};

// What an operation is given besides its channel: the run's input (the
// current slot's file unless routed) and output (the other slot's unless
// routed), and where it leaves its fault. Null: the slots both ways, and
// no fault wanted.
struct RunEnds {
    FrameEnd input;
    FrameEnd output;
    RunFault fault;
};
