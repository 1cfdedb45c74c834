// What the main window takes from the device dialogs: "&Record..." and
// "&Play...", and the probe start-up makes of the input device.
#pragma once

#include "winuser.h"

// How the Voice dialog ended.
enum VoiceOutcome {
    VoiceNothingTaken = 0,
    // OK with a recording taken: the other slot holds it, and its opener
    // makes it the current sound.
    VoiceRecordingTaken = 1,
};

// "&Record...": the Voice dialog, modal, owned by owner.
VoiceOutcome openVoiceDialog(HWND owner);
// "&Play...": the Play dialog, modal, owned by owner.
void openPlayDialog(HWND owner);

// 1 when the default input device cannot report its capabilities, else 0.
int inputCapabilityMissing();
