#pragma once

#include "app/admin/AdminSheet.h"
#include "app/admin/GroupModel.h"

class QLabel;
class QLineEdit;

namespace VelLox::App {

// A sheet for the name of a group, checked against the naming rule and the model's groups; the name is
// taken in lower case. Reused for every run. Main thread.
class EditGroupNameController : public AdminSheet
{
    Q_OBJECT

public:
    explicit EditGroupNameController(QWidget* parent = nullptr);

    void setup(const GroupModelPtr& model, const GuiGroupPtr& group);
    QString name() const;

    void setupControls() override;
    bool isValid() const;
    void updateButtons();

    QLineEdit* nameEdit() const { return m_nameEdit; }
    QLabel* caseNote() const { return m_caseNote; }

private:
    QLineEdit* m_nameEdit = nullptr;
    QLabel* m_caseNote = nullptr;
    GuiGroupPtr m_oldGroup;
    GroupModelPtr m_model;
};

} // namespace VelLox::App
