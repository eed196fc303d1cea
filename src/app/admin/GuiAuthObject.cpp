/*
 * Converts between the server's group and user records and the window's own shared objects, with
 * text passing through the two helpers. A field of GuiUser has to be handled in initWithUser,
 * toUserInfo and updateFrom alike; left out of one, it would be lost on loading, sending or
 * copying.
 */
#include "app/admin/GuiAuthObject.h"

#include "davlib/adminInterface/UserMessages.h"
#include "guilib/bridge/OCUtils.h"

namespace VelLox::App {

namespace {

QString fromServer(const std::string& text)
{
    return Gui::OCUtils::stringToNSString(text);
}

std::string toServer(const QString& text)
{
    return Gui::OCUtils::stringFromNSString(text);
}

} // namespace

GuiGroupPtr GuiGroup::initWithGroup(const AdminHttpInterface::GroupInfo& group)
{
    auto made = std::make_shared<GuiGroup>();
    made->m_name = fromServer(group.getName());
    made->m_isProtected = group.getIsProtected();
    made->m_isAdmin = group.getIsAdmin();
    return made;
}

// The two flags keep their class defaults, as no server record supplies them.
GuiGroupPtr GuiGroup::initWithName(const QString& name)
{
    auto made = std::make_shared<GuiGroup>();
    made->m_name = name;
    return made;
}

// Overwrites these three fields in the caller's record and leaves whatever else it holds.
void GuiGroup::getAdminGroup(AdminHttpInterface::GroupInfo& group) const
{
    group.setName(toServer(m_name));
    group.setIsProtected(m_isProtected);
    group.setIsAdmin(m_isAdmin);
}

GuiUserPtr GuiUser::create()
{
    return std::make_shared<GuiUser>();
}

GuiUserPtr GuiUser::initWithUser(const AdminHttpInterface::UserInfo& user)
{
    auto made = create();
    made->m_username = fromServer(user.getUsername());
    made->m_password = fromServer(user.getPassword());
    made->m_fullName = fromServer(user.getFullName());
    made->m_emailAddress = fromServer(user.getEmailAddress());
    made->m_level = user.getLevel();
    made->m_authentication = user.getAuthentication();
    made->m_inactive = user.getInactive();
    made->m_sharingEnabled = user.getCanShare();
    made->m_restrictions = fromServer(user.getRestrictions());
    // Base32 needs no composition.
    made->m_totpSecret = QString::fromUtf8(user.getTotpSecret());
    made->m_totpEnabled = user.getTotpEnabled();
    return made;
}

// Fills in each field, changed or not, so the record stands for the whole user and not for a
// difference.
AdminHttpInterface::UserInfo GuiUser::toUserInfo() const
{
    AdminHttpInterface::UserInfo user;
    user.setUsername(toServer(m_username));
    user.setPassword(toServer(m_password));
    user.setFullName(toServer(m_fullName));
    user.setEmailAddress(toServer(m_emailAddress));
    user.setLevel(m_level);
    user.setAuthentication(m_authentication);
    user.setInactive(m_inactive);
    user.setCanShare(m_sharingEnabled);
    user.setRestrictions(toServer(m_restrictions));
    user.setTotpSecret(toServer(m_totpSecret));
    user.setTotpEnabled(m_totpEnabled);
    return user;
}

// Copies into the existing object, so everyone holding a pointer to it, such as a tree index, sees
// the new values.
void GuiUser::updateFrom(const GuiUser& other)
{
    if (&other == this)
        return;
    m_username = other.m_username;
    m_password = other.m_password;
    m_fullName = other.m_fullName;
    m_emailAddress = other.m_emailAddress;
    m_level = other.m_level;
    m_authentication = other.m_authentication;
    m_inactive = other.m_inactive;
    m_restrictions = other.m_restrictions;
    m_sharingEnabled = other.m_sharingEnabled;
    m_totpEnabled = other.m_totpEnabled;
    m_totpSecret = other.m_totpSecret;
}

// Negative, zero or positive as this name sorts before, with or after the other. Case is ignored,
// so "Anna" and "anna" give 0, and zero does not prove the same user. The order goes by character
// code and not by language, so "Zoe" comes before "Äda".
int GuiUser::compareByName(const GuiUser& other) const
{
    return QString::compare(m_username, other.m_username, Qt::CaseInsensitive);
}

} // namespace VelLox::App
