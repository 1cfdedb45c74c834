// The Open and Save file dialogs.
#pragma once

#include "messages.h"

typedef UINT_PTR (*LPOFNHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct OPENFILENAMEA {
    DWORD lStructSize; // sizeof(OPENFILENAMEA)
    HWND hwndOwner;    // disabled while the dialog is up
    HINSTANCE hInstance;
    // Pairs of zero-terminated strings, a description and a pattern list
    // ("*.wav;*.wave"), ended by an empty string. Patterns match regardless
    // of case.
    LPCSTR lpstrFilter;
    LPSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex; // 1-based; 0 means the first pair
    // In: the initial name (may be empty). Out: the chosen full path; left as
    // it was on a cancel or when the name does not fit in nMaxFile
    // characters, terminator included.
    LPSTR lpstrFile;
    DWORD nMaxFile;
    LPSTR lpstrFileTitle;
    DWORD nMaxFileTitle;
    LPCSTR lpstrInitialDir;
    LPCSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    LPCSTR lpstrDefExt; // appended with a dot to a chosen name that has no extension
    LPARAM lCustData;
    LPOFNHOOKPROC lpfnHook;
    LPCSTR lpTemplateName;
} OPENFILENAMEA, *LPOPENFILENAMEA;

#define OFN_READONLY 0x00000001
#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004
#define OFN_NOCHANGEDIR 0x00000008
#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_FILEMUSTEXIST 0x00001000

// Nonzero when the user chose a name, which is then in lpstrFile; zero on a
// cancel, an error or a name too long for the buffer.
BOOL GetOpenFileNameA(LPOPENFILENAMEA record);
BOOL GetSaveFileNameA(LPOPENFILENAMEA record);
