// Dialog templates.
#include "script.h"

const DialogResource *const dialogResources = nullptr;
const int dialogResourceCount = 0;
