// The program's entry: start-up step by step, the message loop, and the
// shutdown that leaves both temp files with headers describing their sounds.
// A start-up step that fails shows its box and ends the program; what was
// done so far is left to the end of the process.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "app/commandline.h"
#include "app/filedialog.h"
#include "app/mainwindow.h"
#include "app/texts.h"
#include "devices/devices.h"
#include "display/waveview.h"
#include "resources/boxes.h"
#include "resources/ids.h"
#include "shell/shell.h"
#include "store/recovery.h"
#include "store/slots.h"
#include "store/summary.h"
#include "store/wavefile.h"

static void registerMainClass(HINSTANCE instance) {
    WNDCLASSEXA windowClass;
    windowClass.cbSize = sizeof windowClass;
    // The whole client area is repainted after a change of width or height:
    // the waveform is stretched over all of it.
    windowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    windowClass.lpfnWndProc = mainWindowProc;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(instance, ICON_NAME);
    // NOLINTNEXTLINE(performance-no-int-to-ptr): a resource named by number
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszMenuName = MENU_NAME;
    windowClass.lpszClassName = MAIN_CLASS_NAME;
    windowClass.hIconSm = LoadIconA(instance, ICON_NAME);
    RegisterClassExA(&windowClass);
}

static void createMainWindow(HINSTANCE instance) {
    mainWindow = CreateWindowExA(0, MAIN_CLASS_NAME, MAIN_TITLE, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                 CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                                 instance, nullptr);
}

// Everything the run keeps starts afresh: generation 0, both slots empty
// with the default format and the working folder's temp-file names, no file
// names and no folder used, nothing modified, nothing shown.
static void startFresh() {
    resetSlotStore();
    currentFileName[0] = '\0';
    pickedName[0] = '\0';
    forgetLastFolder();
    modified = 0;
    sessionEnded = 0;
    viewValid = 0;
}

// Before the temp files are emptied: the sound a run that never reached its
// shutdown left in them is kept beside them, and one box names the files.
// -1 when a sound could not be kept: the program must not empty its file.
static int keepLeftSoundOrSay() {
    static RecoveredFiles kept;
    int result = recoverTempFiles(&kept);
    if (kept.count > 0) {
        static char text[sizeof kept.names + 64];
        int used = std::snprintf(text, sizeof text, "%s:", TEXT_SOUND_KEPT);
        for (int i = 0; i < kept.count && used >= 0 && static_cast<size_t>(used) < sizeof text; ++i)
            used += std::snprintf(text + used, sizeof text - used, "\n%s", kept.names[i]);
        showInfoBox(text, CAPTION_SOUND_KEPT);
    }
    return result;
}

// The store's start-up, after what a run before left is kept: one box for
// the step that failed.
static int openStoreOrSay() {
    if (keepLeftSoundOrSay() != 0) {
        showInfoBox(TEXT_TEMP_OPEN_FAILED, CAPTION_TEMP_OPEN_FAILED);
        return -1;
    }
    switch (openStore()) {
    case StoreStarted:
        return 0;
    case StoreTempOpenFailed:
        showInfoBox(TEXT_TEMP_OPEN_FAILED, CAPTION_TEMP_OPEN_FAILED);
        return -1;
    case StoreHeaderFailed:
        showInfoBox(TEXT_HEADER_FAILED, CAPTION_HEADER_FAILED);
        return -1;
    case StoreNoTransferBuffer:
        showInfoBox(TEXT_NO_TRANSFER_BUFFER, CAPTION_NO_TRANSFER_BUFFER);
        return -1;
    case StoreNoHeaderBlock:
        break;
    }
    showInfoBox(TEXT_NO_HEADER_BLOCK, CAPTION_NO_HEADER_BLOCK);
    return -1;
}

// The keys of the accelerator table become the menu commands they stand
// for; every other message goes its usual way.
static int runMessageLoop(HACCEL keys) {
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0)) {
        if (!TranslateAcceleratorA(mainWindow, keys, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    return static_cast<int>(msg.wParam);
}

// No command may run on freed buffers or closed temp files while a shutdown
// box is up: the window goes away before anything is released.
static void retireMainWindow() {
    ShowWindow(mainWindow, SW_HIDE);
    EnableWindow(mainWindow, FALSE);
}

// From the end of start-up until the shutdown begins: an end of the process
// in between still owes the sound its shutdown.
static int runLive;
// The display went away under the program: nothing can be shown any more.
static int displayGone;

static void sayShutdownFailure(const char *text, const char *caption) {
    if (displayGone)
        std::fprintf(stderr, "zuviwin: %s\n", text);
    else
        showInfoBox(text, caption);
}

// After the user's Exit the headers are a clean end's, and the next start
// keeps nothing. A session that ends under the program (a logout, a lost
// display) asked nobody about unsaved sound: the headers stay as the run
// left them, each describing its sound, so the next start keeps what a
// crash at this moment would have kept.
static void writeFinalHeaders() {
    if (sessionEnded)
        return;
    for (int slot = 0; slot < 2; ++slot) {
        if (writeCleanEndHeader(slot) == -1)
            sayShutdownFailure(TEXT_HEADER_FAILED, CAPTION_HEADER_FAILED);
    }
}

static void closeTempFilesOrSay() {
    for (SoundSlot &slot : slotStore.slots) {
        MMRESULT closed = mmioClose(slot.file, 0);
        slot.file = nullptr;
        if (closed != 0)
            sayShutdownFailure(TEXT_CLOSE_FAILED, CAPTION_CLOSE_FAILED);
    }
}

// The window system ends the process itself when the display goes away,
// from inside whatever loop runs. The sound is still owed its headers and
// the pages not yet in the files; a recording under way is in its slot as
// far as it has been written. The devices and the buffers are left to the
// end of the process: the platform's own objects may be gone by now. Then
// the program ends as it would have.
static void shutDownAtExit() {
    if (!runLive)
        return;
    runLive = 0;
    displayGone = 1;
    sessionEnded = 1;
    writeFinalHeaders();
    closeTempFilesOrSay();
    stopSummaries();
    std::fflush(nullptr);
    _exit(0);
}

static void startRun() {
    static int hooked;
    if (!hooked) {
        std::atexit(shutDownAtExit);
        hooked = 1;
    }
    runLive = 1;
}

int WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
    if (int answered = answerCommandLine(); answered >= 0)
        return answered;
    appInstance = instance;
    setApplicationId(APP_ID);
    registerMainClass(instance);
    createMainWindow(instance);
    DragAcceptFiles(mainWindow, TRUE);
    startFresh();
    placeTempFiles();
    if (inputCapabilityMissing()) {
        showInfoBox(TEXT_NO_CAPABILITY, CAPTION_NO_CAPABILITY);
        return 0;
    }
    if (openStoreOrSay() != 0)
        return 0;
    startRun();
    startSummaries();
    ShowWindow(mainWindow, show);
    UpdateWindow(mainWindow);
    openStartupFile(mainWindow);

    int exitCode = runMessageLoop(LoadAcceleratorsA(instance, MENU_NAME));

    runLive = 0;
    retireMainWindow();
    freeSharedBuffers();
    writeFinalHeaders();
    closeTempFilesOrSay();
    stopSummaries();
    return exitCode;
}
