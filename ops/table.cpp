// The two ways callers find a row of the operation table.
#include <cstring>

#include "ops/table.h"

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
