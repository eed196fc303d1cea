#pragma once

#include <QByteArray>
#include <QMargins>
#include <QObject>
#include <QRect>

class QWidget;

namespace VelLox::Gui {

// Where windows and popups open: inside the available area of the screen they open on (panels left out),
// and next to what opened them. Once installed, every top-level window or popup shown is fitted as it is
// shown: a window larger than the area (a remembered frame, a default size at a large scale factor) is made
// to fit, one reaching past an edge is moved in, and a window without a place of its own opens over the
// window it was opened from. Menus and tool tips are left to Qt. Main thread.
class WindowPlacement : public QObject
{
public:
    // Installs the placement on the application, once; later calls do nothing.
    static void install();
    static bool isInstalled();

    // The area a window opened from `opener` may take: the available geometry of the opener's screen, else
    // of the screen under the pointer.
    static QRect availableArea(const QWidget* opener);
    // What the window system adds around a decorated window: known once one is on screen, else an estimate.
    static QMargins decorationMargins(const QWidget* window);
    // Sizes `window` down to the area (its decoration included) and moves it inside; a minimum size larger
    // than the area is lowered to the area. `window` is a top-level widget.
    static void fitInto(QWidget* window, const QRect& area);
    // Restores the frame `saved` (from saveGeometry) into `window`, then fits it into the area of `opener`
    // (else of the window's own screen): a frame saved on a larger screen, or on a screen no longer there,
    // opens whole on this one. False when `saved` is not a frame.
    static bool restoreFrame(QWidget* window, const QByteArray& saved, const QWidget* opener = nullptr);
    // Shows `popup` right under `anchor` (above it when there is no room below), inside the anchor's screen;
    // when the anchor's window is not on screen yet, as soon as it is.
    static void showBelow(QWidget* popup, QWidget* anchor);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WindowPlacement() = default;
    void place(QWidget* window);
};

} // namespace VelLox::Gui
