#pragma once

#include <QTableView>

#include <functional>

namespace VelLox::Gui {

// A table whose space bar shows the selection in Quick Look; Ctrl+A selects every row and Ctrl+Shift+A
// none, even where the window holds those keys as shortcuts. Main thread.
class ContentTableView : public QTableView
{
    Q_OBJECT

public:
    using QTableView::QTableView;
    // Without a target the space bar does nothing.
    void setQuickLookTarget(std::function<void()> onQuicklook) { m_onQuicklook = std::move(onQuicklook); }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<void()> m_onQuicklook;
};

} // namespace VelLox::Gui
