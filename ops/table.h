// The operations of the "&Operation" menu, in menu order: the one list the
// menu, the window's dispatch, the batch companion and the count are built
// from. An operation is its body (OPERATION in frame.h), its declaration and
// row here, and its command id and menu text in resources/ids.h.
#pragma once

#include <cstdint>
#include <iterator>

#include "ops/ends.h"
#include "resources/ids.h"

int applyHighPassFilter(uint16_t channel, RunEnds *ends = nullptr);
int applyVolumeExtension(uint16_t channel, RunEnds *ends = nullptr);
int applyBinaryOperation(uint16_t channel, RunEnds *ends = nullptr);
int applyContrastEnhancement(uint16_t channel, RunEnds *ends = nullptr);
int applyDeleteSmallEnergy(uint16_t channel, RunEnds *ends = nullptr);
int applyReverse(uint16_t channel, RunEnds *ends = nullptr);
int applyEcho(uint16_t channel, RunEnds *ends = nullptr);
int applyFade(uint16_t channel, RunEnds *ends = nullptr);

// Each runs on one channel between the ends it is given (ends.h), the slots
// when none; 0, or -1 with the fault left in the ends.

// One row per operation: its menu command, menu text, the name the batch
// companion knows it by, and its function.
struct Operation {
    int menuId;
    const char *menuText;
    const char *batchName;
    int (*apply)(uint16_t channel, RunEnds *ends);
};

inline constexpr Operation operationTable[] = {
    {CMD_HIGH_PASS, TEXT_HIGH_PASS, "high-pass", applyHighPassFilter},
    {CMD_VOLUME, TEXT_VOLUME, "volume", applyVolumeExtension},
    {CMD_BINARY, TEXT_BINARY, "binary", applyBinaryOperation},
    // The menu text keeps its own spelling, "Enchancement" (see ids.h).
    {CMD_CONTRAST, TEXT_CONTRAST, "contrast", applyContrastEnhancement},
    {CMD_DELETE_SMALL, TEXT_DELETE_SMALL, "delete-small-energy", applyDeleteSmallEnergy},
    {CMD_REVERSE, TEXT_REVERSE, "reverse", applyReverse},
    {CMD_ECHO, TEXT_ECHO, "echo", applyEcho},
    {CMD_FADE, TEXT_FADE, "fade", applyFade},
};

inline constexpr int OperationCount = static_cast<int>(std::size(operationTable));

// The row of a menu command, or of a batch name; null when there is none.
const Operation *operationByCommand(int commandId);
const Operation *operationByBatchName(const char *name);
