#pragma once

#include "platform/Alerts.h"

namespace VelLox::Platform {

class ModalGate;

// Alerts as QMessageBox: modal ones through the modal gate, sheets window-modal.
class QtAlerts : public Alerts
{
public:
    explicit QtAlerts(ModalGate& modalGate);

    AlertAnswer run(const AlertRequest& request) override;
    void runSheet(QWidget* parent, const AlertRequest& request, Completion completion) override;

private:
    ModalGate& m_modalGate;
};

} // namespace VelLox::Platform
