// "&Record..." and "&Play..." from the main window's menu, with the program
// run in-process from WinMain on the virtual devices: each dialog is owned
// by the main window, and a recording kept in the Voice dialog is drawn.
#include <unistd.h>

#include <QCoreApplication>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

#include "resources.h"
#include "app/mainwindow.h"
#include "devices/devices.h"
#include "devices/dialogs.h"
#include "platform/user/session_end.h"
#include "platform/user/testing.h"
#include "platform/user/testing_dialogs.h"
#include "platform/wave/wave_testing.h"
#include "resources/ids.h"
#include "shell/shell.h"
#include "store/slots.h"
#include "tests/support/scratch.h"
#include "tests/support/testwav.h"

namespace {

namespace user = zuvi::user::testing;
namespace wave = zuvi::wave::testing;

HWND innermostDialog() {
    std::vector<user::OpenModal> modals = user::openModals();
    for (auto it = modals.rbegin(); it != modals.rend(); ++it) {
        if (it->dialog != nullptr)
            return it->dialog;
    }
    return nullptr;
}

void click(HWND dialog, int id) {
    ASSERT_TRUE(IsWindowEnabled(GetDlgItem(dialog, id))) << "control " << id;
    QTest::mouseClick(user::controlWidget(dialog, id), Qt::LeftButton);
}

// Stops the recording under way in the Voice dialog and keeps it (OK).
void stopAndKeepRecording() {
    HWND d = innermostDialog();
    ASSERT_NE(d, nullptr);
    click(d, IDC_STOP);
    click(d, IDOK);
}

bool anyPixelNot(const user::SurfaceCopy &copy, uint32_t colour) {
    for (uint32_t p : copy.pixels) {
        if (p != colour)
            return true;
    }
    return false;
}

// Runs WinMain in a scratch folder on the virtual devices, with the steps
// run one per idle moment, in order; after a fatal failure whatever is open
// is closed so that the loop ends. Gives the exit code.
class Program {
  public:
    Program() {
        EXPECT_NE(getcwd(previous, sizeof previous), nullptr);
        EXPECT_EQ(chdir(folder.path().c_str()), 0);
        wave::useVirtualBackend();
        wave::configureVirtual({});
        user::setMessageBoxHook([](const user::MessageBoxRecord &) { return IDOK; });
        user::clearMessageBoxes();
        // As the platform's entry does for the program.
        zuvi::user::catchEndSignals();
    }
    // The window a run leaves behind goes, with the messages it posted, as
    // it would with the process.
    ~Program() {
        user::setMessageBoxHook({});
        if (IsWindow(mainWindow))
            DestroyWindow(mainWindow);
        mainWindow = nullptr;
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(chdir(previous), 0);
    }
    int run(std::vector<std::function<void()>> steps) {
        for (auto &step : steps) {
            user::whenIdle([step] {
                if (::testing::Test::HasFatalFailure()) {
                    for (const user::OpenModal &modal : user::openModals()) {
                        if (modal.dialog != nullptr)
                            EndDialog(modal.dialog, 0);
                    }
                    PostMessageA(mainWindow, WM_ENDSESSION, TRUE, ENDSESSION_CLOSEAPP);
                    return;
                }
                step();
            });
        }
        return WinMain(instanceOfResources(&moduleResources), nullptr, const_cast<char *>(""),
                       SW_SHOW);
    }
    std::string file(const std::string &name) const { return folder.file(name); }

