#pragma once

#include <QDialog>

namespace VelLox::Platform {
class ModalGate;
}

class QBoxLayout;
class QPushButton;

namespace VelLox::App {

// The frame the administration window's small sheets share: OK and Cancel at the foot, a modal run on a
// window that starts from freshly set-up controls, and OK ending it with 1. Main thread.
class AdminSheet : public QDialog
{
    Q_OBJECT

public:
    // Runs the sheet on `parent`'s window in a modal loop; true when OK ended it.
    bool runModal(QWidget* parent, Platform::ModalGate* gate);

    virtual void setupControls() = 0;
    void onOK() { done(1); }
    void onCancel() { done(0); }

    QPushButton* okButton() const { return m_okButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }

protected:
    explicit AdminSheet(QWidget* parent);
    // Puts OK and Cancel at the foot of `layout`.
    void addButtons(QBoxLayout* layout);

    QPushButton* m_okButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
};

} // namespace VelLox::App
