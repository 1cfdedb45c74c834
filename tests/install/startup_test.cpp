// The program as the desktop starts it, in-process through its real
// WinMain and loop, offscreen: the file named on the command line, files
// dropped on the main window, and the name it gives the desktop. Message
// boxes are answered by the window layer's hook and recorded.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>
#include <cstdlib>
#include <deque>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "resources.h"
#include "winuser.h"
#include "app/mainwindow.h"
#include "platform/user/arguments.h"
#include "platform/user/testing.h"
#include "platform/user/testing_dialogs.h"
#include "platform/wave/wave_testing.h"
#include "resources/ids.h"
#include "shell/shell.h"
#include "store/slots.h"
#include "store/wavefile.h"
#include "tests/support/scratch.h"
#include "tests/support/testwav.h"

namespace {

namespace seam = zuvi::user::testing;

struct Box {
    std::string text;
    std::string caption;
    bool operator==(const Box &) const = default;
};
std::ostream &operator<<(std::ostream &out, const Box &b) {
    return out << '"' << b.text << "\" / \"" << b.caption << '"';
}

std::vector<Box> boxesShown() {
    std::vector<Box> boxes;
    for (const seam::MessageBoxRecord &r : seam::messageBoxes())
        boxes.push_back({r.text, r.caption});
    return boxes;
}

// What the program holds once a step runs: the current sound and its name.
struct Seen {
    uint32_t dataLength = 0;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint16_t bitsPerSample = 0;
    std::string fileName;
    int modified = -1;
};
Seen seen() {
    const SoundSlot &slot = slotStore.slots[currentSlot()];
    return {slot.dataLength,    slot.channels,   slot.sampleRate,
            slot.bitsPerSample, currentFileName, modified};
}

class StartupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        zuvi::wave::testing::useVirtualBackend();
        ASSERT_EQ(getcwd(home, sizeof home), home);
        // The temp files live in the working folder.
        ASSERT_EQ(chdir(folder.path().c_str()), 0);
        seam::clearMessageBoxes();
        sound = folder.file("take.wav");
        testwav::writeFile(sound, testwav::pcmWave(2, 22050, 16, testwav::patternBytes(4000, 7)));
    }
    void TearDown() override {
        seam::setMessageBoxHook({});
        ASSERT_EQ(chdir(home), 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Runs the program with these arguments; each step runs once the loop
    // is idle, the last one followed by "E&xit". Gives WinMain's result.
    int run(std::vector<std::string> arguments, std::vector<std::function<void()>> steps) {
        arguments.insert(arguments.begin(), "zuviwin");
        zuvi::user::keepArguments(std::move(arguments));
        for (auto &step : steps)
            seam::whenIdle(std::move(step));
        // Nothing left to ask about: the run ends without a save prompt.
        seam::whenIdle([] {
            modified = 0;
            PostMessageA(mainWindow, WM_COMMAND, CMD_EXIT, 0);
        });
        int result =
            WinMain(instanceOfResources(&moduleResources), nullptr, nullptr, SW_SHOWNORMAL);
        // The next run starts as a new process would: no window left behind,
        // no message of this one.
        if (IsWindow(mainWindow))
            DestroyWindow(mainWindow);
        mainWindow = nullptr;
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        zuvi::user::keepArguments(std::vector<std::string>{});
        return result;
    }
    char home[4096];
    testwav::ScratchFolder folder;
    std::string sound;
};

const Seen loadedTake{4000, 2, 22050, 16, "", 0};

TEST_F(StartupTest, AFileNamedAtStartIsOpenedAsOpenWould) {
    Seen after;
    ASSERT_EQ(run({sound}, {[&] { after = seen(); }}), 0);
    EXPECT_EQ(after.dataLength, loadedTake.dataLength);
    EXPECT_EQ(after.channels, loadedTake.channels);
    EXPECT_EQ(after.sampleRate, loadedTake.sampleRate);
    EXPECT_EQ(after.bitsPerSample, loadedTake.bitsPerSample);
    EXPECT_EQ(after.fileName, sound);
    EXPECT_EQ(after.modified, 0);
    EXPECT_EQ(boxesShown(), std::vector<Box>{});
}

TEST_F(StartupTest, WithoutAFileTheStartIsEmpty) {
    Seen after;
    ASSERT_EQ(run({}, {[&] { after = seen(); }}), 0);
    EXPECT_EQ(after.dataLength, 0u);
    EXPECT_EQ(after.fileName, "");
    EXPECT_EQ(boxesShown(), std::vector<Box>{});
}

// A file that cannot be opened or loaded shows Open's box and leaves the
// empty start as it was, with no name a later Save would write to.
TEST_F(StartupTest, AFileThatCannotBeOpenedShowsOpensBox) {
    testwav::writeFile(folder.file("noise.wav"), testwav::patternBytes(300, 3));
    struct Case {
        std::string name;
        Box box;
    };
    const Case cases[] = {
        {folder.file("missing.wav"), {"Fail to open file", "*-*"}},
        {folder.file("noise.wav"), {"fail to load file", "*_*"}},
        {"/" + std::string(600, 'x') + ".wav", {"Fail to open file", "*-*"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.box.text);
        seam::clearMessageBoxes();
        seam::answerMessageBoxes({IDOK});
        Seen after;
        ASSERT_EQ(run({c.name}, {[&] { after = seen(); }}), 0);
        EXPECT_EQ(boxesShown(), std::vector<Box>{c.box});
        EXPECT_EQ(after.dataLength, 0u);
        EXPECT_EQ(after.fileName, "");
    }
}

TEST_F(StartupTest, FurtherArgumentsAreNamedOnStandardErrorAndIgnored) {
    struct Case {
        std::vector<std::string> more;
        const char *line;
    };
    const Case cases[] = {
        {{"second.wav"}, "zuviwin: only the first file is opened; ignored: second.wav\n"},
        {{"second.wav", "--", "--third"},
         "zuviwin: only the first file is opened; ignored: second.wav --third\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        Seen after;
        std::vector<std::string> arguments{sound};
        arguments.insert(arguments.end(), c.more.begin(), c.more.end());
        ::testing::internal::CaptureStderr();
        int result = run(arguments, {[&] { after = seen(); }});
        std::string err = ::testing::internal::GetCapturedStderr();
        ASSERT_EQ(result, 0);
        EXPECT_NE(err.find(c.line), std::string::npos) << err;
        EXPECT_EQ(after.fileName, sound);
        EXPECT_EQ(after.dataLength, loadedTake.dataLength);
        EXPECT_EQ(boxesShown(), std::vector<Box>{});
    }
    // One file alone: nothing said.
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(run({sound}, {}), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr().find("zuviwin:"), std::string::npos);
}

// The options the program answers by itself end it before any window: the
// usage or the version on standard output, a wrong option the usage on
// standard error with status 2. After "--" everything is a file name.
TEST_F(StartupTest, OptionsAreAnsweredBeforeAnyWindow) {
    struct Case {
        std::vector<std::string> arguments;
        int result;
        const char *out; // the start of standard output
        const char *err; // the start of standard error
    };
    const std::string version = std::string("zuviwin ") + ZUVI_VERSION + "\n";
    const Case cases[] = {
        {{"--help"}, 0, "Usage: zuviwin [OPTION]... [--] [FILE]\n", ""},
        {{"-h", sound}, 0, "Usage: zuviwin", ""},
        {{"--version"}, 0, version.c_str(), ""},
        {{"--scratch-in-cache", "--version"}, 0, version.c_str(), ""},
        {{"--bogus"}, 2, "", "zuviwin: unknown option --bogus\nUsage: zuviwin"},
        {{sound, "-x"}, 2, "", "zuviwin: unknown option -x\nUsage: zuviwin"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.front());
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.begin(), "zuviwin");
        zuvi::user::keepArguments(arguments);
        mainWindow = nullptr;
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        int result =
            WinMain(instanceOfResources(&moduleResources), nullptr, nullptr, SW_SHOWNORMAL);
        std::string out = ::testing::internal::GetCapturedStdout();
        std::string err = ::testing::internal::GetCapturedStderr();
        zuvi::user::keepArguments(std::vector<std::string>{});
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(out.rfind(c.out, 0), 0u) << out;
        EXPECT_EQ(err.rfind(c.err, 0), 0u) << err;
        if (c.out[0] == '\0') {
            EXPECT_EQ(out, "");
        }
        if (c.err[0] == '\0') {
            EXPECT_EQ(err, "");
        }
        // Nothing was started: no window, no temp file.
        EXPECT_EQ(mainWindow, nullptr);
        EXPECT_EQ(folder.entries(), std::vector<std::string>{"take.wav"});
    }
    // An argument after "--" is a file, whatever it looks like.
    seam::answerMessageBoxes({IDOK});
    ASSERT_EQ(run({"--", "--help"}, {}), 0);
    EXPECT_EQ(boxesShown(), (std::vector<Box>{{"Fail to open file", "*-*"}}));
}

// Sets an environment variable for as long as it lives, or unsets it.
class EnvironmentEntry {
  public:
    EnvironmentEntry(const char *name, std::optional<std::string> value) : name_(name) {
        if (const char *old = std::getenv(name))
            old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~EnvironmentEntry() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    EnvironmentEntry(const EnvironmentEntry &) = delete;
    EnvironmentEntry &operator=(const EnvironmentEntry &) = delete;

  private:
    const char *name_;
    std::optional<std::string> old_;
};

mode_t modeOf(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Started as the desktop entry starts it, the temp files are in the
// program's own folder in the user's cache folder, made private when
// missing; from a shell they stay in the working folder. The file named
// after the option opens as ever.
TEST_F(StartupTest, FromTheDesktopEntryTheTempFilesLiveInTheUsersCacheFolder) {
    const std::string home = folder.file("home");
    ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
    const std::string kept = folder.file("kept");
    ASSERT_EQ(mkdir(kept.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((kept + "/zuviwin").c_str(), 0750), 0);
    struct Case {
        const char *what;
        bool option;
        std::optional<std::string> cacheHome;
        std::string folder; // where the temp files are expected
        mode_t mode;        // of that folder afterwards
    };
    const Case cases[] = {
        {"from a shell", false, folder.file("cache"), folder.path(), 0},
        {"XDG_CACHE_HOME, missing", true, folder.file("cache/deep"),
         folder.file("cache/deep/zuviwin"), 0700},
        {"no XDG_CACHE_HOME", true, std::nullopt, home + "/.cache/zuviwin", 0700},
        {"a relative XDG_CACHE_HOME", true, "relative", home + "/.cache/zuviwin", 0700},
        {"a folder already there", true, kept, kept + "/zuviwin", 0750},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EnvironmentEntry homeEntry("HOME", home);
        EnvironmentEntry cacheEntry("XDG_CACHE_HOME", c.cacheHome);
        std::vector<std::string> arguments{sound};
        if (c.option)
            arguments.insert(arguments.begin(), "--scratch-in-cache");
        Seen after;
        std::string names[2];
        ASSERT_EQ(run(arguments, {[&] {
                          after = seen();
                          names[0] = slotStore.slots[0].tempName;
                          names[1] = slotStore.slots[1].tempName;
                      }}),
                  0);
        EXPECT_EQ(boxesShown(), std::vector<Box>{});
        EXPECT_EQ(after.dataLength, loadedTake.dataLength);
        const std::string at = c.option ? c.folder + "/" : "";
        EXPECT_EQ(names[0], at + "zuvif.tmp");
        EXPECT_EQ(names[1], at + "zuvis.tmp");
        struct stat info;
        EXPECT_EQ(stat((c.folder + "/zuvis.tmp").c_str(), &info), 0);
        // The take was loaded into slot 1: its header says so after the end.
        EXPECT_EQ(info.st_size, 48 + static_cast<off_t>(loadedTake.dataLength));
        if (c.option) {
            EXPECT_EQ(modeOf(c.folder), c.mode);
            EXPECT_NE(access(folder.file("zuvif.tmp").c_str(), F_OK), 0)
                << "a temp file in the working folder";
        } else {
            EXPECT_NE(access(folder.file("cache").c_str(), F_OK), 0) << "a cache folder was made";
        }
        for (const char *name : {"zuvif.tmp", "zuvis.tmp"})
            unlink((c.folder + "/" + name).c_str());
    }
    // The folders made on the way are private too.
    EXPECT_EQ(modeOf(folder.file("cache")), 0700u);
    EXPECT_EQ(modeOf(home + "/.cache"), 0700u);
}

// A cache folder that cannot be had ends the start as temp files that
// cannot be opened do, and says why; nothing lands in the working folder.
TEST_F(StartupTest, ACacheFolderThatCannotBeHadEndsTheStart) {
    testwav::writeFile(folder.file("plain"), testwav::patternBytes(10, 1));
    struct Case {
        const char *what;
        std::string cacheHome;
        const char *line;
    };
    const Case cases[] = {
        {"a file in the way", folder.file("plain"), "zuviwin: cannot use the folder "},
        {"a name too long", "/" + std::string(500, 'c'), "zuviwin: cannot use the folder "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EnvironmentEntry cacheEntry("XDG_CACHE_HOME", c.cacheHome);
        seam::clearMessageBoxes();
        seam::answerMessageBoxes({IDOK});
        zuvi::user::keepArguments({"zuviwin", "--scratch-in-cache"});
        ::testing::internal::CaptureStderr();
        int result =
            WinMain(instanceOfResources(&moduleResources), nullptr, nullptr, SW_SHOWNORMAL);
        std::string err = ::testing::internal::GetCapturedStderr();
        zuvi::user::keepArguments(std::vector<std::string>{});
        if (IsWindow(mainWindow))
            DestroyWindow(mainWindow);
        mainWindow = nullptr;
        EXPECT_EQ(result, 0);
        EXPECT_EQ(boxesShown(), (std::vector<Box>{{"Can't Open temp file 0", "..."}}));
        EXPECT_NE(err.find(c.line), std::string::npos) << err;
        EXPECT_EQ(folder.entries(), (std::vector<std::string>{"plain", "take.wav"}));
    }
}

TEST_F(StartupTest, TheDesktopKnowsTheProgramByItsEntrysName) {
    ASSERT_EQ(run({}, {}), 0);
    EXPECT_EQ(QGuiApplication::desktopFileName().toStdString(), ZUVI_DESKTOP_ENTRY_NAME);
}

// What the file manager's drag brings, dropped on the main window's frame.
void drop(const std::vector<QUrl> &urls) {
    QWidget *frame = seam::frameOf(mainWindow);
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->acceptDrops());
    QMimeData data;
    data.setUrls(QList<QUrl>(urls.begin(), urls.end()));
    QPoint at = frame->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame, &enter);
    QDropEvent event(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame, &event);
}

// A drop of one .wav file opens it as Open would, after the same save
// prompt; anything else changes nothing and is named on standard error.
TEST_F(StartupTest, ADroppedWaveFileOpensAsOpenWould) {
    testwav::writeFile(folder.file("LOUD.WAV"),
                       testwav::pcmWave(1, 11025, 8, testwav::patternBytes(900, 5)));
    testwav::writeFile(folder.file("notes.txt"), testwav::patternBytes(10, 1));
    struct Case {
        const char *what;
        std::vector<std::string> files; // local names, or a web link
        int modifiedBefore;
        std::deque<int> answers; // the save prompt's, then any box's
        std::vector<Box> boxes;
        uint32_t dataLength; // of the current sound afterwards
        std::string fileName;
        const char *errLine; // "" for none
    };
    const Box prompt{"File changed, Save it?", "?_?"};
    const std::string take = folder.file("take.wav"), loud = folder.file("LOUD.WAV");
    const Case cases[] = {
        {"one .wav", {take}, 0, {}, {}, 4000, take, ""},
        {"upper case .WAV", {loud}, 0, {}, {}, 900, loud, ""},
        {"changed sound, No", {take}, 1, {IDNO}, {prompt}, 4000, take, ""},
        {"changed sound, Cancel", {take}, 1, {IDCANCEL}, {prompt}, 0, "", ""},
        {"missing file",
         {folder.file("gone.wav")},
         0,
         {IDOK},
         {{"Fail to open file", "*-*"}},
         0,
         "",
         ""},
        {"not a .wav",
         {folder.file("notes.txt")},
         1,
         {},
         {},
         0,
         "",
         "zuviwin: not a .wav file, not opened: "},
        {"two files",
         {take, loud},
         1,
         {},
         {},
         0,
         "",
         "zuviwin: drop one .wav file to open it; this drop had 2 files\n"},
        {"a web link",
         {"https://example.invalid/take.wav"},
         0,
         {},
         {},
         0,
         "",
         "zuviwin: drop one .wav file to open it; this drop had 0 files\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        seam::clearMessageBoxes();
        seam::answerMessageBoxes(c.answers);
        Seen after;
        std::vector<QUrl> urls;
        for (const std::string &f : c.files)
            urls.push_back(f.rfind("https:", 0) == 0
                               ? QUrl(QString::fromStdString(f))
                               : QUrl::fromLocalFile(QString::fromStdString(f)));
        ::testing::internal::CaptureStderr();
        int result = run({}, {[&] { modified = c.modifiedBefore; }, [&] { drop(urls); },
                              [&] { after = seen(); }});
        std::string err = ::testing::internal::GetCapturedStderr();
        ASSERT_EQ(result, 0);
        EXPECT_EQ(boxesShown(), c.boxes);
        EXPECT_EQ(after.dataLength, c.dataLength);
        EXPECT_EQ(after.fileName, c.fileName);
        if (c.errLine[0] != '\0')
            EXPECT_NE(err.find(c.errLine), std::string::npos) << err;
        else
            EXPECT_EQ(err.find("zuviwin:"), std::string::npos) << err;
    }
}

} // namespace
