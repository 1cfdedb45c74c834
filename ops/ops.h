// The eight sound operations. Each transforms the processed channel of the
// current slot into the other slot and commits; 0 on success, -1 on failure
// with nothing committed. A sound refused before anything was written (a
// frame of 0 bytes, a depth no sample can be written in, a channel it does
// not have) leaves Undo as it was; a run that wrote into the other slot and
// then failed withdraws Undo, since that slot no longer holds the sound
// before.
#pragma once

#include <cstdint>

int applyHighPassFilter(uint16_t channel);
int applyVolumeExtension(uint16_t channel);
int applyBinaryOperation(uint16_t channel);
int applyContrastEnhancement(uint16_t channel);
int applyDeleteSmallEnergy(uint16_t channel);
int applyReverse(uint16_t channel);
int applyEcho(uint16_t channel);
int applyFade(uint16_t channel);

// One row per operation: its menu command, menu text, the name the batch
// companion knows it by, and its function.
struct Operation {
    int menuId;
    const char *menuText;
    const char *batchName;
    int (*apply)(uint16_t channel);
};

constexpr int OperationCount = 8;
extern const Operation operationTable[OperationCount];

// The row of a menu command, or of a batch name; null when there is none.
const Operation *operationByCommand(int commandId);
const Operation *operationByBatchName(const char *name);
