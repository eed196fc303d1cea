#pragma once

#include "platform/FileDialogs.h"

namespace VelLox::Platform {

class ModalGate;

// Open and save panels as QFileDialog: modal ones through the modal gate, sheets window-modal.
class QtFileDialogs : public FileDialogs
{
public:
    explicit QtFileDialogs(ModalGate& modalGate);

    QStringList run(QWidget* parent, const FileDialogRequest& request) override;
    void runSheet(QWidget* parent, const FileDialogRequest& request, Completion completion) override;

private:
    ModalGate& m_modalGate;
};

} // namespace VelLox::Platform
