#pragma once

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <list>
#include <memory>
#include <string>

namespace VelLox {
class IStructuredReader;
class IStructuredWriter;
} // namespace VelLox

namespace VelLox::WebDAV {

namespace Tags {
extern const std::string Share;
extern const std::string Title;
extern const std::string Url;
extern const std::string Hash;
extern const std::string User;
extern const std::string Recipient;
extern const std::string Path;
extern const std::string VelloxID;
extern const std::string Expires;
extern const std::string CanUpdate;
extern const std::string CanAdd;
extern const std::string canViewHistory;
extern const std::string Password;
extern const std::string hasPassword;
} // namespace Tags

// A share link to one document or folder, as carried in the share requests and replies.
class VelloxShare
{
public:
    static const std::string PASSWORD_VL01;

    // Keeps the salted form of a non-empty password; an empty one removes the password.
    void setRawPassword(const std::string& password);
    // "VL01" and the Base64 of a salt-length byte, a fresh 16-byte salt and SHA-1(salt + password).
    static std::string saltPassword(const std::string& password);
    bool isCollection() const;
    // For logs and diagnostics; the password form is never shown.
    std::string toString() const;

    std::string title;
    std::string url;
    std::string hash;
    std::string user;
    std::string recipient;
    std::string path;
    std::string id;
    boost::posix_time::ptime expires;
    bool canUpdate = false;
    bool canAdd = false;
    bool canViewHistory = false;
    std::string password;
    bool hasPassword = false;
};

// Attributes of the element the writer has open; the password only when the share has one.
void structuredSave(IStructuredWriter* writer, const VelloxShare& share);
// Absent or unreadable attributes keep the record's values. Always true.
bool structuredLoad(const std::shared_ptr<const IStructuredReader>& reader, VelloxShare* share);
// Replaces the list by one record per "share" child, in document order. Always true.
bool structuredLoad(const std::shared_ptr<const IStructuredReader>& reader, std::list<VelloxShare>* shares);

} // namespace VelLox::WebDAV
