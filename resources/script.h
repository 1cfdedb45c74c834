// The program's resource script, split by kind: the menu and the icon, the
// dialog templates, the accelerator keys. module.cpp gathers them into moduleResources.
#pragma once

#include "resources.h"

extern const MenuResource *const menuResources;
extern const int menuResourceCount;
extern const DialogResource *const dialogResources;
extern const int dialogResourceCount;
extern const IconResource *const iconResources;
extern const int iconResourceCount;
extern const AcceleratorResource *const acceleratorResources;
extern const int acceleratorResourceCount;
