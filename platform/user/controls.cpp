// The controls of dialogs: push buttons, owner-drawn buttons, static texts
// and combo boxes, each a window of a platform class over a Qt widget.
#include <algorithm>
#include <cstring>

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QValidator>

#include "platform/user/dialog_frame.h"
#include "platform/user/window_table.h"

namespace zuvi::user {
namespace {

QString fromProgram(LPCSTR text) {
    return text == nullptr ? QString() : QString::fromLocal8Bit(text);
}

// The text or buffer a message carries in lParam.
LPCSTR textParam(LPARAM lParam) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the message's pointer, as the caller passed it
    return reinterpret_cast<LPCSTR>(lParam);
}
char *bufferParam(LPARAM lParam) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the message's pointer, as the caller passed it
    return reinterpret_cast<char *>(lParam);
}

HWND parentOf(HWND window) {
    std::optional<WindowEntry> entry = WindowTable::instance().find(window);
    return entry ? entry->parent : nullptr;
}

QWidget *parentWidgetOf(const CREATESTRUCTA &create) {
    NativeWindow *parent = nativeOf(create.hwndParent);
    return parent != nullptr ? parent->client.data() : nullptr;
}

int idOf(const CREATESTRUCTA &create) {
    return static_cast<int>(reinterpret_cast<INT_PTR>(create.hMenu));
}

struct ControlNative : NativeWindow {
    ControlKind kind = ControlKind::Other;
    DWORD style = 0;
};

ControlNative *controlNativeOf(HWND window) {
    return dynamic_cast<ControlNative *>(nativeOf(window));
}

// Wraps a new control widget into its native record.
std::unique_ptr<NativeWindow> makeNative(QWidget *widget, const CREATESTRUCTA &create,
                                         ControlKind kind) {
    auto native = std::make_unique<ControlNative>();
    native->client = widget;
    native->frame = widget;
    native->controlId = idOf(create);
    native->kind = kind;
    native->style = static_cast<DWORD>(create.style);
    widget->setGeometry(create.x, create.y, create.cx, create.cy);
    // Only tab stops take focus from the keyboard; the others still take it
    // from a click, as the platform's buttons do.
    widget->setFocusPolicy((create.style & WS_TABSTOP) != 0 ? Qt::StrongFocus : Qt::ClickFocus);
    return native;
}

// Texts every control kind answers the same way.
LRESULT textMessage(QWidget *widget, UINT message, WPARAM wParam, LPARAM lParam,
                    const QString &current, void (*set)(QWidget *, const QString &)) {
    switch (message) {
    case WM_SETTEXT:
        set(widget, fromProgram(textParam(lParam)));
        return TRUE;
    case WM_GETTEXT:
        return copyText(current.toLocal8Bit(), wParam, lParam);
    case WM_GETTEXTLENGTH:
        return current.toLocal8Bit().size();
    default:
        return 0;
    }
}

bool isTextMessage(UINT message) {
    return message == WM_SETTEXT || message == WM_GETTEXT || message == WM_GETTEXTLENGTH;
}

// --- buttons ---

// Shows its surface 1:1; the dialog procedure draws it through WM_DRAWITEM.
class OwnerDrawButton final : public QAbstractButton {
  public:
    OwnerDrawButton(HWND window, QWidget *parent) : QAbstractButton(parent), window_(window) {}

  protected:
    void paintEvent(QPaintEvent *) override { paintSurface(window_, *this); }
    void resizeEvent(QResizeEvent *event) override {
        QAbstractButton::resizeEvent(event);
        syncClientSize(window_);
    }

  private:
    HWND window_;
};

std::unique_ptr<NativeWindow> makeButton(HWND window, const CREATESTRUCTA &create) {
    const DWORD type = static_cast<DWORD>(create.style) & BS_TYPEMASK;
    if (type == BS_OWNERDRAW) {
        auto *button = new OwnerDrawButton(window, parentWidgetOf(create));
        QObject::connect(button, &QAbstractButton::clicked,
                         [window] { notifyParent(window, BN_CLICKED); });
        auto native = makeNative(button, create, ControlKind::OwnerDrawButton);
        native->drawsSurface = true;
        // A button is drawn whole at any new size, as the platform's button
        // class asks.
        native->classStyle = CS_HREDRAW | CS_VREDRAW;
        return native;
    }
    auto *button = new QPushButton(fromProgram(create.lpszName), parentWidgetOf(create));
    // Enter belongs to the dialog, which knows the default button.
    button->setAutoDefault(false);
    button->setDefault(type == BS_DEFPUSHBUTTON);
    QObject::connect(button, &QAbstractButton::clicked,
                     [window] { notifyParent(window, BN_CLICKED); });
    return makeNative(button, create,
                      type == BS_DEFPUSHBUTTON ? ControlKind::DefaultPushButton
                                               : ControlKind::PushButton);
}

void setButtonText(QWidget *widget, const QString &text) {
    static_cast<QAbstractButton *>(widget)->setText(text);
}

