// Files dropped from the desktop's file manager become WM_DROPFILES for the
// windows that accept them.
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QObject>
#include <QUrl>
#include <QWidget>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "shellapi.h"
#include "winuser.h"
#include "platform/user/native.h"

namespace zuvi::user {
namespace {

// Drop handles count up from a base of their own and are never reused, so a
// handle kept past DragFinish names nothing.
constexpr std::uintptr_t dropBase = 0x60000;
constexpr std::uintptr_t step = 4;

struct Drops {
    std::map<std::uintptr_t, std::vector<std::string>> names;
    std::uintptr_t next = dropBase;
};
// User-interface thread only.
Drops &drops() {
    static Drops all;
    return all;
}

const std::vector<std::string> *namesOf(HDROP drop) {
    auto found = drops().names.find(reinterpret_cast<std::uintptr_t>(drop));
    return found == drops().names.end() ? nullptr : &found->second;
}

// Only files on this machine can be opened by name; links to elsewhere are
// left out of the drop.
std::vector<std::string> localFilesOf(const QMimeData &data) {
    std::vector<std::string> files;
    for (const QUrl &url : data.urls()) {
        if (url.isLocalFile()) {
            files.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
        }
    }
    return files;
}

// Watches a frame for drags: a drag that brings links is offered to the
// window, and the drop is posted to it with the local files among them.
class DropTarget : public QObject {
  public:
    DropTarget(HWND window, QObject *frame) : QObject(frame), window_(window) {
        setObjectName(name);
    }
    // How DragAcceptFiles finds the frame's target again.
    static constexpr const char *name = "zuvi-drop-target";

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto *drag = static_cast<QDragMoveEvent *>(event);
            if (drag->mimeData()->hasUrls() && acceptsInput(window_)) {
                drag->acceptProposedAction();
            } else {
                drag->ignore();
            }
            return true;
        }
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(event);
            if (!drop->mimeData()->hasUrls() || !acceptsInput(window_)) {
                drop->ignore();
                return true;
            }
            post(localFilesOf(*drop->mimeData()));
            drop->acceptProposedAction();
            return true;
        }
        default:
            return QObject::eventFilter(watched, event);
        }
    }

  private:
    // Posted also when no link is a local file: the program says what it
    // makes of a drop it cannot open.
    void post(std::vector<std::string> files) {
        Drops &all = drops();
        std::uintptr_t handle = all.next;
        all.next += step;
        all.names.emplace(handle, std::move(files));
        // NOLINTNEXTLINE(performance-no-int-to-ptr): handles are numbers, never dereferenced
        if (!PostMessageA(window_, WM_DROPFILES, static_cast<WPARAM>(handle), 0)) {
            all.names.erase(handle);
        }
    }

    HWND window_;
};

} // namespace
} // namespace zuvi::user

void DragAcceptFiles(HWND window, BOOL accept) {
    using namespace zuvi::user;
    NativeWindow *native = nativeOf(window);
    if (native == nullptr || !native->frame) {
        return;
    }
    QWidget *frame = native->frame;
    QObject *target = frame->findChild<QObject *>(DropTarget::name, Qt::FindDirectChildrenOnly);
    if (accept && target == nullptr) {
        frame->installEventFilter(new DropTarget(window, frame));
    } else if (!accept && target != nullptr) {
        delete target;
    }
    frame->setAcceptDrops(accept != FALSE);
}

UINT DragQueryFileA(HDROP drop, UINT index, LPSTR file, UINT size) {
    const std::vector<std::string> *names = zuvi::user::namesOf(drop);
    if (names == nullptr) {
        return 0;
    }
    if (index == 0xFFFFFFFF) {
        return static_cast<UINT>(names->size());
    }
    if (index >= names->size()) {
        return 0;
    }
    const std::string &name = (*names)[index];
    if (file == nullptr) {
        return static_cast<UINT>(name.size());
    }
    if (size == 0) {
        return 0;
    }
    std::size_t copied = std::min<std::size_t>(name.size(), size - 1);
    std::memcpy(file, name.data(), copied);
    file[copied] = '\0';
    return static_cast<UINT>(copied);
}

void DragFinish(HDROP drop) {
    zuvi::user::drops().names.erase(reinterpret_cast<std::uintptr_t>(drop));
}
