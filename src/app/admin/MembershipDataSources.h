#pragma once

#include "app/admin/AddRemoveDataSource.h"
#include "app/admin/GroupModel.h"

namespace VelLox::App {

class UserGroupServerController;

// The users of one group: members chosen, the other users available. Every change is applied at once
// through the window.
class GroupMemberDataSource : public AddRemoveDataSource
{
public:
    // The controller outlives the data source (the window owns both).
    explicit GroupMemberDataSource(UserGroupServerController& controller);

    void setModel(const GroupModelPtr& model);
    void setGroup(const GuiGroupPtr& group);
    const GuiGroupPtr& group() const { return m_group; }
    void makeLists();

    bool canRm(const AddRemoveRows& rows) const override;
    bool canRemoveDavObject(const AddRemoveObject& object) const override;
    void apply() override;
    void searchNonMembersUserWithString(const QString& text) override;
    QString displayNameForObject(const AddRemoveObject& object) const override;
    QString getLoggedinUsername() const;

private:
    UserGroupServerController& m_controller;
    GroupModelPtr m_model;
    GuiGroupPtr m_group;
};

// The groups of one user: groups joined chosen, the others available. A user keeps at least one group.
class UserGroupDataSource : public AddRemoveDataSource
{
public:
    explicit UserGroupDataSource(UserGroupServerController& controller);

    void setModel(const GroupModelPtr& model);
    void setUser(const GuiUserPtr& user);
    const GuiUserPtr& user() const { return m_user; }
    void makeLists();

    bool canRm(const AddRemoveRows& rows) const override;
    bool canRemoveDavObject(const AddRemoveObject& object) const override;
    void apply() override;
    void searchAvailibleGroupWithString(const QString& text) override;
    QString displayNameForObject(const AddRemoveObject& object) const override;

protected:
    const AddRemoveObjects& searchResults() const override { return m_searchGroupArray; }
    AddRemoveObjects& searchResults() override { return m_searchGroupArray; }

private:
    UserGroupServerController& m_controller;
    GroupModelPtr m_model;
    GuiUserPtr m_user;
};

// The record a chooser object of a membership list stands for.
GuiAuthObject* authObject(const AddRemoveObject& object);
AddRemoveObject addRemoveObject(const GuiAuthObjectPtr& record);

} // namespace VelLox::App
