// Message boxes, on Qt's box shown without a modal loop of Qt's own.
#include <QAbstractButton>
#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QWindow>

#include "platform/user/caption_bar.h"
#include "platform/user/message_box.h"
#include "platform/user/modal.h"
#include "platform/user/testing_dialogs.h"

namespace zuvi::user {
namespace {

testing::MessageBoxHook &boxHook() {
    static testing::MessageBoxHook hook;
    return hook;
}

std::vector<testing::MessageBoxRecord> &boxRecords() {
    static std::vector<testing::MessageBoxRecord> records;
    return records;
}

struct BoxButton {
    const char *text; // the platform's texts and mnemonics
    int answer;
    QMessageBox::ButtonRole role;
};

std::vector<BoxButton> buttonsOf(UINT type) {
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {{"OK", IDOK, QMessageBox::AcceptRole},
                {"Cancel", IDCANCEL, QMessageBox::RejectRole}};
    case MB_YESNOCANCEL:
        return {{"&Yes", IDYES, QMessageBox::YesRole},
                {"&No", IDNO, QMessageBox::NoRole},
                {"Cancel", IDCANCEL, QMessageBox::RejectRole}};
    case MB_YESNO:
        return {{"&Yes", IDYES, QMessageBox::YesRole}, {"&No", IDNO, QMessageBox::NoRole}};
    default:
        return {{"OK", IDOK, QMessageBox::AcceptRole}};
    }
}

QMessageBox::Icon iconOf(UINT type) {
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

// The answer of a box that went away unanswered (a quit, a close): what
// Esc would have given.
int escapeAnswer(UINT type) {
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
        return IDCANCEL;
    case MB_YESNO:
        return IDNO;
    default:
        return IDOK;
    }
}

// Qt would let Esc and the close box answer No in a box without Cancel;
// such a box must be answered with one of its buttons.
// Its frame is wide enough for its caption, which on Wayland a title bar of
// our own shows (see caption_bar.h).
class PlatformBox final : public QMessageBox {
  public:
    PlatformBox(Icon icon, const QString &caption, const QString &text, bool escapable)
        : QMessageBox(icon, caption, text, QMessageBox::NoButton), escapable_(escapable) {
        // Not modal for Qt: our loop decides what the box blocks. Qt's
        // modality setter sets the window flags afresh, so it comes first.
        setWindowModality(Qt::NonModal);
        int width = captionWidth(caption);
        if (ownCaptions()) {
            setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
            bar_ = new CaptionBar(this, escapable);
            setContentsMargins(ownEdge, ownEdge + bar_->sizeHint().height(), ownEdge, ownEdge);
            width = bar_->minimumSizeHint().width();
        }
        // The box sizes itself to its layout: a row as wide as the caption
        // needs keeps it from being narrower.
        if (auto *grid = qobject_cast<QGridLayout *>(layout())) {
            grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                          grid->rowCount(), 0, 1, grid->columnCount());
        }
    }

