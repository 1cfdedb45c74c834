// The whole program in-process: WinMain run through its real message loop on
// Qt's offscreen platform, in a scratch working folder, on the virtual sound
// device. A test lists steps; each runs the next time a message loop is idle
// (also inside a box or dialog), so a step sees every message of the step
// before handled and painted. Boxes and file dialogs are answered from
// lists the test gives and are recorded.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "winuser.h"
#include "platform/user/testing_dialogs.h"
#include "tests/support/scratch.h"
#include "tests/support/testwav.h"

struct BoxSeen {
    std::string text;
    std::string caption;
    UINT icon;              // MB_ICON... bits
    UINT buttons;           // MB_OK, MB_YESNOCANCEL, ...
    bool ownedByMainWindow; // else no owner
};

// What the user does in a file dialog: picks a name (one relative to the
// working folder is typed as its full path) or cancels.
struct FileAnswer {
    std::optional<std::string> name;
};
inline FileAnswer pick(const std::string &name) {
    return FileAnswer{name};
}
inline FileAnswer cancelDialog() {
    return FileAnswer{std::nullopt};
}

class ProgramTest : public ::testing::Test {
  public:
    void SetUp() override;
    void TearDown() override;

    // Runs WinMain with these steps queued; gives its exit code. The steps
    // should end the program (exitProgram(), closeBox(), endSession()); if
    // they do not, a last step ends the session so the test cannot hang.
    int run(std::vector<std::function<void()>> steps);

    // Steps
    static std::function<void()> command(int id); // the menu item, as a click would
    static std::function<void()> exitProgram();   // "E&xit"
    static std::function<void()> closeBox();      // the title bar's close box
    // A real SIGTERM to this process, as a logout sends: the program ends
    // with nothing asked.
    static std::function<void()> endSession();
    static std::function<void()> resize(int width, int height);
    static std::function<void()> check(std::function<void()> body) { return body; }

    // Answers for the boxes and file dialogs to come, in order. A box with no
    // answer left gets IDCANCEL (or IDOK for a box with only OK); a file
    // dialog with none is cancelled.
    void answerBoxes(std::vector<int> answers) { boxAnswers = std::move(answers); }
    void answerFileDialogs(std::vector<FileAnswer> answers) { fileAnswers = std::move(answers); }

    std::string file(const std::string &name) const { return folder->file(name); }
    // A name in the working folder as relative to it; any other as it is.
    std::string relative(const std::string &name) const {
        std::string prefix = folder->path() + "/";
        return name.rfind(prefix, 0) == 0 ? name.substr(prefix.size()) : name;
    }
    // A fresh folder and fresh hooks, for the next case of a table.
    void nextCase() {
        TearDown();
        SetUp();
    }
    void writeWave(const std::string &name, uint16_t channels, uint32_t rate, uint16_t bits,
                   const testwav::Bytes &samples);

    // The main window's surface as it stands.
    struct Pixels {
        int width = 0, height = 0;
        std::vector<uint32_t> at;
        bool black(int x, int y) const {
            return at[static_cast<size_t>(y) * width + x] == 0xFF000000;
        }
        std::vector<int> blackRows(int x) const;
        int blackCount() const;
    };
    static Pixels mainPixels();

    std::unique_ptr<testwav::ScratchFolder> folder;
    // What was shown, in order.
    static std::vector<BoxSeen> boxes();
    static std::vector<zuvi::user::testing::FileDialogRecord> fileDialogs();

    std::vector<int> boxAnswers;
    std::vector<FileAnswer> fileAnswers;

  protected:
    // Takes away the main window a run left, with the messages it posted.
    static void retireWindow();

  private:
    std::string previousFolder;
};

// A box as a notice shows it: information icon, OK, no owner.
BoxSeen notice(const std::string &text, const std::string &caption);
// The save prompt, owned by the main window.
BoxSeen savePrompt();
bool operator==(const BoxSeen &a, const BoxSeen &b);
std::ostream &operator<<(std::ostream &out, const BoxSeen &box);
