// The program's resources, as the platform finds them through the instance.
#include "resources/script.h"

const ResourceTable moduleResources = {
    menuResources, menuResourceCount, dialogResources,      dialogResourceCount,
    iconResources, iconResourceCount, acceleratorResources, acceleratorResourceCount,
};
