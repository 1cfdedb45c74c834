// Files dropped on a window from the desktop's file manager. A window that
// accepts files receives WM_DROPFILES (winuser.h) with an HDROP in wParam
// for each drop of local files; the drop's names stay readable until
// DragFinish. User-interface thread only.
#pragma once

#include "messages.h"

struct HDROP__;
typedef HDROP__ *HDROP;

// Whether drops of files on the window become WM_DROPFILES. Nothing is
// dropped on a window while it takes no input.
void DragAcceptFiles(HWND window, BOOL accept);
// index 0xFFFFFFFF: the number of files dropped. Otherwise the length of
// file index's name without its end mark, copied into file (cut to size - 1
// characters and ended) when file is not null; 0 for an index past the last
// or a drop that is not known.
UINT DragQueryFileA(HDROP drop, UINT index, LPSTR file, UINT size);
// Frees the drop; its handle is not valid afterwards.
void DragFinish(HDROP drop);
