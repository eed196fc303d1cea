#pragma once

#include <QMenu>

namespace VelLox::Gui {

// The "Move/Copy" choice shown at a drop point. A plain menu opened with popup(): the caller acts on the
// triggered item, so no nested loop runs while the user chooses.
class CopyPopupMenu : public QMenu
{
    Q_OBJECT

public:
    explicit CopyPopupMenu(QWidget* parent = nullptr);
    // Opens the menu at `point` of `view` (its top-left corner), or at the cursor without a view.
    void popupAt(QWidget* view, const QPoint& point);
};

} // namespace VelLox::Gui
