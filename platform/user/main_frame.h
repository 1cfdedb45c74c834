// Inside the window layer only: the frame of a top-level window of the
// program's own classes, with its menu bar and the client area that shows
// the window's surface.
#pragma once

#include <QMenuBar>
#include <QWidget>

#include "resources.h"
#include "platform/user/native.h"

namespace zuvi::user {

// Shows the surface and turns keys into messages.
class ClientArea : public QWidget {
  public:
    ClientArea(HWND window, QWidget *parent);

  protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

  private:
    // Posts a mouse message at the event's place in device pixels.
    void postMouse(UINT message, const QMouseEvent &event);
    HWND window_;
};

class MainFrame : public QWidget {
  public:
    MainFrame(HWND window, const MenuResource *menu);
    ClientArea *client() const { return client_; }
    // Null when the window has no menu.
    QMenuBar *menuBar() const { return menuBar_; }
    // The action a menu item's id names, or null.
    QAction *actionOf(UINT id) const;

  protected:
    // The program decides: the close box only asks.
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

  private:
    HWND window_;
    QMenuBar *menuBar_ = nullptr;
    ClientArea *client_ = nullptr;
};

// The factory of the program's classes: a frame for a top-level window with a
// caption or the popup style; null for children, message-only windows and
// windows of neither style.
std::unique_ptr<NativeWindow> makeTopLevelWindow(HWND window, const CREATESTRUCTA &create);

} // namespace zuvi::user
