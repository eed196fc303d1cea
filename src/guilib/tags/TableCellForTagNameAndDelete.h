#pragma once

#include <QtWidgets/QWidget>

class QToolButton;

namespace VelLox::Gui {

class ElidingLabel;

// The Tag cell: the tag's name after a delete button that shows only under the pointer.
class TableCellForTagNameAndDelete : public QWidget
{
    Q_OBJECT

public:
    explicit TableCellForTagNameAndDelete(QWidget* parent = nullptr);

    QToolButton* deleteButton() const { return m_deleteButton; }
    // The name, cut at the tail to the cell's width; its tooltip is the owner's.
    ElidingLabel* textField() const { return m_textField; }
    // Pick-list and date rows centre the name; others keep it level with the first line of the value.
    void setVerticallyCentred(bool centred);

private:
    QToolButton* m_deleteButton;
    ElidingLabel* m_textField;
};

} // namespace VelLox::Gui
