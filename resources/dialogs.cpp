// Dialog templates: the Voice recorder, the Play dialog and the Wave Format
// Setup dialog, every control with its kind, id, text, style and place in
// dialog units, in tab order.
#include "winuser.h"
#include "resources/ids.h"
#include "resources/script.h"

namespace {

constexpr DWORD Push = BS_PUSHBUTTON | WS_TABSTOP;
constexpr DWORD DefaultPush = BS_DEFPUSHBUTTON | WS_TABSTOP;
// The scope strips are drawn by their dialog; they take no focus.
constexpr DWORD FlatStrip = BS_OWNERDRAW | BS_FLAT;
constexpr DWORD Strip = BS_OWNERDRAW;
constexpr DWORD DropDownList = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
constexpr DWORD EditableDropDown = CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP;
constexpr DWORD ModalFrame = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;

// No default push button: Enter must not end a recording's dialog.
const DialogControl voiceControls[] = {
    {"BUTTON", "", IDC_STRIP0, FlatStrip, 6, 7, 71, 13},
    {"BUTTON", "", IDC_STRIP1, FlatStrip, 6, 21, 71, 13},
    {"BUTTON", "Format...", IDC_FORMAT, Push, 6, 36, 71, 12},
    {"BUTTON", "Record", IDC_RECORD, Push, 6, 49, 71, 12},
    {"BUTTON", "Play", IDC_PLAY, Push, 6, 62, 71, 12},
    {"BUTTON", "Stop", IDC_STOP, Push, 6, 75, 71, 12},
    {"BUTTON", "OK", IDOK, Push, 6, 90, 32, 15},
    {"BUTTON", "Cancel", IDCANCEL, Push, 45, 90, 32, 15},
};

const DialogControl playControls[] = {
    {"BUTTON", "OK", IDOK, DefaultPush, 7, 74, 86, 15},
    {"BUTTON", "", IDC_STRIP0, Strip, 7, 4, 87, 15},
    {"BUTTON", "", IDC_STRIP1, Strip, 7, 20, 87, 15},
    {"BUTTON", "Play", IDC_PLAY, Push, 7, 40, 55, 15},
    {"BUTTON", "Stop", IDC_STOP, Push, 7, 57, 55, 15},
    {"BUTTON", "Pause", IDC_PAUSE, Push, 63, 40, 30, 15},
    {"BUTTON", "Restart", IDC_RESTART, Push, 63, 57, 30, 15},
};

// The lists start empty; the dialog procedure adds every item.
const DialogControl formatControls[] = {
    {"BUTTON", "OK", IDOK, DefaultPush, 6, 55, 44, 14},
    {"BUTTON", "Cancel", IDCANCEL, Push, 69, 55, 44, 14},
    {"COMBOBOX", "", IDC_CHANNELS, DropDownList, 63, 5, 51, 32},
    {"STATIC", "Channels", -1, SS_LEFT, 5, 6, 41, 9},
    {"STATIC", "Sample Rate (Hz)", -1, SS_LEFT, 5, 22, 59, 13},
    {"STATIC", "Bits Per Sample", -1, SS_LEFT, 5, 42, 55, 11},
    {"COMBOBOX", "", IDC_RATE, EditableDropDown, 69, 22, 45, 38},
    {"COMBOBOX", "", IDC_BITS, DropDownList, 63, 39, 51, 30},
};

template <typename T, int N> constexpr int countOf(const T (&)[N]) {
    return N;
}

const DialogResource dialogs[] = {
    {DIALOG_VOICE, "Voice", ModalFrame, 30, 30, 83, 114, "System", 10, voiceControls,
     countOf(voiceControls)},
    {DIALOG_PLAY, "Play", ModalFrame, 0, 0, 102, 99, "System", 10, playControls,
     countOf(playControls)},
    {DIALOG_FORMAT, "Wave Format Setup", WS_POPUP | WS_CAPTION | WS_SYSMENU, 20, 20, 120, 75,
     "System", 10, formatControls, countOf(formatControls)},
};

} // namespace

const DialogResource *const dialogResources = dialogs;
const int dialogResourceCount = countOf(dialogs);
