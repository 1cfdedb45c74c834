// The sound operations (table.h lists them). Each transforms the processed channel of the
// current slot into the other slot and commits; 0 on success, -1 on failure
// with nothing committed. A sound refused before anything was written (a
// frame of 0 bytes, a depth no sample can be written in, a channel it does
// not have) leaves Undo as it was; a run that wrote into the other slot and
// then failed withdraws Undo, since that slot no longer holds the sound
// before.
#pragma once

#include <cstdint>

#include "ops/ends.h"
#include "ops/table.h"

// Whether an operation on channel of the current sound is refused before it
// writes anything: a frame of 0 bytes, a channel the sound does not have, or
// whole frames of a depth no sample can be written in. 1 refused, 0 not.
int operationRefused(uint16_t channel);

// Runs op on channel 0 of the current sound with its input read from input
// instead of the current slot's file, and its output written into output
// instead of the other slot's (either may be the slot's own). The store
// takes the run as any other: the format and length come from the current
// slot, and success commits and offers Undo, the current slot's fields then
// describing the sound in output. A read that comes short fails the run,
// from a routed input (a file of the user's) or from a temp slot alike. The
// two ends must be different files.
RunFault applyOperationBetween(const Operation *op, FrameEnd input, FrameEnd output);
