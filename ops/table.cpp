// The "&Operation" menu's operations, in menu order: command, text, the name
// the batch companion knows it by, function; and the two ways callers find a
// row.
#include <cstring>

#include "ids.h"
#include "ops.h"

const Operation operationTable[OperationCount] = {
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

const Operation *operationByCommand(int commandId) {
    for (const Operation &op : operationTable) {
        if (op.menuId == commandId)
            return &op;
    }
    return nullptr;
}

const Operation *operationByBatchName(const char *name) {
    for (const Operation &op : operationTable) {
        if (std::strcmp(op.batchName, name) == 0)
            return &op;
    }
    return nullptr;
}