LRESULT buttonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    ControlNative *native = controlNativeOf(window);
    if (native == nullptr || native->client == nullptr) {
        return DefWindowProcA(window, message, wParam, lParam);
    }
    auto *button = static_cast<QAbstractButton *>(native->client.data());
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint{};
        HDC dc = BeginPaint(window, &paint);
        if (native->kind == ControlKind::OwnerDrawButton && dc != nullptr) {
            DRAWITEMSTRUCT item{};
            item.CtlType = ODT_BUTTON;
            item.CtlID = static_cast<UINT>(native->controlId);
            item.itemAction = ODA_DRAWENTIRE;
            item.itemState = acceptsInput(window) ? 0 : ODS_DISABLED;
            item.hwndItem = window;
            item.hDC = dc;
            GetClientRect(window, &item.rcItem);
            SendMessageA(parentOf(window), WM_DRAWITEM, static_cast<WPARAM>(native->controlId),
                         reinterpret_cast<LPARAM>(&item));
        }
        EndPaint(window, &paint);
        return 0;
    }
    case WM_ENABLE:
        button->setEnabled(wParam != 0);
        return 0;
    default:
        if (isTextMessage(message)) {
            return textMessage(button, message, wParam, lParam, button->text(), setButtonText);
        }
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

// --- static texts ---

std::unique_ptr<NativeWindow> makeStatic(HWND, const CREATESTRUCTA &create) {
    auto *label = new QLabel(fromProgram(create.lpszName), parentWidgetOf(create));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    auto native = makeNative(label, create, ControlKind::Static);
    label->setFocusPolicy(Qt::NoFocus);
    return native;
}

void setLabelText(QWidget *widget, const QString &text) {
    static_cast<QLabel *>(widget)->setText(text);
}

