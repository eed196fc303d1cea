/*
 * Runs a small dialog modally and gives it OK and Cancel. A subclass calls addButtons while
 * building its layout, which sets both button pointers. runModal then resets the controls through
 * the virtual setupControls before the loop starts, and turns the loop's result of 1 into true.
 */
#include "app/admin/AdminSheet.h"

#include "guilib/transfer/SheetLoop.h"

#include <QBoxLayout>
#include <QDialogButtonBox>
#include <QPushButton>

namespace VelLox::App {

AdminSheet::AdminSheet(QWidget* parent) : QDialog(parent) {}

bool AdminSheet::runModal(QWidget* parent, Platform::ModalGate* gate)
{
    setupControls();
    return Gui::runSheetModally(*this, parent ? parent->window() : nullptr, gate) == 1;
}

void AdminSheet::addButtons(QBoxLayout* layout)
{
    auto* buttons = new QDialogButtonBox(this);
    m_okButton = buttons->addButton(QDialogButtonBox::Ok);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_cancelButton = buttons->addButton(QDialogButtonBox::Cancel);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    connect(m_okButton, &QPushButton::clicked, this, [this] { onOK(); });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { onCancel(); });
    layout->addWidget(buttons);
}

} // namespace VelLox::App
