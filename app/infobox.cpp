// The shell's shared state, the notice box and the input-device probe.
#include "shell.h"
#include "wave.h"

HINSTANCE appInstance;
HWND mainWindow;
int modified;

int showInfoBox(LPCSTR text, LPCSTR caption) {
    return MessageBoxA(nullptr, text, caption, MB_OK | MB_ICONINFORMATION);
}

int inputCapabilityMissing() {
    WAVEINCAPSA caps;
    return waveInGetDevCapsA(WAVE_MAPPER, &caps, sizeof caps) != MMSYSERR_NOERROR ? 1 : 0;
}
