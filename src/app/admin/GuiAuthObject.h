#pragma once

#include <QString>

#include <cstdint>
#include <memory>

namespace VelLox::AdminHttpInterface {
class GroupInfo;
class UserInfo;
} // namespace VelLox::AdminHttpInterface

namespace VelLox::App {

// A user or group of the Users-and-Groups window. Records are shared and found again by identity: the
// group model, its tree and the membership editors hold the same objects, and edits change the held
// record (updateFrom) instead of replacing it. Plain values without locks: built on the worker that loads
// them, then read and changed on the main thread only.
class GuiAuthObject
{
public:
    virtual ~GuiAuthObject() = default;
    // What trees, lists and sorting show.
    virtual QString title() const = 0;
};

class GuiGroup;
class GuiUser;
using GuiAuthObjectPtr = std::shared_ptr<GuiAuthObject>;
using GuiGroupPtr = std::shared_ptr<GuiGroup>;
using GuiUserPtr = std::shared_ptr<GuiUser>;

class GuiGroup : public GuiAuthObject
{
public:
    static GuiGroupPtr initWithGroup(const AdminHttpInterface::GroupInfo& group);
    // Neither protected nor the administrators group.
    static GuiGroupPtr initWithName(const QString& name);

    // Fills the group part of a permission record.
    void getAdminGroup(AdminHttpInterface::GroupInfo& group) const;

    const QString& name() const { return m_name; }
    bool isProtected() const { return m_isProtected; }
    bool isAdmin() const { return m_isAdmin; }
    QString title() const override { return m_name; }

private:
    QString m_name;
    bool m_isProtected = false;
    bool m_isAdmin = false;
};

class GuiUser : public GuiAuthObject
{
public:
    // No texts, level 0, authentication 0, every flag off.
    static GuiUserPtr create();
    // Texts composed (NFC) and, when not UTF-8, read as ISO 8859-1; the secret is taken as it is.
    static GuiUserPtr initWithUser(const AdminHttpInterface::UserInfo& user);

    AdminHttpInterface::UserInfo toUserInfo() const;
    // Copies every field of `other`, so whoever holds this record sees the new values.
    void updateFrom(const GuiUser& other);
    // By user name, ignoring case: negative, 0 or positive.
    int compareByName(const GuiUser& other) const;

    const QString& username() const { return m_username; }
    void setUsername(const QString& value) { m_username = value; }
    const QString& password() const { return m_password; }
    void setPassword(const QString& value) { m_password = value; }
    const QString& fullName() const { return m_fullName; }
    void setFullName(const QString& value) { m_fullName = value; }
    const QString& emailAddress() const { return m_emailAddress; }
    void setEmailAddress(const QString& value) { m_emailAddress = value; }
    std::int32_t level() const { return m_level; }
    void setLevel(std::int32_t value) { m_level = value; }
    std::int32_t authentication() const { return m_authentication; }
    void setAuthentication(std::int32_t value) { m_authentication = value; }
    bool inactive() const { return m_inactive; }
    void setInactive(bool value) { m_inactive = value; }
    const QString& restrictions() const { return m_restrictions; }
    void setRestrictions(const QString& value) { m_restrictions = value; }
    bool sharingEnabled() const { return m_sharingEnabled; }
    void setSharingEnabled(bool value) { m_sharingEnabled = value; }
    bool totpEnabled() const { return m_totpEnabled; }
    void setTotpEnabled(bool value) { m_totpEnabled = value; }
    const QString& totpSecret() const { return m_totpSecret; }
    void setTotpSecret(const QString& value) { m_totpSecret = value; }
    QString title() const override { return m_username; }

private:
    QString m_username;
    QString m_password;
    QString m_fullName;
    QString m_emailAddress;
    std::int32_t m_level = 0;
    std::int32_t m_authentication = 0;
    bool m_inactive = false;
    QString m_restrictions;
    bool m_sharingEnabled = false;
    bool m_totpEnabled = false;
    QString m_totpSecret;
};

} // namespace VelLox::App
