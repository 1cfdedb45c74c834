// Dialogs built from templates: DialogBoxParamA and the dialog class.
#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include "platform/user/caption_bar.h"
#include "platform/user/dialog_frame.h"
#include "platform/user/modal.h"
#include "platform/user/window_table.h"

namespace zuvi::user {

void registerControlClasses(); // controls.cpp

namespace {

// Template fonts that name no installed family (the platform's "System"
// among them) are shown in DejaVu Sans, which the build installs and whose
// metrics are close to the platform's dialog font; the size stays the
// template's.
constexpr const char *FALLBACK_FAMILY = "DejaVu Sans";

QFont fontOf(const DialogResource &resource) {
    const int points = resource.pointSize > 0 ? resource.pointSize : 10;
    QString family =
        resource.fontName != nullptr ? QString::fromLatin1(resource.fontName) : QString();
    if (family.isEmpty() || family.compare("System", Qt::CaseInsensitive) == 0 ||
        !QFontDatabase::hasFamily(family)) {
        family = QFontDatabase::hasFamily(FALLBACK_FAMILY) ? QString(FALLBACK_FAMILY)
                                                           : QApplication::font().family();
    }
    QFont font(family, points);
    return font;
}

// Dialog units: a horizontal unit is a quarter of the font's average
// character width, a vertical one an eighth of its height. The average is
// taken over the 52 letters and rounded, as the platform takes it.
struct BaseUnits {
    int x = 1;
    int y = 1;
};

BaseUnits baseUnitsOf(const QFont &font) {
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"));
    return BaseUnits{std::max(1, (letters / 26 + 1) / 2), std::max(1, metrics.height())};
}

QRect toPixels(const BaseUnits &units, int x, int y, int cx, int cy) {
    return QRect(x * units.x / 4, y * units.y / 8, cx * units.x / 4, cy * units.y / 8);
}

const DialogResource *findDialog(HINSTANCE instance, LPCSTR name) {
    const ResourceTable *table = resourcesOfInstance(instance);
    if (table == nullptr || name == nullptr || IS_INTRESOURCE(name)) {
        return nullptr;
    }
    for (int i = 0; i < table->dialogCount; ++i) {
        const DialogResource &d = table->dialogs[i];
        if (d.name != nullptr &&
            QLatin1String(d.name).compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
            return &d;
        }
    }
    return nullptr;
}

Qt::WindowFlags frameFlags(DWORD style) {
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
    if ((style & WS_CAPTION) == WS_CAPTION) {
        flags |= Qt::WindowTitleHint;
    }
    if ((style & WS_SYSMENU) != 0) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    }
    return flags;
}

// The frame holds the client area, the template's size, centred below the
// title bar of our own where there is one, and is at least as wide as its
// caption needs.
std::unique_ptr<NativeWindow> makeDialog(HWND window, const CREATESTRUCTA &create) {
    auto *run = static_cast<DialogRun *>(create.lpCreateParams);
    auto native = std::make_unique<DialogNative>();
    native->run = run;
    const DWORD style = static_cast<DWORD>(create.style);
    auto *frame = new DialogFrame(window);
    const QString caption =
        create.lpszName != nullptr ? QString::fromLocal8Bit(create.lpszName) : QString();
    // A frame of our own carries no title-bar hints, which Qt would take
    // for a wish for the toolkit's title bar after all.
    frame->setWindowFlags(ownCaptions() ? Qt::Dialog | Qt::FramelessWindowHint : frameFlags(style));
    frame->setWindowTitle(caption);
    frame->setFont(run->font);
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    int width = create.cx;
    if (ownCaptions()) {
        layout->setContentsMargins(ownEdge, ownEdge, ownEdge, ownEdge);
        layout->addWidget(new CaptionBar(frame, (style & WS_SYSMENU) != 0));
    } else if ((style & WS_CAPTION) == WS_CAPTION) {
        width = std::max(width, captionWidth(caption));
    }
    auto *client = new QWidget(frame);
    client->setFixedSize(create.cx, create.cy);
    // Wide enough for the caption: the client stays the template's size, in
    // the middle.
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch();
    row->addWidget(client);
    row->addStretch();
    layout->addLayout(row);
    frame->setMinimumWidth(width);
    layout->activate();
    frame->move(create.x, create.y);
    standOver(frame, run->owner);
    native->client = client;
    native->frame = frame;
    return native;
}

void sendCommand(HWND dialog, int id) {
    DialogNative *native = dialogNativeOf(dialog);
    if (native == nullptr || (native->run != nullptr && native->run->ended) ||
        !acceptsInput(dialog)) {
        return;
    }
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// Enter presses the push button that has the focus, else the default push
// button, else IDOK. A disabled button is not pressed by Enter either.
void pressEnter(HWND dialog) {
    DialogNative *native = dialogNativeOf(dialog);
    if (native == nullptr) {
        return;
    }
    int id = IDOK;
    // The dialog's own focus, also while its window is not the active one.
    HWND focused =
        native->frame != nullptr ? windowOfWidget(native->frame->focusWidget()) : nullptr;
    if (focused != nullptr &&
        std::count(native->controls.begin(), native->controls.end(), focused) &&
        (controlKindOf(focused) == ControlKind::PushButton ||
         controlKindOf(focused) == ControlKind::DefaultPushButton)) {
        id = GetDlgCtrlID(focused);
    } else {
        for (HWND control : native->controls) {
            if (controlKindOf(control) == ControlKind::DefaultPushButton) {
                id = GetDlgCtrlID(control);
                break;
            }
        }
    }
    HWND button = GetDlgItem(dialog, id);
    if (button != nullptr && !acceptsInput(button)) {
        return;
    }
    sendCommand(dialog, id);
}

LRESULT dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    DialogNative *native = dialogNativeOf(window);
    if (native == nullptr || native->run == nullptr) {
        return DefWindowProcA(window, message, wParam, lParam);
    }
    DialogRun *run = native->run;
    const INT_PTR handled =
        run->proc != nullptr ? run->proc(window, message, wParam, lParam) : FALSE;
    if (message == WM_DESTROY) {
        // The program may destroy its dialog itself; the loop must not
        // wait for an EndDialog that can no longer come.
        run->ended = true;
        if (run->loop != nullptr) {
            run->loop->finish();
        }
        return 0;
    }
    if (message == WM_INITDIALOG || handled != FALSE) {
        return handled;
    }
    QWidget *frame = native->frame;
    switch (message) {
    case WM_CLOSE:
        // The close box cancels; a dialog is only ever ended by EndDialog.
        sendCommand(window, IDCANCEL);
        return 0;
    case WM_SETTEXT:
        if (frame != nullptr) {
            // NOLINTNEXTLINE(performance-no-int-to-ptr): the message's text
            frame->setWindowTitle(QString::fromLocal8Bit(reinterpret_cast<LPCSTR>(lParam)));
        }
        return TRUE;
    case WM_GETTEXT:
        return frame != nullptr ? copyText(frame->windowTitle().toLocal8Bit(), wParam, lParam) : 0;
    case WM_GETTEXTLENGTH:
        return frame != nullptr ? frame->windowTitle().toLocal8Bit().size() : 0;
    default:
        return 0;
    }
}

// Where the template places the dialog: relative to the owner's client
// area, or centred on it (or on the screen) with DS_CENTER.
QPoint placeOf(const DialogResource &resource, HWND owner, const QRect &pixels) {
    NativeWindow *native = nativeOf(owner);
    QWidget *client = native != nullptr ? native->client.data() : nullptr;
    if ((resource.style & DS_CENTER) != 0) {
        QRect area = client != nullptr ? QRect(client->mapToGlobal(QPoint(0, 0)), client->size())
                     : QGuiApplication::primaryScreen() != nullptr
                         ? QGuiApplication::primaryScreen()->availableGeometry()
                         : QRect(0, 0, pixels.width(), pixels.height());
        return area.center() - QPoint(pixels.width() / 2, pixels.height() / 2);
    }
    const QPoint origin = client != nullptr ? client->mapToGlobal(QPoint(0, 0)) : QPoint(0, 0);
    return origin + pixels.topLeft();
}

} // namespace

