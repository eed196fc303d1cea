#include "platform/ModalGate.h"

#include <QtWidgets/QDialog>

namespace VelLox::Platform {

int ModalGate::runModal(QDialog& dialog)
{
    Closed closed(*this);
    dialog.setWindowModality(Qt::ApplicationModal);
    return dialog.exec();
}

ModalGate::Closed::Closed(ModalGate& gate) : m_gate(gate)
{
    m_gate.close();
}

ModalGate::Closed::~Closed()
{
    m_gate.open();
}

void ModalGate::close()
{
    ++m_depth;
}

void ModalGate::open()
{
    if (--m_depth == 0)
        Q_EMIT opened();
}

} // namespace VelLox::Platform
