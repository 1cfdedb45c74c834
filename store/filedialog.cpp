// The file dialogs' record and the two questions. Kept out of the store's own
// library so that the batch companion, which asks nobody, links no windows.
#include "filedialog.h"

#include "wavefile.h"

namespace {

// Pairs of a description and a pattern, ended by an empty string.
constexpr char waveFilter[] = "Wave Files (*.WAV)\0*.wav\0All Files (*.*)\0*.*\0";
constexpr DWORD MaxFileChars = 260;
constexpr DWORD MaxFileTitleChars = 512;

} // namespace

OPENFILENAMEA fileDialogRecord;

void prepareFileDialog(HWND owner) {
    fileDialogRecord.lStructSize = sizeof(OPENFILENAMEA);
    fileDialogRecord.hwndOwner = owner;
    fileDialogRecord.hInstance = nullptr;
    fileDialogRecord.lpstrFilter = waveFilter;
    fileDialogRecord.lpstrCustomFilter = nullptr;
    fileDialogRecord.nMaxCustFilter = 0;
    fileDialogRecord.nFilterIndex = 0;
    fileDialogRecord.lpstrFile = nullptr;
    fileDialogRecord.nMaxFile = MaxFileChars;
    fileDialogRecord.lpstrFileTitle = nullptr;
    fileDialogRecord.nMaxFileTitle = MaxFileTitleChars;
    fileDialogRecord.lpstrInitialDir = nullptr;
    fileDialogRecord.lpstrTitle = nullptr;
    fileDialogRecord.Flags = 0;
    fileDialogRecord.nFileOffset = 0;
    fileDialogRecord.nFileExtension = 0;
    fileDialogRecord.lpstrDefExt = "wav";
    fileDialogRecord.lCustData = 0;
    fileDialogRecord.lpfnHook = nullptr;
    fileDialogRecord.lpTemplateName = nullptr;
}

int askSaveFileName(HWND owner) {
    fileDialogRecord.hwndOwner = owner;
    fileDialogRecord.lpstrFile = currentFileName;
    fileDialogRecord.Flags = OFN_OVERWRITEPROMPT;
    return GetSaveFileNameA(&fileDialogRecord) != 0;
}

int askOpenFileName(HWND owner) {
    fileDialogRecord.hwndOwner = owner;
    fileDialogRecord.lpstrFile = pickedName;
    fileDialogRecord.Flags = OFN_FILEMUSTEXIST;
    return GetOpenFileNameA(&fileDialogRecord) != 0;
}
