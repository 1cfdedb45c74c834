// The menu resource against the operation table: every row complete, and
// the "&Operation" popup made of Undo and the rows, in the table's order.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "resources.h"
#include "ops/table.h"
#include "resources/ids.h"

namespace {

// The items of the popup whose text is popupText, in order.
std::vector<MenuLine> popupItems(const MenuResource &menu, const char *popupText) {
    std::vector<MenuLine> items;
    bool inside = false;
    for (int i = 0; i < menu.count; ++i) {
        const MenuLine &line = menu.lines[i];
        // One flag and no depth: any popup line sets it anew and any end line clears it. A popup
        // without text never matches, and the null test must come first because std::string cannot
        // be built from null.
        if (line.kind == MENU_POPUP)
            inside = line.text != nullptr && std::string(line.text) == popupText;
        else if (line.kind == MENU_END)
            inside = false;
        else if (inside && line.kind == MENU_ITEM)
            items.push_back(line);
    }
    return items;
}

// Falls back to an empty menu after recording a failure, so callers can loop over the result
// unchecked.
const MenuResource &mainMenu() {
    for (int i = 0; i < moduleResources.menuCount; ++i) {
        if (std::string(moduleResources.menus[i].name) == MENU_NAME)
            return moduleResources.menus[i];
    }
    ADD_FAILURE() << "no menu " << MENU_NAME;
    // Static because a reference to it is returned; the count of 0 keeps loops off the null lines.
    static const MenuResource none = {MENU_NAME, nullptr, 0};
    return none;
}

TEST(OperationTable, EveryRowHasWhatTheMenuTheDispatchAndTheBatchNeed) {
    std::set<std::string> names;
    for (const Operation &op : operationTable) {
        SCOPED_TRACE(op.menuId);
        EXPECT_NE(op.menuId, 0);
        // ASSERT, since the next line reads through the pointer.
        ASSERT_NE(op.menuText, nullptr);
        EXPECT_NE(op.menuText[0], '\0');
        ASSERT_NE(op.batchName, nullptr);
        EXPECT_NE(op.batchName[0], '\0');
        EXPECT_TRUE(names.insert(op.batchName).second) << "batch name twice: " << op.batchName;
        EXPECT_NE(op.apply, nullptr);
        // Compares addresses, so op must be a reference into the table: of two rows sharing an id,
        // at least one fails here.
        EXPECT_EQ(operationByCommand(op.menuId), &op) << "a command id another row has too";
        EXPECT_EQ(operationByBatchName(op.batchName), &op);
    }
}

TEST(MainMenu, TheOperationPopupIsUndoAndThenTheTablesRows) {
    std::vector<MenuLine> items = popupItems(mainMenu(), TEXT_OPERATION);
    // Guards the indexing below: 3 rows need 4 items, with row 0 at items[1]. A popup not found
    // gives 0 items and stops here.
    ASSERT_EQ(items.size(), std::size(operationTable) + 1);
    EXPECT_EQ(items[0].id, static_cast<UINT>(CMD_UNDO));
    for (size_t i = 0; i < std::size(operationTable); ++i) {
        EXPECT_EQ(items[i + 1].id, static_cast<UINT>(operationTable[i].menuId));
        EXPECT_STREQ(items[i + 1].text, operationTable[i].menuText);
    }
}

TEST(MainMenu, NoTwoItemsShareACommand) {
    const MenuResource &menu = mainMenu();
    std::set<UINT> ids;
    for (int i = 0; i < menu.count; ++i) {
        if (menu.lines[i].kind != MENU_ITEM)
            continue;
        EXPECT_TRUE(ids.insert(menu.lines[i].id).second) << "command twice: " << menu.lines[i].id;
    }
    // Without this, a menu with no items would pass, as the loop would check nothing.
    EXPECT_FALSE(ids.empty());
}

} // namespace
