#pragma once

#include "app/admin/GuiAuthObject.h"

#include <QString>

#include <vector>

namespace VelLox::App {

// What the membership data sources need of the Users-and-Groups window.
class UserGroupServerController
{
public:
    virtual ~UserGroupServerController() = default;
    // One call, one membership request (or, while creating, the choice is kept for the creation).
    virtual void addUser(const GuiUserPtr& user, const std::vector<GuiGroupPtr>& toGroups,
                         const std::vector<GuiGroupPtr>& fromGroups) = 0;
    virtual QString getLoggedinUsername() const = 0;
};

} // namespace VelLox::App
