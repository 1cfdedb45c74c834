// Wave Format Setup: the channels, rate and bits of the next recording,
// checked against the input device by format queries only; no device is
// opened here.
#include <cstdio>
#include <cstdlib>

#include "devices/devices.h"
#include "devices/dialogs.h"
#include "resources/boxes.h"
#include "resources/ids.h"
#include "shell/shell.h"
#include "store/slots.h"

RecordFormat PendingFormat = {1, 11025, 8};
int formatChosen;
int probeSlot;
// PendingFormat as the dialog found it, for a rejected choice.
static RecordFormat openSnapshot;

static const uint32_t standardRates[] = {11025, 22050, 44100};
// The rate field takes at most this many characters.
constexpr int RateFieldLimit = 9;

// A new sound's format: what a recording falls back on.
static const RecordFormat NewSoundFormat = {1, 11025, 8};

static int queryInputFormat(const PcmFormat *format) {
    MMRESULT result = waveInOpen(nullptr, WAVE_MAPPER, reinterpret_cast<LPCWAVEFORMATEX>(format), 0,
                                 0, WAVE_FORMAT_QUERY);
    return result == MMSYSERR_NOERROR ? 0 : 1;
}

static int queryRecordFormat(const RecordFormat &format) {
    PcmFormat record;
    buildPcmFormat(&record, format.channels, format.bits, format.rate);
    return queryInputFormat(&record);
}

static int inputCanRecord(const RecordFormat &format) {
    return (format.channels == 1 || format.channels == 2) &&
           (format.bits == 8 || format.bits == 16) && format.rate > 0 &&
           queryRecordFormat(format) == 0;
}

RecordFormat recordFormatFor(int slot) {
    const SoundSlot *s = &slotStore.slots[slot & 1];
    // A file the input cannot record (24 bits, six channels) leaves its
    // format in the slot it was opened into: recording must not ask the
    // device for it.
    RecordFormat format = formatChosen != 0
                              ? PendingFormat
                              : RecordFormat{s->channels, s->sampleRate, s->bitsPerSample};
    return inputCanRecord(format) ? format : NewSoundFormat;
}

void resetDeviceDialogs() {
    playDialog = {};
    voiceDialog = {};
    PendingFormat = NewSoundFormat;
    openSnapshot = PendingFormat;
    formatChosen = 0;
    probeSlot = 0;
    playSlot = 0;
}

int inputCapabilityMissing() {
    WAVEINCAPSA caps;
    return waveInGetDevCapsA(WAVE_MAPPER, &caps, sizeof caps) != MMSYSERR_NOERROR ? 1 : 0;
}

// 0 when the input device accepts the format a recording into slot
// probeSlot would take (the one the dialog opens with), else 1.
static int queryProbeFormat() {
    return queryRecordFormat(recordFormatFor(probeSlot));
}

// The index in the standard rate table of the highest rate whose mono 8-bit
// flag the input device reports; -1 when its capabilities cannot be read
// or report none of them.
static int highestRateIndex() {
    WAVEINCAPSA caps;
    if (waveInGetDevCapsA(WAVE_MAPPER, &caps, sizeof caps) != MMSYSERR_NOERROR)
        return -1;
    // Each later flag overrides: the highest standard rate wins.
    int index = -1;
    if ((caps.dwFormats & WAVE_FORMAT_1M08) != 0)
        index = 0;
    if ((caps.dwFormats & WAVE_FORMAT_2M08) != 0)
        index = 1;
    if ((caps.dwFormats & WAVE_FORMAT_4M08) != 0)
        index = 2;
    return index;
}

static void addItem(HWND list, const char *text) {
    SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
}

static void fillChannelsList(HWND list, int index) {
    // Taken as unsigned: no channels and more than two both select "1".
    unsigned selected = static_cast<unsigned>(index);
    if (selected > 1)
        selected = 0;
    addItem(list, "1");
    addItem(list, "2");
    SendMessageA(list, CB_SETCURSEL, selected, 0);
}

