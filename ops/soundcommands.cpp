// The store's half of the menu commands that change the sound. The main
// window and the batch companion both come through here, so a sound edited
// either way takes the same steps in the same order.
#include "ops/soundcommands.h"

#include <cstring>

#include "mmio.h"
#include "ops/ops.h"
#include "store/slots.h"
#include "store/wavefile.h"

LoadResult loadPickedSound() {
    if (openWaveFile() != 0)
        return LoadCannotOpen;
    int loaded = importWave();
    // The import handle is the command's to close, whatever the load gave.
    mmioClose(importHandle, 0);
    importHandle = nullptr;
    if (loaded != 0) {
        slotStore.undoAvailable = 0;
        return LoadFailed;
    }
    commitNewSound();
    std::memcpy(currentFileName, pickedName, sizeof currentFileName);
    return LoadDone;
}

CommandResult applyOperationCommand(int commandId) {
    const Operation *op = operationByCommand(commandId);
    if (op == nullptr || slotStore.slots[currentSlot()].dataLength == 0)
        return CommandNothingToDo;
    return op->apply(0, nullptr) == -1 ? CommandFailed : CommandApplied;
}

int undoCommand() {
    return undoLastChange();
}

void emptySoundCommand() {
    pickedName[0] = '\0';
    currentFileName[0] = '\0';
    commitEmptySound();
}
