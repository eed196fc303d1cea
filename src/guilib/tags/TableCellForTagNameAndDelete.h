#pragma once

#include <QtWidgets/QWidget>

class QToolButton;

namespace VelLox::Gui {

class TailElidedLabel;

// The Tag cell: the tag's name after a delete button that shows only under the pointer.
class TableCellForTagNameAndDelete : public QWidget
{
    Q_OBJECT

public:
    explicit TableCellForTagNameAndDelete(QWidget* parent = nullptr);

    QToolButton* deleteButton() const { return m_deleteButton; }
    // The name, ending in "..." when the column is narrower; its tooltip is the owner's.
    TailElidedLabel* textField() const { return m_textField; }
    // Pick-list and date rows centre the name; others keep it level with the first line of the value.
    void setVerticallyCentred(bool centred);

private:
    QToolButton* m_deleteButton;
    TailElidedLabel* m_textField;
};

} // namespace VelLox::Gui
