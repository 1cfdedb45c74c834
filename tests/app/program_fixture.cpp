#include "tests/app/program_fixture.h"

#include <unistd.h>

#include <QApplication>
#include <climits>
#include <csignal>
#include <ostream>

#include "resources.h"
#include "app/mainwindow.h"
#include "platform/user/session_end.h"
#include "platform/user/testing.h"
#include "platform/wave/wave_testing.h"
#include "resources/ids.h"
#include "shell/shell.h"
#include "store/slots.h"

namespace seam = zuvi::user::testing;

BoxSeen notice(const std::string &text, const std::string &caption) {
    return BoxSeen{text, caption, MB_ICONINFORMATION, MB_OK, false};
}

BoxSeen savePrompt() {
    return BoxSeen{"File changed, Save it?", "?_?", MB_ICONQUESTION, MB_YESNOCANCEL, true};
}

bool operator==(const BoxSeen &a, const BoxSeen &b) {
    return a.text == b.text && a.caption == b.caption && a.icon == b.icon &&
           a.buttons == b.buttons && a.ownedByMainWindow == b.ownedByMainWindow;
}

std::ostream &operator<<(std::ostream &out, const BoxSeen &box) {
    return out << "\"" << box.text << "\" / \"" << box.caption << "\" icon 0x" << std::hex
               << box.icon << " buttons " << box.buttons << std::dec
               << (box.ownedByMainWindow ? " owned by the main window" : " no owner");
}

void ProgramTest::SetUp() {
    char here[PATH_MAX];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    previousFolder = here;
    folder = std::make_unique<testwav::ScratchFolder>();
    // The temp files live in the working folder.
    ASSERT_EQ(chdir(folder->path().c_str()), 0);
    zuvi::wave::testing::useVirtualBackend();
    zuvi::wave::testing::configureVirtual({});
    // As the platform's entry does for the program.
    zuvi::user::catchEndSignals();
    seam::clearMessageBoxes();
    seam::clearFileDialogs();
    seam::setMessageBoxHook([this](const seam::MessageBoxRecord &box) {
        if (boxAnswers.empty())
            return box.buttons == static_cast<UINT>(MB_OK) ? IDOK : IDCANCEL;
        int answer = boxAnswers.front();
        boxAnswers.erase(boxAnswers.begin());
        return answer;
    });
    seam::setFileDialogHook([this](const seam::FileDialogRecord &) -> std::optional<std::string> {
        if (fileAnswers.empty())
            return std::nullopt;
        FileAnswer answer = fileAnswers.front();
        fileAnswers.erase(fileAnswers.begin());
        // A name relative to the working folder, typed in full.
        if (answer.name && !answer.name->empty() && answer.name->front() != '/')
            return file(*answer.name);
        return answer.name;
    });
}

// WinMain leaves its window behind (a start-up failure leaves even the temp
// files open, as the process would end next): take all of it away so the
// next test starts as a new process would.
void ProgramTest::TearDown() {
    seam::setMessageBoxHook({});
    seam::setFileDialogHook({});
    retireWindow();
    freeSharedBuffers();
    closeTempFiles();
    ASSERT_EQ(chdir(previousFolder.c_str()), 0);
    folder.reset();
}

void ProgramTest::retireWindow() {
    if (IsWindow(mainWindow))
        DestroyWindow(mainWindow);
    mainWindow = nullptr;
    // The destroyed window posted its quit message; no later loop may see it.
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Steps wait in one queue for the next idle moment of any loop; those left
// over when a run ended early (the program quit first) must not act in the
// next run, so each knows the run it belongs to.
static int currentRun = 0;

int ProgramTest::run(std::vector<std::function<void()>> steps) {
    // A second run in one test starts as a new process would, without the
    // window the first one left.
    retireWindow();
    const int thisRun = ++currentRun;
    bool any = !steps.empty();
    for (auto &step : steps) {
        seam::whenIdle([thisRun, step = std::move(step)] {
            if (thisRun == currentRun)
                step();
        });
    }
    // Never hangs: if the steps left the program running, end it, with
    // nothing asked. (Without steps the test expects start-up to fail, and
    // nothing is queued.)
    if (any) {
        seam::whenIdle([thisRun] {
            if (thisRun == currentRun && IsWindow(mainWindow) && IsWindowVisible(mainWindow)) {
                ADD_FAILURE() << "the steps did not end the program";
                endSession()();
            }
        });
    }
    char noArguments[] = "";
    int code = WinMain(instanceOfResources(&moduleResources), nullptr, noArguments, SW_SHOWNORMAL);
    ++currentRun;
    return code;
}

std::function<void()> ProgramTest::command(int id) {
    return [id] { EXPECT_TRUE(seam::triggerMenuItem(mainWindow, static_cast<UINT>(id))) << id; };
}

std::function<void()> ProgramTest::exitProgram() {
    return command(CMD_EXIT);
}

std::function<void()> ProgramTest::closeBox() {
    return [] { EXPECT_TRUE(seam::pressCloseBox(mainWindow)); };
}

std::function<void()> ProgramTest::endSession() {
    return [] { EXPECT_EQ(std::raise(SIGTERM), 0); };
}

std::function<void()> ProgramTest::resize(int width, int height) {
    return [width, height] { EXPECT_TRUE(seam::resizeClient(mainWindow, width, height)); };
}

void ProgramTest::writeWave(const std::string &name, uint16_t channels, uint32_t rate,
                            uint16_t bits, const testwav::Bytes &samples) {
    testwav::writeFile(file(name), testwav::pcmWave(channels, rate, bits, samples));
}

std::vector<BoxSeen> ProgramTest::boxes() {
    std::vector<BoxSeen> seen;
    for (const seam::MessageBoxRecord &box : seam::messageBoxes()) {
        // Any other owner would show as neither.
        if (box.owner != nullptr && box.owner != mainWindow)
            seen.push_back(BoxSeen{box.text, "(owned by another window) " + box.caption, box.icon,
                                   box.buttons, false});
        else
            seen.push_back(
                BoxSeen{box.text, box.caption, box.icon, box.buttons, box.owner == mainWindow});
    }
    return seen;
}

std::vector<seam::FileDialogRecord> ProgramTest::fileDialogs() {
    return seam::fileDialogs();
}

ProgramTest::Pixels ProgramTest::mainPixels() {
    seam::SurfaceCopy copy;
    Pixels pixels;
    if (!seam::copySurface(mainWindow, copy))
        return pixels;
    pixels.width = copy.width;
    pixels.height = copy.height;
    pixels.at = std::move(copy.pixels);
    return pixels;
}

std::vector<int> ProgramTest::Pixels::blackRows(int x) const {
    std::vector<int> rows;
    for (int y = 0; y < height; ++y) {
        if (black(x, y))
            rows.push_back(y);
    }
    return rows;
}

int ProgramTest::Pixels::blackCount() const {
    int n = 0;
    for (uint32_t p : at)
        n += p == 0xFF000000;
    return n;
}
