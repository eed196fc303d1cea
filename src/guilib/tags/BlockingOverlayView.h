#pragma once

#include <QtWidgets/QWidget>

#include <functional>

namespace VelLox::Gui {

// Dims the window it covers and swallows its clicks while a child dialog runs over it: left, right and
// middle presses do nothing, any other button beeps. Scrolling, movement and keys pass to the window. It
// follows the size of the widget it was made on.
class BlockingOverlayView : public QWidget
{
    Q_OBJECT

public:
    explicit BlockingOverlayView(QWidget* covered);

    // The sound of a refused click; QApplication::beep unless a test records it.
    void setBeep(std::function<void()> beep) { m_beep = std::move(beep); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    std::function<void()> m_beep;
};

} // namespace VelLox::Gui
