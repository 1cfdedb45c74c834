// Title bars of the program's own, and the width a caption needs.
#include "platform/user/caption_bar.h"

#include <algorithm>

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

namespace zuvi::user {
namespace {

// Space between the bar's edge, its button and the title, in units of the
// title font's height.
constexpr int marginDivisor = 3;

QFont boldApplicationFont() {
    QFont font = QApplication::font();
    font.setBold(true);
    return font;
}

// Buttons beside a title bar drawn by the window system: an icon or menu
// on one side, a close button (and maybe more) on the other.
constexpr int systemButtonsEachSide = 2;

} // namespace

bool ownCaptions() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

CaptionBar::CaptionBar(QWidget *window, bool closable) : QWidget(window), window_(window) {
    setFont(titleFont());
    if (closable) {
        close_ = new QToolButton(this);
        close_->setAutoRaise(true);
        close_->setFocusPolicy(Qt::NoFocus);
        close_->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton, nullptr, this));
        close_->setAccessibleName(QStringLiteral("Close"));
        connect(close_, &QToolButton::clicked, window_, &QWidget::close);
    }
    window_->installEventFilter(this);
}

QFont CaptionBar::titleFont() const {
    return boldApplicationFont();
}

int CaptionBar::sideRoom() const {
    const int height = fontMetrics().height();
    const int margin = height / marginDivisor;
    return margin + (close_ != nullptr ? close_->sizeHint().width() : 0) + margin;
}

QSize CaptionBar::sizeHint() const {
    const int height = fontMetrics().height();
    const int button = close_ != nullptr ? close_->sizeHint().height() : 0;
    return QSize(fontMetrics().horizontalAdvance(window_->windowTitle()) + 2 * sideRoom(),
                 std::max(height, button) + 2 * (height / marginDivisor));
}

QSize CaptionBar::minimumSizeHint() const {
    return sizeHint();
}

void CaptionBar::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window).darker(108));
    painter.setPen(palette().color(
        window_->isActiveWindow() ? QPalette::Active : QPalette::Inactive, QPalette::WindowText));
    const QRect title = rect().adjusted(sideRoom(), 0, -sideRoom(), 0);
    // Centred over the whole bar, as title bars are; the frame is made wide
    // enough that it is never cut.
    painter.setClipRect(title);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, window_->windowTitle());
}

void CaptionBar::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && window_->windowHandle() != nullptr) {
        window_->windowHandle()->startSystemMove();
    }
}

void CaptionBar::resizeEvent(QResizeEvent *) {
    if (close_ != nullptr) {
        const QSize button = close_->sizeHint();
        const int margin = fontMetrics().height() / marginDivisor;
        close_->setGeometry(width() - margin - button.width(), (height() - button.height()) / 2,
                            button.width(), button.height());
    }
}

bool CaptionBar::eventFilter(QObject *watched, QEvent *event) {
    if (watched == window_ &&
        (event->type() == QEvent::WindowTitleChange || event->type() == QEvent::ActivationChange)) {
        updateGeometry();
        update();
    }
    return false;
}

void paintOwnEdge(QWidget &window) {
    QPainter painter(&window);
    painter.setPen(window.palette().color(QPalette::Dark));
    painter.drawRect(window.rect().adjusted(0, 0, -ownEdge, -ownEdge));
}

int captionWidth(const QString &caption) {
    const QFontMetrics metrics(boldApplicationFont());
    const int margin = metrics.height() / marginDivisor;
    const int button = metrics.height() + 2 * margin;
    return metrics.horizontalAdvance(caption) + 2 * (margin + systemButtonsEachSide * button);
}

void keepFromMinimising(QWidget *window, const QEvent *event) {
    if (event->type() != QEvent::WindowStateChange || !window->isMinimized()) {
        return;
    }
    // Not from inside the state change itself.
    QTimer::singleShot(0, window, [window] {
        if (!window->isVisible() && !window->isMinimized()) {
            return;
        }
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        if (ownCaptions()) {
            // A Wayland window the compositor minimised can only come back
            // mapped afresh.
            window->hide();
            window->show();
        } else {
            window->showNormal();
        }
        window->raise();
        window->activateWindow();
    });
}

} // namespace zuvi::user
