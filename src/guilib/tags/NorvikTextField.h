#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QPlainTextEdit>

class QMenu;

namespace VelLox::Gui {

// A text view whose context menu is the one last given to it.
class NorvikTextField : public QPlainTextEdit
{
    Q_OBJECT

public:
    using QPlainTextEdit::QPlainTextEdit;

    void setMenu(QMenu* menu);
    QMenu* menu() const;
    // Null: the standard menu.
    QMenu* menuForEvent(QContextMenuEvent* event);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QPointer<QMenu> m_myMenu;
};

} // namespace VelLox::Gui
