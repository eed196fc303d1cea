#pragma once

#include <QtWidgets/QWidget>

class QComboBox;

namespace VelLox::Gui {

// The Value cell of a pick-list row: a pop-up of the row's value and the tag's choices.
class TableCellViewWithChoice : public QWidget
{
    Q_OBJECT

public:
    explicit TableCellViewWithChoice(QWidget* parent = nullptr);

    QComboBox* popup() const { return m_popup; }
    // The height a pop-up row needs.
    static int fittingHeight();

private:
    QComboBox* m_popup;
};

} // namespace VelLox::Gui
