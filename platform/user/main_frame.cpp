// Top-level windows of the program's own classes: a frame with the class
// menu as a menu bar, and a client area that shows the window's surface.
#include "platform/user/main_frame.h"

#include <algorithm>

#include <QCloseEvent>
#include <QMouseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include "platform/user/accelerators_native.h"
#include "platform/user/keyboard.h"
#include "platform/user/resources_native.h"

namespace zuvi::user {
namespace {

// CW_USEDEFAULT's size, in logical pixels, where the screen has room.
constexpr int defaultWidth = 640;
constexpr int defaultHeight = 480;
// The share of the work area a first window keeps free on each side, as the
// platform cascades it, and the room left above it for a title bar the
// window system adds outside the frame's own size.
constexpr int placementMarginShare = 16;
constexpr int titleBarRoom = 32;

// The first size fits the work area with its margins at any scale: a
// scaled screen has fewer logical pixels than the default asks for.
QSize firstSize(const QRect &area) {
    const int margin = 2 * (area.width() / placementMarginShare);
    const int marginTop = 2 * (area.height() / placementMarginShare);
    return QSize(std::clamp(area.width() - margin, 1, defaultWidth),
                 std::clamp(area.height() - marginTop - titleBarRoom, 1, defaultHeight));
}

// Lines from `at` up to the MENU_END that closes this level, into `menu`
// (a QMenuBar or a QMenu); gives the index after that MENU_END.
int addMenuLines(QWidget *menu, const MenuResource &resource, int at, HWND window,
                 QList<QAction *> &items) {
    while (at < resource.count) {
        const MenuLine &line = resource.lines[at++];
        switch (line.kind) {
        case MENU_END:
            return at;
        case MENU_POPUP: {
            auto *popup = new QMenu(QString::fromLocal8Bit(line.text), menu);
            menu->addAction(popup->menuAction());
            at = addMenuLines(popup, resource, at, window, items);
            break;
        }
        case MENU_SEPARATOR: {
            auto *separator = new QAction(menu);
            separator->setSeparator(true);
            menu->addAction(separator);
            break;
        }
        case MENU_ITEM: {
            auto *action = new QAction(QString::fromLocal8Bit(line.text), menu);
            action->setData(static_cast<uint>(line.id));
            UINT id = line.id;
            QObject::connect(action, &QAction::triggered, action, [window, id] {
                // A disabled window (a box or dialog is up) takes no command.
                if (acceptsInput(window)) {
                    PostMessageA(window, WM_COMMAND, MAKEWPARAM(id, 0), 0);
                }
            });
            menu->addAction(action);
            items.push_back(action);
            break;
        }
        }
    }
    return at;
}

} // namespace

ClientArea::ClientArea(HWND window, QWidget *parent) : QWidget(parent), window_(window) {
    setFocusPolicy(Qt::StrongFocus);
    // Every pixel comes from the surface: Qt need not clear first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ClientArea::paintEvent(QPaintEvent *) {
    paintSurface(window_, *this);
}

void ClientArea::resizeEvent(QResizeEvent *) {
    syncClientSize(window_);
}

void ClientArea::keyPressEvent(QKeyEvent *event) {
    postKey(window_, *event, true);
}

void ClientArea::keyReleaseEvent(QKeyEvent *event) {
    postKey(window_, *event, false);
}

void ClientArea::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) {
        postMouse(WM_LBUTTONDOWN, *event);
    }
}

void ClientArea::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) {
        postMouse(WM_LBUTTONUP, *event);
    }
}

void ClientArea::mouseMoveEvent(QMouseEvent *event) {
    postMouse(WM_MOUSEMOVE, *event);
}

void ClientArea::postMouse(UINT message, const QMouseEvent &event) {
    if (!acceptsInput(window_)) {
        return;
    }
    // Qt gives logical places; the program's coordinates are the surface's.
    QPointF at = event.position() * devicePixelRatioF();
    WPARAM buttons = (event.buttons() & Qt::LeftButton) != 0 ? MK_LBUTTON : 0;
    PostMessageA(window_, message, buttons,
                 MAKELPARAM(static_cast<int>(at.x()), static_cast<int>(at.y())));
}

