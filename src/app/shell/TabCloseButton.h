#pragma once

#include <QAbstractButton>

namespace VelLox::App {

// A tab's close button that keeps its place in the tab while it is not shown: the tab is laid out with
// room for it, so the button, when the pointer brings it up, never covers the tab's name, and a click on a
// short name selects the tab instead of closing it. Not shown, it paints nothing and lets clicks through to
// the tab. Main thread.
class TabCloseButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit TabCloseButton(QWidget* parent = nullptr);

    void setShown(bool shown);
    bool isShown() const { return m_shown; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool m_shown = false;
};

} // namespace VelLox::App
