#pragma once

#include "app/admin/GuiAuthObject.h"

namespace VelLox::App {

// The user side of the Users-and-Groups window: the user pane's form, user creation and the two-factor
// controls, which the window calls at these points. Main thread.
class GroupUserDialogUserSide
{
public:
    virtual ~GroupUserDialogUserSide() = default;
    // Fills the user pane's form with the user (the window has already made it the selected user).
    virtual void setupEditUser(const GuiUserPtr& user) = 0;
    // Commits pending edits of the shown user; may start a task.
    virtual void onUserChanged() = 0;
    virtual void setIsNeedSetPassword(bool need) = 0;
    // True from leaving the sign-in without a password until a password is set: the window keeps the
    // controls that would leave the shown user disabled meanwhile.
    virtual bool isNeedSetPassword() const { return false; }
    virtual void enableUserLevelEdit(bool enable) = 0;
    // The authentication method chosen in the form (1: Kerberos sign-in, without a password).
    virtual int selectedAuthenticationMethod() const = 0;
    virtual void updateTOTPSecretDisplay() = 0;
    // The add-user command.
    virtual void onAddUser() = 0;
    // Whether the create-user form holds any text (login name, password, full name or e-mail address).
    virtual bool createFormHasText() const = 0;
    // Ends a user creation without saving.
    virtual void cancelCreatingUser() = 0;
    // Every task of the window has ended and the window has not closed yet.
    virtual void allTasksEnded() = 0;
};

} // namespace VelLox::App
