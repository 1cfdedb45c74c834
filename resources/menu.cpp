// The main window's menu bar, in the order the user reads it.
#include "ids.h"
#include "script.h"

namespace {

const MenuLine mainMenuLines[] = {
    {MENU_POPUP, 0, TEXT_FILE},
    {MENU_ITEM, CMD_NEW, TEXT_NEW},
    {MENU_SEPARATOR, 0, nullptr},
    {MENU_ITEM, CMD_OPEN, TEXT_OPEN},
    {MENU_ITEM, CMD_CLOSE, TEXT_CLOSE},
    {MENU_SEPARATOR, 0, nullptr},
    {MENU_ITEM, CMD_SAVE, TEXT_SAVE},
    {MENU_ITEM, CMD_SAVE_AS, TEXT_SAVE_AS},
    {MENU_SEPARATOR, 0, nullptr},
    {MENU_ITEM, CMD_EXIT, TEXT_EXIT},
    {MENU_END, 0, nullptr},

    {MENU_POPUP, 0, TEXT_VOICE},
    {MENU_ITEM, CMD_RECORD, TEXT_RECORD},
    {MENU_ITEM, CMD_PLAY, TEXT_PLAY},
    {MENU_END, 0, nullptr},

    {MENU_POPUP, 0, TEXT_OPERATION},
    {MENU_ITEM, CMD_UNDO, TEXT_UNDO},
    {MENU_ITEM, CMD_HIGH_PASS, TEXT_HIGH_PASS},
    {MENU_ITEM, CMD_VOLUME, TEXT_VOLUME},
    {MENU_ITEM, CMD_BINARY, TEXT_BINARY},
    {MENU_ITEM, CMD_CONTRAST, TEXT_CONTRAST},
    {MENU_ITEM, CMD_DELETE_SMALL, TEXT_DELETE_SMALL},
    {MENU_ITEM, CMD_REVERSE, TEXT_REVERSE},
    {MENU_ITEM, CMD_ECHO, TEXT_ECHO},
    {MENU_ITEM, CMD_FADE, TEXT_FADE},
    {MENU_END, 0, nullptr},

    {MENU_END, 0, nullptr},
};

const MenuResource menus[] = {
    {MENU_NAME, mainMenuLines, static_cast<int>(sizeof mainMenuLines / sizeof mainMenuLines[0])},
};

} // namespace

const MenuResource *const menuResources = menus;
const int menuResourceCount = 1;
