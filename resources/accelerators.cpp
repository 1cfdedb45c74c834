// The keys every editor answers, each standing for a menu command. The
// table has the menu's name, so the menu shows each key beside its item.
#include "resources/ids.h"
#include "resources/script.h"

namespace {

const ACCEL mainKeys[] = {
    {FVIRTKEY | FCONTROL, 'N', CMD_NEW},
    {FVIRTKEY | FCONTROL, 'O', CMD_OPEN},
    {FVIRTKEY | FCONTROL, 'W', CMD_CLOSE},
    {FVIRTKEY | FCONTROL, 'S', CMD_SAVE},
    {FVIRTKEY | FCONTROL | FSHIFT, 'S', CMD_SAVE_AS},
    {FVIRTKEY | FCONTROL, 'Q', CMD_EXIT},
    {FVIRTKEY | FCONTROL, 'Z', CMD_UNDO},
    {FVIRTKEY | FCONTROL, 'R', CMD_RECORD},
    {FVIRTKEY | FCONTROL, 'P', CMD_PLAY},
};

const AcceleratorResource tables[] = {
    {MENU_NAME, mainKeys, static_cast<int>(sizeof mainKeys / sizeof mainKeys[0])},
};

} // namespace

const AcceleratorResource *const acceleratorResources = tables;
const int acceleratorResourceCount = 1;