DialogNative *dialogNativeOf(HWND window) {
    return dynamic_cast<DialogNative *>(nativeOf(window));
}

void registerDialogClasses() {
    static const bool registered = [] {
        registerPlatformClass(DIALOG_CLASS, dialogProc, makeDialog);
        registerControlClasses();
        return true;
    }();
    (void)registered;
}

// QDialog's own handling is passed over on purpose: it would press the
// default button itself and reject on Esc.
void DialogFrame::keyPressEvent(QKeyEvent *event) {
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        QWidget::keyPressEvent(event); // NOLINT(bugprone-parent-virtual-call)
        return;
    }
    switch (event->key()) {
    case Qt::Key_Escape:
        sendCommand(window_, IDCANCEL);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        pressEnter(window_);
        return;
    default:
        QWidget::keyPressEvent(event); // NOLINT(bugprone-parent-virtual-call)
    }
}

void DialogFrame::paintEvent(QPaintEvent *event) {
    QDialog::paintEvent(event);
    if (ownCaptions()) {
        paintOwnEdge(*this);
    }
}

void DialogFrame::changeEvent(QEvent *event) {
    QDialog::changeEvent(event);
    keepFromMinimising(this, event);
}

void DialogFrame::closeEvent(QCloseEvent *event) {
    event->ignore();
    DialogNative *native = dialogNativeOf(window_);
    if (native != nullptr && native->run != nullptr && !native->run->ended &&
        acceptsInput(window_)) {
        SendMessageA(window_, WM_CLOSE, 0, 0);
    }
}

} // namespace zuvi::user

