#pragma once

#include "guilib/widgets/NSTableViewExData.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

#include <memory>

namespace VelLox::Gui {

// The cell of a list of headings with sub-headings: heading, detail line, icon or disclosure button, and
// add / remove buttons shown while the pointer is over the cell. A header row (no sub-heading) draws a
// gradient unless selected. The owner reads the row back from a clicked button's "identifier" property.
// Main thread.
class NSTableCellViewEx : public QWidget
{
    Q_OBJECT

public:
    explicit NSTableCellViewEx(QWidget* parent = nullptr);

    const std::shared_ptr<NSTableViewExData>& tved() const { return m_tved; }
    void setTved(std::shared_ptr<NSTableViewExData> data);

    QLabel* textField() const { return m_textField; }
    QLabel* detailTextField() const { return m_detailTextField; }
    QLabel* imageView() const { return m_imageView; }
    QPushButton* addButton() const { return m_addButton; }
    QPushButton* addTextButton() const { return m_addTextButton; }
    QPushButton* removeTextButton() const { return m_removeTextButton; }
    QToolButton* imageButton() const { return m_imageButton; }
    QFrame* middleLine() const { return m_middleLine; }

    void mouseEntered();
    void mouseExited();
    // The width that shows the heading and the detail line whole beside the disclosure button or icon and
    // every button the pointer may bring up.
    int widthForWholeTexts() const;
    // Header rows without a selection get the gradient.
    bool drawsHeaderBackground() const;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<NSTableViewExData> m_tved;
    QPointer<QLabel> m_textField;
    QPointer<QLabel> m_detailTextField;
    QPointer<QLabel> m_imageView;
    QPointer<QPushButton> m_addButton;
    QPointer<QPushButton> m_addTextButton;
    QPointer<QPushButton> m_removeTextButton;
    QPointer<QToolButton> m_imageButton;
    QPointer<QFrame> m_middleLine;
};

} // namespace VelLox::Gui
