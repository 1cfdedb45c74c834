// The main window's menu bar, in the order the user reads it. The
// "&Operation" popup lists Undo and then the operation table's rows, in its
// order.
#include <array>

#include "ops/table.h"
#include "resources/ids.h"
#include "resources/script.h"

namespace {

constexpr MenuLine fileAndVoiceLines[] = {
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
};
// The operation popup's end, then the menu bar's.
constexpr int ClosingLines = 2;
constexpr int LineCount =
    static_cast<int>(std::size(fileAndVoiceLines)) + OperationCount + ClosingLines;

// Made by the compiler: the table is constant, and so is the menu.
constexpr std::array<MenuLine, LineCount> mainMenu() {
    std::array<MenuLine, LineCount> lines{};
    int at = 0;
    for (const MenuLine &line : fileAndVoiceLines)
        lines[at++] = line;
    for (const Operation &op : operationTable)
        lines[at++] = {MENU_ITEM, static_cast<UINT>(op.menuId), op.menuText};
    lines[at++] = {MENU_END, 0, nullptr};
    lines[at++] = {MENU_END, 0, nullptr};
    return lines;
}

constexpr std::array<MenuLine, LineCount> mainMenuLines = mainMenu();

const MenuResource menus[] = {
    {MENU_NAME, mainMenuLines.data(), LineCount},
};

} // namespace

const MenuResource *const menuResources = menus;
const int menuResourceCount = 1;