LRESULT staticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    ControlNative *native = controlNativeOf(window);
    if (native == nullptr || native->client == nullptr) {
        return DefWindowProcA(window, message, wParam, lParam);
    }
    auto *label = static_cast<QLabel *>(native->client.data());
    if (message == WM_ENABLE) {
        label->setEnabled(wParam != 0);
        return 0;
    }
    if (isTextMessage(message)) {
        return textMessage(label, message, wParam, lParam, label->text(), setLabelText);
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// --- combo boxes ---

// The limit that CB_LIMITTEXT sets binds the user's typing only: a text the
// program set may be longer, and the user may still shorten it.
class TypingLimit final : public QValidator {
  public:
    explicit TypingLimit(QObject *parent) : QValidator(parent) {}
    int limit = 0;   // characters; 0 = none
    int allowed = 0; // the length of the text as it stands
    State validate(QString &input, int &) const override {
        if (limit > 0 && input.size() > limit && input.size() > allowed) {
            return Invalid;
        }
        return Acceptable;
    }
};

struct ComboNative final : ControlNative {
    TypingLimit *limit = nullptr; // owned by the line edit; editable fields only
};

QString comboText(QComboBox *combo) {
    return combo->isEditable() ? combo->lineEdit()->text() : combo->currentText();
}

void setFieldText(ComboNative &native, QComboBox *combo, const QString &text) {
    native.limit->allowed = std::max<int>(native.limit->allowed, text.size());
    combo->lineEdit()->setText(text);
    native.limit->allowed = static_cast<int>(text.size());
}

std::unique_ptr<NativeWindow> makeCombo(HWND window, const CREATESTRUCTA &create) {
    auto *combo = new QComboBox(parentWidgetOf(create));
    const DWORD type = static_cast<DWORD>(create.style) & 0x3;
    auto native = std::make_unique<ComboNative>();
    if (type == CBS_DROPDOWN || type == CBS_SIMPLE) {
        combo->setEditable(true);
        // The field holds what the user typed, never a completion or a new
        // list item made from it.
        combo->setCompleter(nullptr);
        combo->setInsertPolicy(QComboBox::NoInsert);
        // Nor does Enter in the field, or leaving it, pick the item it
        // names: that would be a selection the user never made.
        QObject::disconnect(combo->lineEdit(), &QLineEdit::editingFinished, nullptr, nullptr);
        native->limit = new TypingLimit(combo->lineEdit());
        combo->lineEdit()->setValidator(native->limit);
        QLineEdit *field = combo->lineEdit();
        TypingLimit *limit = native->limit;
        QObject::connect(field, &QLineEdit::textChanged,
                         [limit](const QString &text) { limit->allowed = text.size(); });
        QObject::connect(field, &QLineEdit::textEdited,
                         [window] { notifyParent(window, CBN_EDITCHANGE); });
    }
    QObject::connect(combo, &QComboBox::activated,
                     [window] { notifyParent(window, CBN_SELCHANGE); });
    combo->setCurrentIndex(-1);

    native->client = combo;
    native->frame = combo;
    native->controlId = idOf(create);
    native->kind = ControlKind::ComboBox;
    native->style = static_cast<DWORD>(create.style);
    // The template's height includes the dropped list; the field keeps the
    // height of its font.
    combo->setGeometry(create.x, create.y, create.cx, combo->sizeHint().height());
    combo->setFocusPolicy((create.style & WS_TABSTOP) != 0 ? Qt::StrongFocus : Qt::ClickFocus);
    return native;
}

int addString(ComboNative &native, QComboBox *combo, const QString &text) {
    int at = combo->count();
    if ((native.style & CBS_SORT) != 0) {
        at = 0;
        while (at < combo->count() &&
               QString::compare(combo->itemText(at), text, Qt::CaseInsensitive) <= 0) {
            ++at;
        }
    }
    // Adding to an empty list makes Qt select the item and show it in the
    // field; the platform's list adds without selecting.
    const int selected = combo->currentIndex();
    const QString field = comboText(combo);
    combo->insertItem(at, text);
    if (selected < 0) {
        combo->setCurrentIndex(-1);
        if (combo->isEditable()) {
            setFieldText(native, combo, field);
        }
    }
    return at;
}

LRESULT setCurrentSelection(ComboNative &native, QComboBox *combo, WPARAM wParam) {
    const auto index = static_cast<INT_PTR>(wParam);
    if (index < 0 || index >= combo->count()) {
        combo->setCurrentIndex(-1);
        if (combo->isEditable()) {
            setFieldText(native, combo, QString());
        }
        return CB_ERR;
    }
    combo->setCurrentIndex(static_cast<int>(index));
    // Selecting the item that is already selected must still put its text
    // back into a field the user has typed over.
    if (combo->isEditable()) {
        setFieldText(native, combo, combo->itemText(static_cast<int>(index)));
    }
    return index;
}

LRESULT comboProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto *native = dynamic_cast<ComboNative *>(nativeOf(window));
    if (native == nullptr || native->client == nullptr) {
        return DefWindowProcA(window, message, wParam, lParam);
    }
    auto *combo = static_cast<QComboBox *>(native->client.data());
    switch (message) {
    case CB_ADDSTRING:
        return addString(*native, combo, fromProgram(textParam(lParam)));
    case CB_SETCURSEL:
        return setCurrentSelection(*native, combo, wParam);
    case CB_GETCURSEL:
        return combo->currentIndex() < 0 ? CB_ERR : combo->currentIndex();
    case CB_GETCOUNT:
        return combo->count();
    case CB_RESETCONTENT:
        combo->clear();
        combo->setCurrentIndex(-1);
        if (combo->isEditable()) {
            setFieldText(*native, combo, QString());
        }
        return TRUE;
    case CB_GETLBTEXTLEN:
    case CB_GETLBTEXT: {
        const auto index = static_cast<INT_PTR>(wParam);
        if (index < 0 || index >= combo->count()) {
            return CB_ERR;
        }
        const QByteArray text = combo->itemText(static_cast<int>(index)).toLocal8Bit();
        if (message == CB_GETLBTEXT && lParam != 0) {
            std::memcpy(bufferParam(lParam), text.constData(),
                        static_cast<size_t>(text.size()) + 1);
        }
        return text.size();
    }
    case CB_LIMITTEXT:
        if (native->limit != nullptr) {
            native->limit->limit = static_cast<int>(std::min<WPARAM>(wParam, 0x7ffffffe));
        }
        return TRUE;
    case WM_SETTEXT: {
        const QString text = fromProgram(textParam(lParam));
        if (combo->isEditable()) {
            setFieldText(*native, combo, text);
            return TRUE;
        }
        // A list without a field shows only its items: the text picks one.
        const int found = combo->findText(text, Qt::MatchFixedString);
        if (found < 0) {
            return CB_ERR;
        }
        combo->setCurrentIndex(found);
        return TRUE;
    }
    case WM_GETTEXT:
        return copyText(comboText(combo).toLocal8Bit(), wParam, lParam);
    case WM_GETTEXTLENGTH:
        return comboText(combo).toLocal8Bit().size();
    case WM_ENABLE:
        combo->setEnabled(wParam != 0);
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

} // namespace

ControlKind controlKindOf(HWND control) {
    ControlNative *native = controlNativeOf(control);
    return native != nullptr ? native->kind : ControlKind::Other;
}

LRESULT copyText(const QByteArray &text, WPARAM size, LPARAM buffer) {
    if (buffer == 0 || size == 0) {
        return 0;
    }
    const size_t count = std::min<size_t>(static_cast<size_t>(text.size()), size - 1);
    char *out = bufferParam(buffer);
    std::memcpy(out, text.constData(), count);
    out[count] = '\0';
    return static_cast<LRESULT>(count);
}

void notifyParent(HWND control, WORD notice) {
    HWND dialog = parentOf(control);
    if (dialog == nullptr || !acceptsInput(control)) {
        return;
    }
    if (DialogNative *native = dialogNativeOf(dialog);
        native != nullptr && native->run != nullptr && native->run->ended) {
        return;
    }
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(control)), notice),
                 reinterpret_cast<LPARAM>(control));
}

void registerControlClasses() {
    registerPlatformClass(BUTTON_CLASS, buttonProc, makeButton);
    registerPlatformClass(STATIC_CLASS, staticProc, makeStatic);
    registerPlatformClass(COMBOBOX_CLASS, comboProc, makeCombo);
}

} // namespace zuvi::user