  private:
    testwav::ScratchFolder folder;
    char previous[4096];
};

TEST(VoiceMenu, RecordAndPlayOpenTheirDialogsOwnedByTheMainWindow) {
    Program program;
    testwav::Bytes voice = testwav::patternBytes(20000, 51);

    bool recordDialogSeen = false;
    bool playDialogSeen = false;
    bool shownAfterRecording = false;
    std::vector<BYTE> played;
    std::vector<std::function<void()>> steps = {
        [] { ASSERT_TRUE(user::triggerMenuItem(mainWindow, CMD_RECORD)); },
        [&] {
            HWND d = innermostDialog();
            ASSERT_NE(d, nullptr);
            ASSERT_NE(GetDlgItem(d, IDC_FORMAT), nullptr);
            recordDialogSeen = true;
            EXPECT_FALSE(IsWindowEnabled(mainWindow)); // owned: the main window waits
            click(d, IDC_RECORD);
            wave::supplyCapture(std::span<const BYTE>(voice.data(), voice.size()));
            wave::advanceVirtual(20000);
        },
        stopAndKeepRecording,
        [&] {
            EXPECT_EQ(innermostDialog(), nullptr);
            EXPECT_TRUE(IsWindowEnabled(mainWindow));
            EXPECT_EQ(slotStore.generation, 1u);
            EXPECT_EQ(modified, 1);
        },
        [&] {
            // The repaint after the dialog has drawn the recording.
            user::SurfaceCopy copy;
            ASSERT_TRUE(user::copySurface(mainWindow, copy));
            shownAfterRecording = anyPixelNot(copy, 0xFFFFFFFF);
            ASSERT_TRUE(user::triggerMenuItem(mainWindow, CMD_PLAY));
        },
        [&] {
            HWND d = innermostDialog();
            ASSERT_NE(d, nullptr);
            ASSERT_NE(GetDlgItem(d, IDC_PAUSE), nullptr);
            playDialogSeen = true;
            EXPECT_FALSE(IsWindowEnabled(mainWindow));
            click(d, IDC_PLAY);
            wave::advanceVirtual(20000);
        },
        [&] {
            HWND d = innermostDialog();
            ASSERT_NE(d, nullptr);
            played = wave::takePlayed();
            click(d, IDOK);
        },
        // The recording is unsaved: the session's end asks nothing.
        [] { PostMessageA(mainWindow, WM_ENDSESSION, TRUE, ENDSESSION_CLOSEAPP); },
    };
    int code = program.run(steps);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(recordDialogSeen);
    EXPECT_TRUE(playDialogSeen);
    EXPECT_TRUE(shownAfterRecording);
    EXPECT_EQ(played, voice);
    EXPECT_TRUE(user::messageBoxes().empty());
}

// A recording kept over a sound the window shows replaces it on the screen:
// the window draws the recording as it would draw the same sound opened from
// a file, not what it drew before.
TEST(VoiceMenu, ARecordingKeptOverAShownSoundIsDrawnInItsPlace) {
    Program program;
    // Full-scale ramps, and a quieter square wave of another length: no
    // column of the one looks like the other's.
    testwav::Bytes shown(30000), voice(20000);
    for (size_t i = 0; i < shown.size(); ++i)
        shown[i] = static_cast<uint8_t>(i * 7);
    for (size_t i = 0; i < voice.size(); ++i)
        voice[i] = static_cast<uint8_t>(i / 50 % 2 ? 128 + 40 : 128 - 40);
    testwav::writeFile(program.file("shown.wav"), testwav::pcmWave(1, 11025, 8, shown));
    testwav::writeFile(program.file("voice.wav"), testwav::pcmWave(1, 11025, 8, voice));
    std::vector<std::string> picks{program.file("shown.wav"), program.file("voice.wav")};
    user::setFileDialogHook([&picks](const user::FileDialogRecord &) {
        std::optional<std::string> name = picks.front();
        picks.erase(picks.begin());
        return name;
    });
    user::SurfaceCopy before, recorded, opened;
    std::vector<std::function<void()>> steps = {
        [] { ASSERT_TRUE(user::triggerMenuItem(mainWindow, CMD_OPEN)); },
        [&] {
            ASSERT_TRUE(user::copySurface(mainWindow, before));
            ASSERT_TRUE(user::triggerMenuItem(mainWindow, CMD_RECORD));
        },
        [&] {
            HWND d = innermostDialog();
            ASSERT_NE(d, nullptr);
            click(d, IDC_RECORD);
            wave::supplyCapture(std::span<const BYTE>(voice.data(), voice.size()));
            wave::advanceVirtual(static_cast<uint32_t>(voice.size()));
        },
        stopAndKeepRecording,
        [&] {
            ASSERT_EQ(innermostDialog(), nullptr);
            ASSERT_TRUE(user::copySurface(mainWindow, recorded));
            user::setMessageBoxHook([](const user::MessageBoxRecord &) { return IDNO; });
            ASSERT_TRUE(user::triggerMenuItem(mainWindow, CMD_OPEN));
        },
        [&] { ASSERT_TRUE(user::copySurface(mainWindow, opened)); },
        [] { PostMessageA(mainWindow, WM_ENDSESSION, TRUE, ENDSESSION_CLOSEAPP); },
    };
    EXPECT_EQ(program.run(steps), 0);
    user::setFileDialogHook({});
    // The second Open asks for the recording first; it is not saved.
    ASSERT_EQ(user::messageBoxes().size(), 1u);
    EXPECT_EQ(user::messageBoxes()[0].text, "File changed, Save it?");
    ASSERT_TRUE(anyPixelNot(before, 0xFFFFFFFF)) << "the opened sound was not drawn";
    // Compared whole, without the pixels in the message.
    EXPECT_TRUE(recorded.pixels != before.pixels)
        << "the window still shows the sound recorded over";
    EXPECT_TRUE(recorded.pixels == opened.pixels)
        << "the recording is not drawn as the same sound opened from a file";
}

TEST(VoiceMenu, TheSessionsEndStopsTheDeviceDialogsAndKeepsARecordingInItsSlot) {
    enum Moment { Recording, Playing, Paused };
    struct Case {
        const char *what;
        Moment moment;
    };
    const Case cases[] = {
        {"the Voice dialog recording", Recording},
        {"the Play dialog playing", Playing},
        {"the Play dialog paused", Paused},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Program program;
        testwav::Bytes voice = testwav::patternBytes(50000, 52);
        auto record = [&voice](uint32_t frames) {
            HWND d = innermostDialog();
            ASSERT_NE(d, nullptr);
            click(d, IDC_RECORD);
            wave::supplyCapture(std::span<const BYTE>(voice.data(), voice.size()));
            wave::advanceVirtual(frames);
        };
        std::vector<std::function<void()>> steps{
            [] { ASSERT_TRUE(user::triggerMenuItem(mainWindow, CMD_RECORD)); }};
        if (c.moment == Recording) {
            // A whole block and part of the next.
            steps.push_back([&] { record(40000); });
        } else {
            steps.push_back([&] { record(50000); });
            steps.push_back([] {
                click(innermostDialog(), IDC_STOP);
                click(innermostDialog(), IDOK);
            });
            steps.push_back([] { ASSERT_TRUE(user::triggerMenuItem(mainWindow, CMD_PLAY)); });
            steps.push_back([&c] {
                HWND d = innermostDialog();
                ASSERT_NE(d, nullptr);
                click(d, IDC_PLAY);
                wave::advanceVirtual(1000);
                if (c.moment == Paused)
                    click(d, IDC_PAUSE);
            });
        }
        steps.push_back([] { EXPECT_EQ(std::raise(SIGTERM), 0); });
        EXPECT_EQ(program.run(steps), 0);
        EXPECT_TRUE(user::messageBoxes().empty());
        EXPECT_EQ(user::openModals().size(), 0u);
        // No device was left running on the buffers the shutdown freed: the
        // clock finds nothing to play.
        wave::takePlayed();
        wave::advanceVirtual(40000);
        EXPECT_TRUE(wave::takePlayed().empty());
        // The recording stays in the slot it was made in, its header
        // describing it: taken with OK before playing (slot 1 current), or
        // stopped by the session's end in the other slot.
        testwav::Bytes slot1 = testwav::readFile(program.file("zuvis.tmp"));
        size_t kept = c.moment == Recording ? 40000 : 50000;
        ASSERT_EQ(slot1.size(), 48 + kept);
        EXPECT_EQ(testwav::little32(slot1, 44), kept);
        EXPECT_TRUE(std::equal(voice.begin(), voice.begin() + static_cast<std::ptrdiff_t>(kept),
                               slot1.begin() + 48));
    }
}

// The selections Wave Format Setup shows: channels, rate, bits.
RecordFormat shownFormat(HWND setup) {
    char rate[32] = {};
    SendMessageA(GetDlgItem(setup, IDC_RATE), WM_GETTEXT, sizeof rate,
                 reinterpret_cast<LPARAM>(rate));
    LRESULT channels = SendMessageA(GetDlgItem(setup, IDC_CHANNELS), CB_GETCURSEL, 0, 0);
    LRESULT bits = SendMessageA(GetDlgItem(setup, IDC_BITS), CB_GETCURSEL, 0, 0);
    return RecordFormat{static_cast<uint16_t>(channels + 1),
                        static_cast<uint32_t>(std::strtoul(rate, nullptr, 10)),
                        static_cast<uint16_t>(bits * 8 + 8)};
}

TEST(VoiceMenu, RecordTakesTheFormatWaveFormatSetupShowsAndOnlyOneTheInputCanRecord) {
    // Two files opened one after the other: the first one's format stays in
    // the slot a recording goes into. Neither a format the input cannot
    // record nor a failed attempt at one may lock recording out.
    struct Case {
        const char *what;
        uint16_t channels, bits;
        uint32_t rate;
        RecordFormat taken;
    };
    const Case cases[] = {
        {"24 bits first", 1, 24, 11025, {1, 11025, 8}},
        {"six channels first", 6, 16, 22050, {1, 11025, 8}},
        {"16-bit stereo first", 2, 16, 44100, {2, 44100, 16}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Program program;
        testwav::writeFile(
            program.file("first.wav"),
            testwav::pcmWave(c.channels, c.rate, c.bits, testwav::patternBytes(6000, 53)));
        testwav::writeFile(program.file("second.wav"),
                           testwav::pcmWave(1, 11025, 8, testwav::patternBytes(3000, 54)));
        std::vector<std::string> picks{program.file("first.wav"), program.file("second.wav")};
        user::setFileDialogHook([&picks](const user::FileDialogRecord &) {
            std::optional<std::string> name = picks.front();
            picks.erase(picks.begin());
            return name;
        });
        testwav::Bytes voice = testwav::patternBytes(8000, 55);
        std::vector<RecordFormat> shown;
        auto openFormat = [] {
            HWND voice = innermostDialog();
            ASSERT_NE(voice, nullptr);
            click(voice, IDC_FORMAT);
        };
        auto readShown = [&] {
            HWND setup = innermostDialog();
            ASSERT_NE(setup, nullptr);
            ASSERT_NE(GetDlgItem(setup, IDC_BITS), nullptr) << "Wave Format Setup is not up";
            shown.push_back(shownFormat(setup));
            click(setup, IDCANCEL);
        };
        std::vector<std::function<void()>> steps{
            [] { ASSERT_TRUE(user::triggerMenuItem(mainWindow, CMD_OPEN)); },
            [] { ASSERT_TRUE(user::triggerMenuItem(mainWindow, CMD_OPEN)); },
            [] { ASSERT_TRUE(user::triggerMenuItem(mainWindow, CMD_RECORD)); },
            // Record first, as the fault was met: without a chosen format.
            [&] {
                click(innermostDialog(), IDC_RECORD);
                wave::supplyCapture(std::span<const BYTE>(voice.data(), voice.size()));
                wave::advanceVirtual(static_cast<uint32_t>(voice.size()) /
                                     (c.taken.channels * c.taken.bits / 8));
            },
            [] { click(innermostDialog(), IDC_STOP); },
            openFormat,
            readShown,
            // The recording can be taken, and a second one too.
            [] { click(innermostDialog(), IDOK); },
            [] { ASSERT_TRUE(user::triggerMenuItem(mainWindow, CMD_RECORD)); },
            openFormat,
            readShown,
            [] { click(innermostDialog(), IDOK); },
            [] { PostMessageA(mainWindow, WM_ENDSESSION, TRUE, ENDSESSION_CLOSEAPP); },
        };
        EXPECT_EQ(program.run(steps), 0);
        user::setFileDialogHook({});
        EXPECT_TRUE(user::messageBoxes().empty()) << user::messageBoxes().front().text;
        // The recording became the current sound in the format it was made in.
        const SoundSlot &taken = slotStore.slots[currentSlot()];
        EXPECT_EQ(taken.channels, c.taken.channels);
        EXPECT_EQ(taken.sampleRate, c.taken.rate);
        EXPECT_EQ(taken.bitsPerSample, c.taken.bits);
        EXPECT_EQ(taken.dataLength, voice.size());
        // Wave Format Setup showed that format after the recording; once it
        // was taken, the slot the next one goes into holds the second file.
        ASSERT_EQ(shown.size(), 2u);
        const RecordFormat expected[] = {c.taken, {1, 11025, 8}};
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(shown[i].channels, expected[i].channels);
            EXPECT_EQ(shown[i].rate, expected[i].rate);
            EXPECT_EQ(shown[i].bits, expected[i].bits);
        }
    }
}

} // namespace