  protected:
    void resizeEvent(QResizeEvent *event) override {
        QMessageBox::resizeEvent(event);
        if (bar_ != nullptr) {
            bar_->setGeometry(ownEdge, ownEdge, width() - 2 * ownEdge, bar_->sizeHint().height());
        }
    }
    void paintEvent(QPaintEvent *event) override {
        QMessageBox::paintEvent(event);
        if (bar_ != nullptr) {
            paintOwnEdge(*this);
        }
    }
    void changeEvent(QEvent *event) override {
        QMessageBox::changeEvent(event);
        keepFromMinimising(this, event);
    }
    void keyPressEvent(QKeyEvent *event) override {
        if (!escapable_ && event->matches(QKeySequence::Cancel)) {
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent *event) override {
        if (!escapable_) {
            event->ignore();
            return;
        }
        QMessageBox::closeEvent(event);
    }

  private:
    bool escapable_;
    CaptionBar *bar_ = nullptr;
};

int showRealBox(QWidget *ownerFrame, HWND owner, const QString &text, const QString &caption,
                UINT type) {
    ensureApplication();
    const std::vector<BoxButton> buttons = buttonsOf(type);
    const bool escapable = buttons.size() == 1 || buttons.back().answer == IDCANCEL;
    PlatformBox box(iconOf(type), caption, text, escapable);
    std::vector<std::pair<QAbstractButton *, int>> answers;
    QAbstractButton *escape = nullptr;
    for (const BoxButton &shown : buttons) {
        QAbstractButton *button = box.addButton(QString::fromLatin1(shown.text), shown.role);
        answers.emplace_back(button, shown.answer);
        if (shown.answer == IDCANCEL || buttons.size() == 1) {
            escape = button;
        }
    }
    box.setDefaultButton(qobject_cast<QPushButton *>(answers.front().first));
    // Esc answers Cancel, or OK when that is the only button.
    if (escape != nullptr) {
        box.setEscapeButton(escape);
    }
    // A box with no owner still opens over the program's window, not in
    // the middle of the screen: it stands over it without disabling it.
    QWidget *over = ownerFrame != nullptr ? ownerFrame->window() : frameForOwnerless();
    standOverFrame(&box, over);

    ModalLoop loop(owner);
    int answer = escapeAnswer(type);
    QObject::connect(&box, &QMessageBox::buttonClicked, [&](QAbstractButton *clicked) {
        for (const auto &[button, id] : answers) {
            if (button == clicked) {
                answer = id;
            }
        }
        loop.finish();
    });
    QObject::connect(&box, &QDialog::finished, [&loop] { loop.finish(); });
    OpenConstructEntry entry(nullptr, &box, caption);
    box.show();
    box.activateWindow();
    if (loop.run() == ModalLoop::Outcome::Quit) {
        answer = escapeAnswer(type);
    }
    box.hide();
    if (owner != nullptr) {
        returnFocusTo(owner);
    } else {
        returnFocusToFrame(over, &box);
    }
    return answer;
}

} // namespace

int showBox(QWidget *ownerFrame, HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    testing::MessageBoxRecord record;
    record.text = text != nullptr ? text : "";
    // The platform's caption for a box given none.
    record.caption = caption != nullptr ? caption : "Error";
    record.icon = type & MB_ICONMASK;
    record.buttons = type & MB_TYPEMASK;
    record.owner = owner;
    // Recorded before it is answered, so that boxes come in the order shown
    // also when one is asked while another is up.
    boxRecords().push_back(record);
    const size_t index = boxRecords().size() - 1;
    int answer = 0;
    if (boxHook()) {
        // A copy: the hook may replace itself while it answers.
        testing::MessageBoxHook hook = boxHook();
        answer = hook(record);
    } else {
        answer = showRealBox(ownerFrame, owner, QString::fromLocal8Bit(record.text.c_str()),
                             QString::fromLocal8Bit(record.caption.c_str()), type);
    }
    if (index < boxRecords().size()) {
        boxRecords()[index].answer = answer;
    }
    return answer;
}

namespace testing {

void setMessageBoxHook(MessageBoxHook hook) {
    boxHook() = std::move(hook);
}

void answerMessageBoxes(std::deque<int> answers) {
    auto queue = std::make_shared<std::deque<int>>(std::move(answers));
    if (queue->empty()) {
        boxHook() = nullptr;
        return;
    }
    boxHook() = [queue](const MessageBoxRecord &) {
        const int answer = queue->front();
        queue->pop_front();
        if (queue->empty()) {
            boxHook() = nullptr;
        }
        return answer;
    };
}

const std::vector<MessageBoxRecord> &messageBoxes() {
    return boxRecords();
}

void clearMessageBoxes() {
    boxRecords().clear();
}

} // namespace testing
} // namespace zuvi::user

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    using namespace zuvi::user;
    owner = ownerWindowOf(owner);
    return showBox(ownerFrameOf(owner), owner, text, caption, type);
}
