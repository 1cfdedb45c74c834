// Inside the window layer only: title bars for the fixed-size dialogs and
// the boxes. On Wayland the window draws its own title bar, and Qt's draws
// minimise and maximise buttons whatever the window allows: a dialog that
// cannot be resized or minimised without leaving its owner blocked gets a
// bar of the program's own there, with its caption and a close button.
// Everywhere a frame is made wide enough to show its whole caption.
// User-interface thread only.
#pragma once

#include <QWidget>

class QToolButton;

namespace zuvi::user {

// True where windows draw their own title bars (Wayland): dialogs and
// boxes are then frameless and carry a CaptionBar.
bool ownCaptions();

class CaptionBar final : public QWidget {
    Q_OBJECT

  public:
    // A bar for the top of window that shows window's title; with closable a
    // close button, which asks the window to close as the window system's
    // close button would.
    CaptionBar(QWidget *window, bool closable);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    // The room kept free on each side of the centred title.
    int sideRoom() const;
    QFont titleFont() const;
    QWidget *window_;
    QToolButton *close_ = nullptr;
};

// A frameless window with our title bar draws its own edge, this wide, in
// paintEvent, inside its contents margins.
constexpr int ownEdge = 1;
void paintOwnEdge(QWidget &window);

// The width a frame needs so that the window system's title bar shows the
// whole caption: room beside the centred title for an icon or a menu on one
// side and buttons on the other. (A CaptionBar's own minimum says it
// exactly.)
int captionWidth(const QString &caption);

// For a modal construct's changeEvent: a dialog, box or file dialog is never
// left minimised, which would leave its owner blocked with nothing on the
// screen to answer; it comes back as it was.
void keepFromMinimising(QWidget *window, const QEvent *event);

} // namespace zuvi::user
