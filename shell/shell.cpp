// The shell's instance and the notice box.
#include "shell/shell.h"

HINSTANCE appInstance;

int showInfoBox(LPCSTR text, LPCSTR caption) {
    return MessageBoxA(nullptr, text, caption, MB_OK | MB_ICONINFORMATION);
}