MainFrame::MainFrame(HWND window, const MenuResource *menu) : window_(window) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (menu != nullptr) {
        menuBar_ = new QMenuBar(this);
        QList<QAction *> items;
        addMenuLines(menuBar_, *menu, 0, window, items);
        layout->setMenuBar(menuBar_);
    }
    client_ = new ClientArea(window, this);
    layout->addWidget(client_);
    setFocusProxy(client_);
}

QAction *MainFrame::actionOf(UINT id) const {
    if (menuBar_ == nullptr) {
        return nullptr;
    }
    for (QAction *action : menuBar_->findChildren<QAction *>()) {
        if (!action->isSeparator() && action->menu() == nullptr && action->data().isValid() &&
            action->data().toUInt() == id) {
            return action;
        }
    }
    return nullptr;
}

void MainFrame::closeEvent(QCloseEvent *event) {
    event->ignore();
    if (acceptsInput(window_)) {
        SendMessageA(window_, WM_CLOSE, 0, 0);
    }
}

void MainFrame::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        syncClientSize(window_);
    }
}

std::unique_ptr<NativeWindow> makeTopLevelWindow(HWND window, const CREATESTRUCTA &create) {
    // A window with neither caption nor popup style shows nothing (the
    // program's helper windows, windows made before a display exists).
    if (create.hwndParent == HWND_MESSAGE || (create.style & WS_CHILD) != 0 ||
        (static_cast<DWORD>(create.style) & (WS_CAPTION | WS_POPUP)) == 0) {
        return nullptr;
    }
    ensureApplication();
    const ClassInfo *info = classInfoOf(window);
    HMENU menu = create.hMenu;
    if (menu == nullptr && info != nullptr && info->menuName != nullptr) {
        menu = LoadMenuA(info->instance, info->menuName);
    }

    auto native = std::make_unique<NativeWindow>();
    // Owned by the window: DestroyWindow deletes it.
    auto *frame = std::make_unique<MainFrame>(window, menuOf(menu)).release();
    if (const MenuResource *resource = menuOf(menu); resource != nullptr && frame->menuBar()) {
        HINSTANCE instance =
            create.hMenu != nullptr || info == nullptr ? create.hInstance : info->instance;
        showAcceleratorKeys(*frame->menuBar(), instance, *resource);
    }
    frame->setWindowTitle(
        QString::fromLocal8Bit(create.lpszName != nullptr ? create.lpszName : ""));
    // A popup without a caption has no frame of the window system's either.
    if ((static_cast<DWORD>(create.style) & WS_CAPTION) == 0) {
        frame->setWindowFlag(Qt::FramelessWindowHint);
    }
    if (info != nullptr) {
        frame->setWindowIcon(iconOf(info->icon != nullptr ? info->icon : info->smallIcon));
        frame->client()->setCursor(cursorOf(info->cursor));
        native->background = info->background;
        native->classStyle = info->style;
    }
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect area = screen != nullptr ? screen->availableGeometry()
                                         : QRect(0, 0, defaultWidth * 2, defaultHeight * 2);
    if (create.cx == CW_USEDEFAULT) {
        frame->resize(firstSize(area));
    } else {
        frame->resize(std::max(create.cx, 1), std::max(create.cy, 1));
    }
    if (create.x != CW_USEDEFAULT) {
        frame->move(create.x, create.y);
    } else {
        // Where the platform would cascade a first window: near the top left
        // of the work area.
        frame->move(area.left() + area.width() / placementMarginShare,
                    area.top() + area.height() / placementMarginShare);
    }
    // Lays the menu bar and the client out now, so the client has its size
    // before WM_CREATE asks for it.
    frame->layout()->activate();

    native->frame = frame;
    native->client = frame->client();
    native->drawsSurface = true;
    return native;
}

} // namespace zuvi::user