using namespace zuvi::user;

INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc,
                        LPARAM param) {
    const DialogResource *resource = findDialog(instance, templateName);
    if (resource == nullptr || (owner != nullptr && IsWindow(owner) == FALSE)) {
        return -1;
    }
    owner = ownerWindowOf(owner);
    ensureApplication();
    registerDialogClasses();

    DialogRun run;
    run.resource = resource;
    run.owner = owner;
    run.proc = proc;
    run.font = fontOf(*resource);
    const BaseUnits units = baseUnitsOf(run.font);
    QRect pixels = toPixels(units, resource->x, resource->y, resource->cx, resource->cy);
    pixels.moveTopLeft(placeOf(*resource, owner, pixels));

    const DWORD style = resource->style & ~static_cast<DWORD>(WS_VISIBLE | WS_CHILD);
    HWND dialog = CreateWindowExA(0, DIALOG_CLASS, resource->caption, style | WS_POPUP, pixels.x(),
                                  pixels.y(), pixels.width(), pixels.height(), nullptr, nullptr,
                                  instance, &run);
    DialogNative *native = dialogNativeOf(dialog);
    if (native == nullptr) {
        if (dialog != nullptr) {
            DestroyWindow(dialog);
        }
        return -1;
    }
    for (int i = 0; i < resource->controlCount; ++i) {
        const DialogControl &c = resource->controls[i];
        const QRect place = toPixels(units, c.x, c.y, c.cx, c.cy);
        const DWORD controlStyle = c.style | WS_CHILD | WS_VISIBLE;
        HWND control = CreateWindowExA(
            0, c.className, c.text != nullptr ? c.text : "", controlStyle & ~WS_DISABLED, place.x(),
            place.y(), place.width(), place.height(), dialog,
            // NOLINTNEXTLINE(performance-no-int-to-ptr): a child's menu handle is its id
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), instance, nullptr);
        if (control == nullptr) {
            // A template naming a class the platform does not have.
            run.ended = true;
            DestroyWindow(dialog);
            return -1;
        }
        if ((c.style & WS_DISABLED) != 0) {
            EnableWindow(control, FALSE);
        }
        native->controls.push_back(control);
    }

    HWND first = native->controls.empty() ? nullptr : native->controls.front();
    const LRESULT wantsFocus =
        SendMessageA(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
    if (!run.ended && dialogNativeOf(dialog) != nullptr) {
        ModalLoop loop(owner);
        run.loop = &loop;
        QWidget *frame = native->frame;
        OpenConstructEntry entry(dialog, frame, frame->windowTitle());
        frame->show();
        frame->activateWindow();
        if (wantsFocus != FALSE && first != nullptr) {
            if (NativeWindow *focus = nativeOf(first); focus != nullptr && focus->client) {
                focus->client->setFocus(Qt::OtherFocusReason);
            }
        }
        if (loop.run() == ModalLoop::Outcome::Quit && !run.ended) {
            run.result = IDCANCEL;
        }
        run.loop = nullptr;
        run.ended = true;
    }
    if (IsWindow(dialog) != FALSE) {
        if (DialogNative *still = dialogNativeOf(dialog); still != nullptr && still->frame) {
            still->frame->hide();
        }
        DestroyWindow(dialog);
    }
    returnFocusTo(owner);
    return run.result;
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
    DialogNative *native = dialogNativeOf(dialog);
    if (native == nullptr || native->run == nullptr || native->run->ended) {
        return FALSE;
    }
    native->run->result = result;
    native->run->ended = true;
    if (native->frame != nullptr) {
        native->frame->hide();
    }
    if (native->run->loop != nullptr) {
        native->run->loop->finish();
    }
    return TRUE;
}

HWND GetDlgItem(HWND dialog, int id) {
    for (HWND child : WindowTable::instance().children(dialog)) {
        NativeWindow *native = nativeOf(child);
        if (native != nullptr && native->controlId == id) {
            return child;
        }
    }
    return nullptr;
}

int GetDlgCtrlID(HWND control) {
    NativeWindow *native = nativeOf(control);
    return native != nullptr ? native->controlId : 0;
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND control = GetDlgItem(dialog, id);
    return control != nullptr ? SendMessageA(control, message, wParam, lParam) : 0;
}
