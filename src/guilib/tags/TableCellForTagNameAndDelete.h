#pragma once

#include <QtWidgets/QWidget>

class QLabel;
class QToolButton;

namespace VelLox::Gui {

// The Tag cell: the tag's name after a delete button that shows only under the pointer.
class TableCellForTagNameAndDelete : public QWidget
{
    Q_OBJECT

public:
    explicit TableCellForTagNameAndDelete(QWidget* parent = nullptr);

    QToolButton* deleteButton() const { return m_deleteButton; }
    QLabel* textField() const { return m_textField; }
    // Pick-list and date rows centre the name; others keep it level with the first line of the value.
    void setVerticallyCentred(bool centred);

private:
    QToolButton* m_deleteButton;
    QLabel* m_textField;
};

} // namespace VelLox::Gui
