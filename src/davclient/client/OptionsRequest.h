#pragma once

#include "netlib/HttpClientFunction.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace VelLox::Net {
class URL;
}

namespace VelLox::WebDAV {

// The server's rule for local copies after an upload.
enum CleanOnUploadSetting : std::int32_t {
    CleanOnUpload_Yes = 0,
    CleanOnUpload_No = 1,
    CleanOnUpload_User = 2,
};

} // namespace VelLox::WebDAV

namespace VelLox::DavClient {

// The server's share-link settings from login.
struct ShareOptions
{
    bool m_sharingAllowed = false;
    bool m_userCanShare = false;
    std::int32_t m_maxExpireDays = 90;
    bool m_requirePassword = false;
    std::string m_passwordRegex;
    std::string m_passwordDescription;
};

// The login request: OPTIONS on the server's URL, whose reply headers describe the user and the server's
// rules. The results count only after the request succeeded (an answer outside 2xx fails it after
// processResponse has run).
class OptionsRequest : public Net::HttpClientFunction
{
public:
    explicit OptionsRequest(const Net::URL& url);

    void setRequestInformation(Net::HttpClientRequest* request) override;
    // Runs on the connection's I/O thread. Values that do not parse are logged and read as their default.
    void processResponse(Net::HttpClientResponse* response) override;

    std::set<std::string> m_allowedMethods;
    bool m_isAdmin = false;
    WebDAV::CleanOnUploadSetting m_cleanOnUpload = WebDAV::CleanOnUpload_User;
    bool m_suppressResourceFork = false;
    bool m_suppressPackages = false;
    std::string m_capabilities;
    std::string m_userName;
    std::string m_levelsOfUsers;
    std::string m_passwordRegex;
    std::string m_passwordRegexWarning;
    std::string m_restrictions;
    std::uint32_t m_protocol = 0;
    ShareOptions m_shareOptions;
    std::vector<std::string> m_messages;
};

} // namespace VelLox::DavClient
