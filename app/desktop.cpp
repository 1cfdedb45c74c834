// The desktop's ways into the program besides its menu: the file a file
// manager's "Open With" or a shell names on the command line (past the
// options), and a file dropped on the main window. Both open as "&Open"
// does once it has a name.
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "app/commandline.h"
#include "app/mainwindow.h"
#include "app/texts.h"
#include "resources/boxes.h"
#include "shell/shell.h"
#include "store/wavefile.h"

// A name the name buffers cannot hold cannot be opened: cut to fit, it
// would name some other file.
static void openNamedFile(HWND window, LPCSTR name) {
    if (std::strlen(name) >= FileNameSize) {
        showInfoBox(TEXT_OPEN_FAILED, CAPTION_OPEN_FAILED);
        return;
    }
    std::strcpy(pickedName, name);
    openPickedSound(window);
}

void openStartupFile(HWND window) {
    int first = nextFileArgument(0);
    if (first == 0)
        return;
    if (int extra = nextFileArgument(first); extra != 0) {
        std::fputs(LINE_EXTRA_ARGUMENTS, stderr);
        for (; extra != 0; extra = nextFileArgument(extra))
            std::fprintf(stderr, " %s", platformArgument(extra));
        std::fputc('\n', stderr);
    }
    // Nothing has changed yet: there is nothing to ask about saving.
    openNamedFile(window, platformArgument(first));
}

static int hasWaveExtension(const char *name) {
    size_t length = std::strlen(name);
    return length >= 4 && strcasecmp(name + length - 4, ".wav") == 0;
}

void openDroppedFiles(HWND window, HDROP drop) {
    char name[FileNameSize];
    UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
    UINT length = count == 1 ? DragQueryFileA(drop, 0, nullptr, 0) : 0;
    if (count == 1 && length < FileNameSize)
        DragQueryFileA(drop, 0, name, sizeof name);
    DragFinish(drop);
    if (count != 1) {
        std::fprintf(stderr, LINE_DROP_NOT_ONE_FILE, count);
        return;
    }
    if (length >= FileNameSize) {
        showInfoBox(TEXT_OPEN_FAILED, CAPTION_OPEN_FAILED);
        return;
    }
    if (!hasWaveExtension(name)) {
        std::fprintf(stderr, LINE_DROP_NOT_WAVE, name);
        return;
    }
    if (!promptToSave(window))
        return;
    openNamedFile(window, name);
}
