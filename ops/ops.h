// The eight sound operations. Each transforms the processed channel of the
// current slot into the other slot and commits; 0 on success, -1 when a
// write failed (nothing committed, Undo withdrawn).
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
