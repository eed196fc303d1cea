#pragma once

#include "app/admin/GroupModel.h"

#include <QDialog>

namespace VelLox::Platform {
class ModalGate;
}

class QLineEdit;
class QPushButton;

namespace VelLox::App {

// A sheet for the name of a group, checked against the naming rule and the model's groups; the name is
// taken in lower case. Reused for every run. Main thread.
class EditGroupNameController : public QDialog
{
    Q_OBJECT

public:
    explicit EditGroupNameController(QWidget* parent = nullptr);

    void setup(const GroupModelPtr& model, const GuiGroupPtr& group);
    // Runs the sheet on `parent`'s window in a modal loop; true when OK ended it.
    bool runModal(QWidget* parent, Platform::ModalGate* gate);
    QString name() const;

    void setupControls();
    bool isValid() const;
    void updateButtons();
    void onOK() { done(1); }
    void onCancel() { done(0); }

    QPushButton* okButton() const { return m_okButton; }
    QLineEdit* nameEdit() const { return m_nameEdit; }

private:
    QPushButton* m_okButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QLineEdit* m_nameEdit = nullptr;
    GuiGroupPtr m_oldGroup;
    GroupModelPtr m_model;
};

} // namespace VelLox::App
