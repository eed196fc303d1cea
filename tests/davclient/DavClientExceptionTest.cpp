/*
 * Checks what the client's exception type holds after each way of building it: by default, from a
 * status, from a server response, from a code with texts, and by copy. The error code, the HTTP
 * status, the server's message and the text of what() are separate fields, and which of them a
 * constructor fills differs. The last test pins down that the "not connected" exception lies
 * outside this type.
 */
#include "davclient/client/DavClientException.h"

#include "netlib/HttpResponseException.h"
#include "netlib/HttpStatusLine.h"

#include <gtest/gtest.h>

using namespace VelLox::DavClient;
namespace http = boost::beast::http;

TEST(DavClientExceptionTest, DefaultCarriesNoErrorAndFixedText)
{
    const DavClientException error;
    EXPECT_EQ(error.m_code, NoError);
    // Zero stands for no status received.
    EXPECT_EQ(error.m_httpStatus, static_cast<http::status>(0));
    EXPECT_TRUE(error.m_serverMessage.empty());
    EXPECT_TRUE(error.m_headers.empty());
    EXPECT_FALSE(error.m_networkError);
    EXPECT_STREQ(error.what(), "WebDavClient Exception");
}

TEST(DavClientExceptionTest, StatusConstructorIsHttpErrorWithReasonText)
{
    const DavClientException error(http::status::not_found, "gone");
    EXPECT_EQ(error.m_code, HttpError);
    EXPECT_EQ(error.m_httpStatus, http::status::not_found);
    EXPECT_EQ(error.m_serverMessage, "gone");
    // what() gives the standard reason text, while the server's own words stay in m_serverMessage.
    EXPECT_EQ(std::string(error.what()), VelLox::Net::HTTPError::toString(http::status::not_found));
}

TEST(DavClientExceptionTest, FromHttpResponseKeepsMessageAndHeadersButNotStatus)
{
    const VelLox::Net::HttpResponseException http(http::status::forbidden, "no access",
                                                  {{"x-vellox-authenticate", "totp"}, {"Server", "t"}});
    const DavClientException error(HttpError, http);
    EXPECT_EQ(error.m_code, HttpError);
    EXPECT_EQ(error.m_serverMessage, http.getServerMessage());
    EXPECT_EQ(error.m_headers.size(), 2u);
    EXPECT_EQ(error.m_headers.find("x-vellox-authenticate")->second, "totp");
    // The response was a 403, yet the status stays zero on this path; code that needs the status
    // cannot read it from an exception built this way.
    EXPECT_EQ(error.m_httpStatus, static_cast<http::status>(0));
    EXPECT_STREQ(error.what(), http.what());
}

TEST(DavClientExceptionTest, CopyKeepsEveryField)
{
    DavClientException source(NetworkError, "timed out", "server said");
    // These three fields are set by hand because the constructor used above takes only the code
    // and two texts.
    source.m_networkError = boost::system::errc::make_error_code(boost::system::errc::timed_out);
    source.m_headers.emplace("a", "1");
    source.m_httpStatus = http::status::bad_gateway;
    const DavClientException copy(source);
    EXPECT_EQ(copy.m_code, source.m_code);
    EXPECT_EQ(copy.m_serverMessage, "server said");
    EXPECT_EQ(copy.m_networkError, source.m_networkError);
    EXPECT_EQ(copy.m_headers, source.m_headers);
    EXPECT_EQ(copy.m_httpStatus, source.m_httpStatus);
    EXPECT_STREQ(copy.what(), "timed out");
}

TEST(DavClientExceptionTest, NotConnectedIsNoDavClientException)
{
    bool caughtAsDav = false;
    try {
        try {
            throw NotConnectedException();
        } catch (const DavClientException&) {
            // A handler for DavClientException does not see this exception. It passes on to the
            // outer handler for the general base type, so callers need that one too.
            caughtAsDav = true;
        }
    } catch (const VelLox::Exception& e) {
        EXPECT_STREQ(e.what(), "Not connected to server");
    }
    EXPECT_FALSE(caughtAsDav);
}