static void fillBitsList(HWND list, uint16_t bits) {
    addItem(list, "8");
    addItem(list, "16");
    SendMessageA(list, CB_SETCURSEL, bits == 16 ? 1 : 0, 0);
}

static void fillRateList(HWND field, uint32_t rate) {
    char text[16];
    std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(rate));
    addItem(field, text);
    int highest = highestRateIndex();
    for (int i = 0; i <= highest; ++i) {
        char standard[16];
        std::snprintf(standard, sizeof standard, "%u", static_cast<unsigned>(standardRates[i]));
        addItem(field, standard);
    }
    SendMessageA(field, CB_LIMITTEXT, RateFieldLimit, 0);
    SendMessageA(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

static void readRateField(HWND field) {
    char text[32] = {};
    SendMessageA(field, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    // The leading decimal number, as atoi reads it, without its overflow.
    long value = std::strtol(text, nullptr, 10);
    if (value > 0 && value <= 0x7fffffffL) {
        PendingFormat.rate = static_cast<uint32_t>(value);
        return;
    }
    // Not a rate: the first item, the rate at opening, goes back in the field.
    SendMessageA(field, CB_SETCURSEL, 0, 0);
}

static void readChannelsChoice(HWND list) {
    LRESULT selected = SendMessageA(list, CB_GETCURSEL, 0, 0);
    PendingFormat.channels = static_cast<uint16_t>(selected + 1);
}

static void readBitsChoice(HWND list) {
    LRESULT selected = SendMessageA(list, CB_GETCURSEL, 0, 0);
    PendingFormat.bits = static_cast<uint16_t>(selected * 8 + 8);
}

static void openFormatSetup(HWND dialog) {
    if (inputCapabilityMissing() != 0 || queryProbeFormat() != 0) {
        showInfoBox(TEXT_NO_CAPACITY, CAPTION_NO_CAPACITY);
        EndDialog(dialog, 0);
        return;
    }
    // The dialog shows what Record would take now, chosen or not.
    PendingFormat = recordFormatFor(probeSlot);
    openSnapshot = PendingFormat;
    fillChannelsList(GetDlgItem(dialog, IDC_CHANNELS), PendingFormat.channels - 1);
    fillBitsList(GetDlgItem(dialog, IDC_BITS), PendingFormat.bits);
    fillRateList(GetDlgItem(dialog, IDC_RATE), PendingFormat.rate);
}

static void acceptFormat(HWND dialog) {
    readRateField(GetDlgItem(dialog, IDC_RATE));
    readChannelsChoice(GetDlgItem(dialog, IDC_CHANNELS));
    readBitsChoice(GetDlgItem(dialog, IDC_BITS));
    PcmFormat scratch;
    buildPcmFormat(&scratch, PendingFormat.channels, PendingFormat.bits, PendingFormat.rate);
    if (queryInputFormat(&scratch) != 0) {
        MessageBoxA(dialog, TEXT_FORMAT_INVALID, CAPTION_FORMAT_INVALID,
                    MB_OK | MB_ICONINFORMATION);
        // The controls keep the user's choice; the pending format does not.
        PendingFormat = openSnapshot;
        return;
    }
    formatChosen = 1;
    EndDialog(dialog, 0);
}

static INT_PTR formatCommand(HWND dialog, WPARAM wParam) {
    if (HIWORD(wParam) == CBN_EDITCHANGE && LOWORD(wParam) == IDC_RATE) {
        readRateField(GetDlgItem(dialog, IDC_RATE));
        return FALSE;
    }
    switch (LOWORD(wParam)) {
    case IDOK:
        acceptFormat(dialog);
        return TRUE;
    case IDCANCEL:
        formatChosen = 0;
        EndDialog(dialog, 0);
        return TRUE;
    default:
        return FALSE;
    }
}

INT_PTR formatSetupProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        openFormatSetup(dialog);
        return TRUE;
    case WM_COMMAND:
        return formatCommand(dialog, wParam);
    default:
        return FALSE;
    }
}
