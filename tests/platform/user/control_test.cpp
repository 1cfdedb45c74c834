// The controls of a dialog on their real widgets: the combo-box messages,
// what the user's typing and picking send, and owner-drawn buttons.
#include <cstring>

#include <QComboBox>
#include <QImage>
#include <QLineEdit>

#include "platform/user/testing.h"
#include "tests/platform/user/dialog_fixture.h"

namespace dialogtest {
namespace {

using zuvi::user::testing::controlWidget;

// Runs body once FULL is up, then ends the dialog.
void withDialog(const std::function<void(HWND)> &body) {
    // handler outlives this call, so the lambda keeps its own copy of body. A test that needs to
    // answer other messages replaces handler from inside body once the dialog is up.
    handler = [body](HWND d, UINT message, WPARAM, LPARAM) -> INT_PTR {
        if (message == WM_INITDIALOG) {
            // The body is handed to soon, not run here, so that the controls are not worked on
            // from inside WM_INITDIALOG.
            soon([body, d] {
                body(d);
                // This is what lets DialogBoxParamA return. It runs after body whatever handler is
                // by then, so a body that swaps handler still ends the dialog.
                EndDialog(d, 0);
            });
        }
        // Each message is answered TRUE, WM_COMMAND included, so pressing OK does not close the
        // dialog and a body can go on reading the controls after Enter.
        return TRUE;
    };
    // The dialog is modal: the call comes back only after EndDialog. Bodies may therefore capture
    // a test's locals by reference, and the test may check them on the next line.
    DialogBoxParamA(testInstance(), "FULL", nullptr, testProc, 0);
}

// Reads the text as a program would, through WM_GETTEXT. At most 63 characters and the terminator
// fit, and a longer text would be cut; the longest one the tests read is 16 characters.
std::string textOf(HWND dialog, int id) {
    char buffer[64];
    SendDlgItemMessageA(dialog, id, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer));
    return buffer;
}

// The steps run in order on one dialog, and each builds on the state the ones before it left.
// Inserting or moving a row changes the indices and counts that later rows expect.
TEST_F(DialogTest, ComboBoxMessagesActOnTheRealControls) {
    struct Step {
        const char *what;
        int id;
        UINT message;
        WPARAM wParam;
        const char *text; // lParam of CB_ADDSTRING and WM_SETTEXT
        LRESULT result;
        const char *shown; // WM_GETTEXT afterwards; null: not checked
    };
    // CB_SETCURSEL with -1 clears the selection. It answers CB_ERR even though it did what was
    // asked, so the result alone does not tell it from an index out of range; the empty text shows
    // the clearing.
    const auto none = static_cast<WPARAM>(-1);
    // The list holds "1" at 0 and "2" at 1, so 2 is the first index out of range, and asking for
    // it also drops the selection. The field ends up with "11025", "11025", "22050" and "1", so
    // index 2 is "22050" and index 4 is out of range. Rows with an empty name are told apart in a
    // failure by their message number.
    const Step steps[] = {
        {"an empty list has no selection", ID_LIST, CB_GETCURSEL, 0, nullptr, CB_ERR, ""},
        {"adding appends", ID_LIST, CB_ADDSTRING, 0, "1", 0, ""},
        {"adding selects nothing", ID_LIST, CB_ADDSTRING, 0, "2", 1, ""},
        {"", ID_LIST, CB_GETCOUNT, 0, nullptr, 2, nullptr},
        {"", ID_LIST, CB_GETCURSEL, 0, nullptr, CB_ERR, nullptr},
        {"selecting shows the item", ID_LIST, CB_SETCURSEL, 1, nullptr, 1, "2"},
        {"", ID_LIST, CB_GETCURSEL, 0, nullptr, 1, nullptr},
        {"past the end", ID_LIST, CB_SETCURSEL, 2, nullptr, CB_ERR, ""},
        {"", ID_LIST, CB_GETCURSEL, 0, nullptr, CB_ERR, nullptr},
        {"", ID_LIST, CB_SETCURSEL, 0, nullptr, 0, "1"},
        {"minus one", ID_LIST, CB_SETCURSEL, none, nullptr, CB_ERR, ""},
        {"the field starts empty", ID_FIELD, WM_GETTEXTLENGTH, 0, nullptr, 0, ""},
        {"adding leaves the field alone", ID_FIELD, CB_ADDSTRING, 0, "11025", 0, ""},
        {"duplicates stay, unsorted", ID_FIELD, CB_ADDSTRING, 0, "11025", 1, ""},
        {"", ID_FIELD, CB_ADDSTRING, 0, "22050", 2, ""},
        {"", ID_FIELD, CB_ADDSTRING, 0, "1", 3, ""},
        {"", ID_FIELD, CB_GETCURSEL, 0, nullptr, CB_ERR, nullptr},
        {"", ID_FIELD, CB_LIMITTEXT, 9, nullptr, TRUE, nullptr},
        {"the program's text", ID_FIELD, WM_SETTEXT, 0, "44100", TRUE, "44100"},
        {"", ID_FIELD, WM_GETTEXTLENGTH, 0, nullptr, 5, nullptr},
        {"selecting puts the item into the field", ID_FIELD, CB_SETCURSEL, 2, nullptr, 2, "22050"},
        {"the limit binds typing only", ID_FIELD, WM_SETTEXT, 0, "1234567890123", TRUE,
         "1234567890123"},
        {"", ID_FIELD, WM_GETTEXTLENGTH, 0, nullptr, 13, nullptr},
        {"selecting the selected item again", ID_FIELD, CB_SETCURSEL, 2, nullptr, 2, "22050"},
        {"", ID_FIELD, CB_GETCURSEL, 0, nullptr, 2, nullptr},
        {"", ID_FIELD, CB_GETCOUNT, 0, nullptr, 4, nullptr},
        {"out of range", ID_FIELD, CB_SETCURSEL, 4, nullptr, CB_ERR, ""},
        {"", ID_FIELD, CB_SETCURSEL, 0, nullptr, 0, "11025"},
        {"a static text", ID_LABEL, WM_GETTEXTLENGTH, 0, nullptr, 16, "Sample Rate (Hz)"},
        {"", ID_LABEL, WM_SETTEXT, 0, "Channels", TRUE, "Channels"},
        {"a button's text keeps its mnemonic", ID_GO, WM_GETTEXTLENGTH, 0, nullptr, 3, "&Go"},
    };
    std::vector<std::string> failures;
    withDialog([&](HWND d) {
        for (const Step &s : steps) {
            // A null text becomes an lParam of 0, which is what the messages without a string are
            // sent with.
            const LRESULT result =
                SendDlgItemMessageA(d, s.id, s.message, s.wParam, reinterpret_cast<LPARAM>(s.text));
            EXPECT_EQ(result, s.result) << s.what << " (message " << s.message << ")";
            if (s.shown != nullptr) {
                EXPECT_EQ(textOf(d, s.id), s.shown) << s.what << " (message " << s.message << ")";
            }
        }
    });
    // Nothing the program does sends a notice.
    EXPECT_TRUE(commands().empty());
}

// The size given with WM_GETTEXT counts the terminator while the result does not, so a size of n
// yields at most n - 1 characters.
TEST_F(DialogTest, GetTextNeverWritesMoreThanItIsGiven) {
    struct Case {
        WPARAM size;
        LRESULT copied;
        const char *buffer; // what the buffer holds afterwards
    };
    // "22050" needs six bytes. Size 4 gives "220" and 3, size 6 is the exact fit, and size 7
    // changes nothing more. Size 1 has room for the terminator alone, and size 0 must leave the
    // marks untouched.
    const Case cases[] = {
        {0, 0, "#######"}, {1, 0, ""},      {4, 3, "220"},
        {5, 4, "2205"},    {6, 5, "22050"}, {7, 5, "22050"},
    };
    withDialog([&](HWND d) {
        SendDlgItemMessageA(d, ID_FIELD, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("22050"));
        // The list has no text of its own to set: it shows its selected item, so the same string
        // is added and then selected.
        SendDlgItemMessageA(d, ID_LIST, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("22050"));
        SendDlgItemMessageA(d, ID_LIST, CB_SETCURSEL, 0, 0);
        for (int id : {ID_FIELD, ID_LIST}) {
            for (const Case &c : cases) {
                // Filled afresh for each case. The largest size is 7, so the eighth byte is never
                // the control's to write, and marks left over show how far the copy went.
                char buffer[8] = "#######";
                EXPECT_EQ(SendDlgItemMessageA(d, id, WM_GETTEXT, c.size,
                                              reinterpret_cast<LPARAM>(buffer)),
                          c.copied)
                    << "size " << c.size;
                EXPECT_STREQ(buffer, c.buffer) << "size " << c.size;
                EXPECT_EQ(buffer[7], '\0');
            }
        }
    });
}

// The texts are collected while the dialog is up and compared after it has closed, when the
// controls can no longer be asked.
TEST_F(DialogTest, OnlyTheUsersEditOfTheFieldSendsEditChange) {
    std::string typedOne, typed, limited, shortened;
    int countAfterEnter = 0;
    LRESULT selectionAfterEnter = 0;
    withDialog([&](HWND d) {
        // The real widget is needed for the user's side: keys sent to it take the path of typing,
        // while the messages below are the program's side. Only the first kind may show up in
        // commands().
        QWidget *field = controlWidget(d, ID_FIELD);
        SendDlgItemMessageA(d, ID_FIELD, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("11025"));
        SendDlgItemMessageA(d, ID_FIELD, CB_LIMITTEXT, 9, 0);
        // No completion from the list: "1" stays "1", not "11025".
        type(field, "1");
        typedOne = textOf(d, ID_FIELD);
        type(field, "2");
        typed = textOf(d, ID_FIELD);
        // The program's changes send nothing.
        SendDlgItemMessageA(d, ID_FIELD, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
        // This puts "11025" into the field, which must send no notice. The field is emptied again
        // so that the limit is measured from the first digit typed.
        SendDlgItemMessageA(d, ID_FIELD, CB_SETCURSEL, 0, 0);
        SendDlgItemMessageA(d, ID_FIELD, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
        // The limit is 9, so "123456789" gets in and the last four digits are refused.
        type(field, "1234567890123");
        limited = textOf(d, ID_FIELD);
        // A longer text of the program's may be shortened but not lengthened.
        SendDlgItemMessageA(d, ID_FIELD, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("1234567890123"));
        // The cursor goes to the end with nothing selected, so Backspace takes just the last
        // digit: 13 characters become 12. That is still over the limit of 9, so the "4" typed next
        // is refused.
        static_cast<QComboBox *>(field)->lineEdit()->end(false);
        key(field, Qt::Key_Backspace);
        type(field, "4");
        shortened = textOf(d, ID_FIELD);
        // Enter in the field presses OK; it neither adds the text to the
        // list nor picks the item of that name.
        SendDlgItemMessageA(d, ID_FIELD, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        // The text now equals the only item's while nothing is selected. If Enter picked the item
        // of that name the selection would be 0, and if it added the text the count would be 2.
        SendDlgItemMessageA(d, ID_FIELD, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("11025"));
        key(field, Qt::Key_Return);
        countAfterEnter = static_cast<int>(SendDlgItemMessageA(d, ID_FIELD, CB_GETCOUNT, 0, 0));
        selectionAfterEnter = SendDlgItemMessageA(d, ID_FIELD, CB_GETCURSEL, 0, 0);
    });
    EXPECT_EQ(typedOne, "1");
    EXPECT_EQ(typed, "12");
    EXPECT_EQ(limited, "123456789");
    EXPECT_EQ(shortened, "123456789012");
    EXPECT_EQ(countAfterEnter, 1);
    EXPECT_EQ(selectionAfterEnter, CB_ERR);
    std::vector<std::pair<int, int>> got = commands();
    // Two keys, nine accepted of thirteen typed, one backspace; the refused
    // keys change nothing and send nothing; then Enter.
    std::vector<std::pair<int, int>> expected(2 + 9 + 1, {ID_FIELD, CBN_EDITCHANGE});
    // OK's click comes last because Enter was the last key. The order of the notices is compared,
    // not only their number.
    expected.emplace_back(IDOK, BN_CLICKED);
    EXPECT_EQ(got, expected);
}

// A procedure that puts the first item back when the user empties the
// field does so from inside the user's edit; that change sends nothing.
TEST_F(DialogTest, TheProcedureMayRefillTheFieldTheUserJustEmptied) {
    std::string refilled;
    withDialog([&](HWND d) {
        SendDlgItemMessageA(d, ID_FIELD, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("11025"));
        SendDlgItemMessageA(d, ID_FIELD, CB_SETCURSEL, 0, 0);
        // Swapped in only after the field has been filled, so that the setup goes through
        // withDialog's own handler. From here on an edit that leaves the field empty is answered
        // with item 0.
        handler = [](HWND dialog, UINT message, WPARAM wParam, LPARAM) -> INT_PTR {
            // The notice code is in the high word of wParam. The length is asked for while the
            // notice is still being handled, so the field must already hold the edited text by
            // then.
            if (message == WM_COMMAND && HIWORD(wParam) == CBN_EDITCHANGE &&
                SendDlgItemMessageA(dialog, ID_FIELD, WM_GETTEXTLENGTH, 0, 0) == 0) {
                SendDlgItemMessageA(dialog, ID_FIELD, CB_SETCURSEL, 0, 0);
            }
            return FALSE;
        };
        QWidget *field = controlWidget(d, ID_FIELD);
        field->setFocus(Qt::OtherFocusReason);
        // With the whole text selected a single Backspace empties the field, so the user makes one
        // edit and not five.
        static_cast<QComboBox *>(field)->lineEdit()->selectAll();
        key(field, Qt::Key_Backspace);
        refilled = textOf(d, ID_FIELD);
    });
    EXPECT_EQ(refilled, "11025");
    // One notice, from the Backspace. A second would mean that CB_SETCURSEL inside the handler was
    // taken for the user's edit.
    EXPECT_EQ(commands(), (std::vector<std::pair<int, int>>{{ID_FIELD, CBN_EDITCHANGE}}));
}

TEST_F(DialogTest, AUsersPickFromTheListSendsSelChange) {
    LRESULT selected = CB_ERR;
    withDialog([&](HWND d) {
        for (const char *item : {"1", "2"}) {
            SendDlgItemMessageA(d, ID_LIST, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
        }
        // The program's selection comes first and sends nothing, so the Down key has an item to
        // move from: it goes from index 0 to 1, and that move is the one notice expected.
        SendDlgItemMessageA(d, ID_LIST, CB_SETCURSEL, 0, 0);
        controlWidget(d, ID_LIST)->setFocus(Qt::OtherFocusReason);
        key(controlWidget(d, ID_LIST), Qt::Key_Down);
        selected = SendDlgItemMessageA(d, ID_LIST, CB_GETCURSEL, 0, 0);
    });
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(commands(), (std::vector<std::pair<int, int>>{{ID_LIST, CBN_SELCHANGE}}));
}

TEST_F(DialogTest, ADisabledFieldTakesNoTypingAndSendsNothing) {
    std::string text;
    withDialog([&](HWND d) {
        // Only the field is disabled, not the dialog, so the refused key is the field's doing.
        EnableWindow(GetDlgItem(d, ID_FIELD), FALSE);
        type(controlWidget(d, ID_FIELD), "5");
        text = textOf(d, ID_FIELD);
    });
    EXPECT_EQ(text, "");
    EXPECT_TRUE(commands().empty());
}

// The strip is drawn by its dialog through WM_DRAWITEM whenever it must be
// shown, on a surface of its own that keeps what was drawn last; GetDC draws
// on that surface too.
TEST_F(DialogTest, AnOwnerDrawnButtonIsDrawnByItsDialogOnItsOwnSurface) {
    // Copies of the structures, since the one lParam points to belongs to the sender and is good
    // only while WM_DRAWITEM is handled.
    std::vector<DRAWITEMSTRUCT> draws;
    RECT client{};
    HWND strip = nullptr;
    uint32_t centreAfterDraw = 0, rowAfterLine = 0, centreAfterLine = 0, shownCentre = 0;
    handler = [&](HWND d, UINT message, WPARAM wParam, LPARAM lParam) -> INT_PTR {
        switch (message) {
        case WM_INITDIALOG:
            strip = GetDlgItem(d, ID_STRIP);
            // The pixels are looked at only after the first WM_DRAWITEM has come; before that the
            // surface would not yet hold the dialog's black.
            when([&] { return !draws.empty(); },
                 [&, d] {
                     zuvi::user::testing::SurfaceCopy surface;
                     GetClientRect(strip, &client);
                     const int cx = client.right / 2, cy = client.bottom / 2;
                     zuvi::user::testing::copySurface(strip, surface);
                     centreAfterDraw = surface.at(cx, cy);
                     // A later GetDC draws over what WM_DRAWITEM left.
                     HDC dc = GetDC(strip);
                     SelectObject(dc, GetStockObject(WHITE_PEN));
                     // LineTo leaves out its end point, so ending at client.right covers the
                     // pixels 0 to client.right - 1 of row 1 and stays off the centre.
                     MoveToEx(dc, 0, 1, nullptr);
                     LineTo(dc, client.right, 1);
                     ReleaseDC(strip, dc);
                     // The surface is copied again because the first copy does not follow later
                     // drawing. White in row 1 and black still at the centre mean that the line
                     // was added to the old picture and did not replace it.
                     zuvi::user::testing::copySurface(strip, surface);
                     rowAfterLine = surface.at(cx, 1);
                     centreAfterLine = surface.at(cx, cy);
                     // Grabs what the widget paints, to check that the surface also reaches the
                     // screen side and is not merely stored.
                     shownCentre = controlWidget(d, ID_STRIP)->grab().toImage().pixel(cx, cy);
                     // Invalidating asks for another drawing.
                     InvalidateRect(strip, nullptr, FALSE);
                     when([&] { return draws.size() >= 2; }, [d] { EndDialog(d, 0); });
                 });
            return TRUE;
        case WM_DRAWITEM: {
            EXPECT_EQ(wParam, static_cast<WPARAM>(ID_STRIP));
            const auto *item = reinterpret_cast<const DRAWITEMSTRUCT *>(lParam);
            draws.push_back(*item);
            // Black over the whole item gives the centre its expected value, 0xFF000000: opaque
            // alpha, then red, green and blue at zero.
            FillRect(item->hDC, &item->rcItem, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            return TRUE;
        }
        default:
            return FALSE;
        }
    };
    DialogBoxParamA(testInstance(), "FULL", nullptr, testProc, 0);
    // Must stop the test here on failure, since front() on an empty vector is undefined.
    ASSERT_GE(draws.size(), 2u);
    const DRAWITEMSTRUCT &first = draws.front();
    EXPECT_EQ(first.CtlType, static_cast<UINT>(ODT_BUTTON));
    EXPECT_EQ(first.CtlID, static_cast<UINT>(ID_STRIP));
    EXPECT_EQ(first.itemAction, static_cast<UINT>(ODA_DRAWENTIRE));
    EXPECT_EQ(first.hwndItem, strip);
    EXPECT_NE(first.hDC, nullptr);
    EXPECT_EQ(first.rcItem.left, 0);
    EXPECT_EQ(first.rcItem.top, 0);
    EXPECT_EQ(first.rcItem.right, client.right);
    EXPECT_EQ(first.rcItem.bottom, client.bottom);
    // Without this, an empty client rectangle would match an empty rcItem and the two comparisons
    // above would mean nothing.
    EXPECT_GT(client.right, 0);
    EXPECT_EQ(centreAfterDraw, 0xFF000000u);
    EXPECT_EQ(rowAfterLine, 0xFFFFFFFFu);
    EXPECT_EQ(centreAfterLine, 0xFF000000u);
    EXPECT_EQ(shownCentre, 0xFF000000u);
}

} // namespace
} // namespace dialogtest
