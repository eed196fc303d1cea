/*
 * Turns the headers of the response to an OPTIONS request into the settings a client works with:
 * methods, rights, upload rules, messages, protocol number and sharing options. The constructor
 * fixes the method and URL, and processResponse() then does all the reading, looking at neither
 * the status nor the body. Malformed admin, protocol, sharing and expiry values are replaced by a
 * fallback instead of ending the read. Some fields are overwritten on each call, while others keep
 * their earlier value when their header is missing.
 */
#include "davclient/client/OptionsRequest.h"

#include "common/Exception.h"
#include "common/Logger.h"
#include "davlib/WebDavNames.h"
#include "netlib/HeaderListTokenizer.h"
#include "netlib/HttpClientResponse.h"
#include "netlib/QuotedPrintable.h"

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/predicate.hpp>
#include <boost/algorithm/string/split.hpp>
#include <boost/lexical_cast.hpp>

#include <cctype>
#include <charconv>

namespace VelLox::DavClient {

namespace {

// Used when the expiry header is present but has no usable number; without that header the field
// keeps the value it had.
constexpr std::int32_t s_defaultMaxExpireDays = 90;

// The leading decimal number of the text ("30days" gives 30); the default when there is none or it does
// not fit.
std::int32_t leadingNumber(std::string_view text, std::int32_t fallback)
{
    std::int32_t value = 0;
    // from_chars skips no leading blanks and takes no plus sign, so " 30" gives the fallback, as
    // does 3000000000, which is too large for 32 bits.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data())
        return fallback;
    return value;
}

bool headerSaysAdmin(std::string_view value)
{
    try {
        return Net::HeaderListTokenizer(std::string(value)).contains("1");
    } catch (const VelLox::Exception& error) {
        // A header the tokenizer rejects counts as "not admin", so a parsing error can withhold
        // the rights but not grant them.
        LogServerFmtWarning("Unreadable {} header '{}': {}", WebDAV::HeaderNames::UserIsAdmin, value,
                            error.what());
        return false;
    }
}

} // namespace

OptionsRequest::OptionsRequest(const Net::URL& url) : HttpClientFunction("OPTIONS", url) {}

void OptionsRequest::setRequestInformation(Net::HttpClientRequest*) {}

void OptionsRequest::processResponse(Net::HttpClientResponse* response)
{
    namespace H = WebDAV::HeaderNames;

    std::string allow(response->getHeader(H::Allow));
    std::vector<std::string> methods;
    boost::algorithm::split(methods, allow, boost::is_any_of(","), boost::token_compress_on);
    m_allowedMethods = std::set<std::string>(methods.begin(), methods.end());

    // Must be set before the admin check below, which compares it with "ALL".
    m_capabilities = std::string(response->getHeader(H::UserCapabilities));

    auto admin = response->getHeader(H::UserIsAdmin);
    // Both conditions are needed: a "1" in the admin header's list with capabilities other than
    // "ALL" gives false.
    if (!admin.empty())
        m_isAdmin = headerSaysAdmin(admin) && m_capabilities == "ALL";

    std::string clean(response->getHeader(H::CleanOnUpload));
    // Case is ignored, and a non-empty value that is neither constant selects the User setting.
    if (!clean.empty()) {
        if (boost::iequals(clean, WebDAV::Str::CleanOnUpload_YES))
            m_cleanOnUpload = WebDAV::CleanOnUpload_Yes;
        else if (boost::iequals(clean, WebDAV::Str::CleanOnUpload_NO))
            m_cleanOnUpload = WebDAV::CleanOnUpload_No;
        else
            m_cleanOnUpload = WebDAV::CleanOnUpload_User;
    }

    m_suppressResourceFork = response->getHeader(H::SuppressResourceFork) == "1";
    m_suppressPackages = response->getHeader(H::SuppressPackages) == "1";

    m_levelsOfUsers = std::string(response->getHeader(H::LevelsOfUser));
    m_passwordRegex = std::string(response->getHeader(H::PasswordRegex));
    m_passwordRegexWarning = std::string(response->getHeader(H::PasswordRegexWarning));
    m_restrictions = std::string(response->getHeader(H::Restrictions));

    // Warnings stand in for the plain messages when the server sends both.
    auto messages = response->findHeaders("x-vellox-warning");
    if (messages.empty())
        messages = response->findHeaders("x-vellox-message");
    // Decoded messages are appended, so those from an earlier call stay in the list.
    for (const auto& message : messages)
        m_messages.push_back(Net::QuotedPrintable::decode(message));

    if (response->hasHeader(H::VelloxProtocol)) {
        try {
            // The whole value must convert: "12" gives 12, but "12a" or an empty value throws and
            // ends as 0.
            m_protocol = boost::lexical_cast<std::uint32_t>(response->getHeader(H::VelloxProtocol));
        } catch (const boost::bad_lexical_cast&) {
            m_protocol = 0;
        }
    }

    if (response->hasHeader(H::SharingAllowed)) {
        // The header's presence says that sharing exists, its value whether this user may share:
        // "0" gives allowed but not for this user.
        m_shareOptions.m_sharingAllowed = true;
        auto mayShare = response->getHeader(H::SharingAllowed);
        if (mayShare == "1" || mayShare == "0") {
            m_shareOptions.m_userCanShare = mayShare == "1";
        } else {
            // A value the server should not send must not cost the user the login.
            LogServerFmtWarning("Unreadable {} header '{}', sharing not allowed for this user",
                                H::SharingAllowed, mayShare);
            m_shareOptions.m_userCanShare = false;
        }
        if (response->hasHeader(H::ShareMaxExpire))
            m_shareOptions.m_maxExpireDays =
                leadingNumber(response->getHeader(H::ShareMaxExpire), s_defaultMaxExpireDays);
    }

    // Presence alone decides here; the value is not looked at.
    m_shareOptions.m_requirePassword = response->hasHeader(H::ShareRequirePassword);
    m_shareOptions.m_passwordRegex = std::string(response->getHeader(H::SharePasswordRegex));
    m_shareOptions.m_passwordDescription = std::string(response->getHeader(H::SharePasswordDescription));

    m_userName = std::string(response->getHeader(H::UserName));
}

} // namespace VelLox::DavClient
