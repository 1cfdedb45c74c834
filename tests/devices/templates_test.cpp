// The three dialogs as their templates build them: every control a dialog
// procedure or a user reaches is there with its text, the Play dialog's OK
// is its default button and the Voice dialog has none.
#include <QPushButton>

#include <algorithm>

#include "resources/ids.h"
#include "tests/devices/device_dialog_fixture.h"

namespace devicetest {
namespace {

namespace user = zuvi::user::testing;

struct Expected {
    int id;
    const char *text;
};

// The zeroed buffer makes the result an empty string if nothing answers the message; a text longer
// than 63 characters would not fit.
std::string textOf(HWND dialog, int id) {
    char text[64] = {};
    SendMessageA(GetDlgItem(dialog, id), WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    return text;
}

// The cast gives null for a control that is not a QPushButton, so such a control counts as not
// default instead of failing the test.
bool isDefault(HWND dialog, int id) {
    auto *button = qobject_cast<QPushButton *>(user::controlWidget(dialog, id));
    return button != nullptr && button->isDefault();
}

class Templates : public DeviceDialogTest {};

TEST_F(Templates, EachDialogHasItsControlsTextsAndDefaultButton) {
    struct Case {
        const char *name;
        DLGPROC proc;
        const char *caption;
        std::vector<Expected> controls;
        // The ids that must be default buttons; an empty list means that none of the buttons
        // checked below may be one.
        std::vector<int> defaults;
    };
    const Case cases[] = {
        {DIALOG_VOICE,
         voiceDialogProc,
         "Voice",
         {{IDC_STRIP0, ""},
          {IDC_STRIP1, ""},
          {IDC_FORMAT, "Format..."},
          {IDC_RECORD, "Record"},
          {IDC_PLAY, "Play"},
          {IDC_STOP, "Stop"},
          {IDOK, "OK"},
          {IDCANCEL, "Cancel"}},
         {}},
        {DIALOG_PLAY,
         playDialogProc,
         "Play",
         {{IDOK, "OK"},
          {IDC_STRIP0, ""},
          {IDC_STRIP1, ""},
          {IDC_PLAY, "Play"},
          {IDC_STOP, "Stop"},
          {IDC_PAUSE, "Pause"},
          {IDC_RESTART, "Restart"}},
         {IDOK}},
        {DIALOG_FORMAT,
         formatSetupProc,
         "Wave Format Setup",
         {{IDOK, "OK"},
          {IDCANCEL, "Cancel"},
          {IDC_CHANNELS, "1"},
          {IDC_BITS, "8"},
          {IDC_RATE, "11025"}},
         {IDOK}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        runDialog(c.name, c.proc, {[&](HWND d) {
                      std::vector<user::OpenModal> modals = user::openModals();
                      // Stops here on an empty list, since back() on it would be undefined; the
                      // dialog under test is taken to be the last one opened.
                      ASSERT_FALSE(modals.empty());
                      EXPECT_EQ(modals.back().caption, c.caption);
                      for (const Expected &e : c.controls) {
                          // Checked before the text, because a missing strip could otherwise pass:
                          // its expected text is empty too.
                          ASSERT_NE(GetDlgItem(d, e.id), nullptr) << "control " << e.id;
                          EXPECT_EQ(textOf(d, e.id), e.text) << "control " << e.id;
                      }
                      // One list serves all three dialogs, and ids a dialog lacks are skipped
                      // below. For the Play dialog IDOK must be default while IDC_PLAY and
                      // IDC_STOP must not, so a second default button among these is caught as
                      // well.
                      for (int id : {IDOK, IDCANCEL, IDC_PLAY, IDC_STOP, IDC_RECORD}) {
                          bool expected = std::find(c.defaults.begin(), c.defaults.end(), id) !=
                                          c.defaults.end();
                          if (GetDlgItem(d, id) != nullptr) {
                              EXPECT_EQ(isDefault(d, id), expected) << "control " << id;
                          }
                      }
                      // The command goes straight to the dialog instead of through a button, as
                      // the Play dialog's table lists no Cancel to click.
                      SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                  }});
    }
}

} // namespace
} // namespace devicetest
