// The main window's procedure: creation and destruction, the waveform's
// painting and sizing, and the menu commands.
#include "app/mainwindow.h"

#include "devices/devices.h"
#include "display/waveview.h"
#include "ops/table.h"
#include "resources/boxes.h"
#include "resources/ids.h"
#include "shell/shell.h"
#include "store/slots.h"

HWND mainWindow;
int modified;

// A current sound whose file did not give all its frames to the last
// rebuild: nothing is drawn for it, since what the cache holds in their
// place would pass for silence. The box says so once for each such sound
// (known by the generation that made it current), not at every rebuild.
static int viewUnreadable;
static int unreadableSaid;
static uint32_t unreadableGeneration;

static void sayViewUnreadable() {
    if (unreadableSaid != 0 && unreadableGeneration == slotStore.generation)
        return;
    unreadableSaid = 1;
    unreadableGeneration = slotStore.generation;
    showInfoBox(TEXT_VIEW_READ_FAILED, CAPTION_VIEW_READ_FAILED);
}

// The paint sequence: a sound with no whole frame shows nothing, as an empty
// one; otherwise a stale cache is rebuilt for the present client area first.
static void paintWaveform(HWND window) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT client;
    GetClientRect(window, &client);
    const SoundSlot &slot = slotStore.slots[currentSlot()];
    uint32_t frameSize = viewFrameSize(slot.channels, slot.bitsPerSample);
    uint32_t frames = frameSize == 0 ? 0 : slot.dataLength / frameSize;
    int rebuiltUnreadable = 0;
    if (frames != 0) {
        if (!viewValid) {
            viewUnreadable = buildColumnCache(slot.file, client, TempDataOffset, 0, slot.dataLength,
                                              slot.channels, 0, slot.bitsPerSample) != 0;
            rebuiltUnreadable = viewUnreadable;
            // Also when nothing was built (no width): the size message that
            // comes with a width again clears it.
            viewValid = 1;
        }
        if (!viewUnreadable)
            drawColumnCache(dc, 0, client.right);
    }
    EndPaint(window, &paint);
    // After the paint has ended: the box's own loop paints the window again,
    // from the cache, which is valid now.
    if (rebuiltUnreadable)
        sayViewUnreadable();
}

static LRESULT menuCommand(HWND window, WPARAM wParam, LPARAM lParam) {
    int command = LOWORD(wParam);
    switch (command) {
    case CMD_NEW:
    case CMD_CLOSE:
        newSound(window);
        return 0;
    case CMD_OPEN:
        openSound(window);
        return 0;
    case CMD_SAVE:
        saveSound(window);
        return 0;
    case CMD_SAVE_AS:
        saveSoundAs(window);
        return 0;
    case CMD_EXIT:
        exitProgram(window);
        return 0;
    case CMD_RECORD:
        recordSound(window);
        return 0;
    case CMD_PLAY:
        playSound(window);
        return 0;
    case CMD_UNDO:
        undoChange(window);
        return 0;
    default:
        // The "&Operation" items past Undo are the operation table's rows.
        if (operationByCommand(command) != nullptr) {
            runOperation(window, command);
            return 0;
        }
        return DefWindowProcA(window, WM_COMMAND, wParam, lParam);
    }
}

LRESULT mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        // NOLINTNEXTLINE(performance-no-int-to-ptr): WM_CREATE's lParam is the creation record
        appInstance = reinterpret_cast<const CREATESTRUCTA *>(lParam)->hInstance;
        viewUnreadable = 0;
        unreadableSaid = 0;
        return 0;
    case WM_CLOSE:
        closeFromTitleBar(window);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_ENDSESSION:
        if (wParam != FALSE)
            endWithSession();
        return 0;
    case WM_SIZE:
        viewValid = 0;
        return 0;
    case WM_PAINT:
        paintWaveform(window);
        return 0;
    case WM_COMMAND:
        return menuCommand(window, wParam, lParam);
    case WM_DROPFILES:
        openDroppedFiles(window, reinterpret_cast<HDROP>(wParam));
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}
