// The test seams that look at what is up.
#include "testing_dialogs.h"

#include "dialog_frame.h"
#include "modal.h"

namespace zuvi::user::testing {

std::vector<OpenModal> openModals() {
    std::vector<OpenModal> out;
    for (const OpenConstruct &c : openConstructs()) {
        out.push_back(OpenModal{c.window, c.widget.data(), c.caption.toStdString()});
    }
    return out;
}

QWidget *controlWidget(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    NativeWindow *native = nativeOf(control);
    return native != nullptr ? native->client.data() : nullptr;
}

} // namespace zuvi::user::testing
