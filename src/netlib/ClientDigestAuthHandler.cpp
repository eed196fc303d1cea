/*
 * Turns a server's authentication challenge into the Authorization value of the next request. A
 * challenge is parsed into member fields, and those fields, with the login and password given to
 * init, are later put together as a Basic, Digest or Negotiate value. So init comes first, then a
 * reply's challenge, then setAuthInfo on the request to be sent. The realm acts as the switch:
 * while it is empty, setAuthInfo adds nothing.
 */
#include "netlib/ClientDigestAuthHandler.h"

#include "common/Hash_MD5.h"
#include "common/Kerberos.h"
#include "common/Logger.h"
#include "common/StringUtil.h"
#include "netlib/HeaderListTokenizer.h"
#include "netlib/HttpClientRequestImpl.h"
#include "netlib/HttpClientResponse.h"

#include <boost/algorithm/string/predicate.hpp>
#include <cryptopp/base64.h>
#include <cryptopp/filters.h>

namespace VelLox::Net {

namespace {

std::string md5Hex(std::string_view text)
{
    MD5_Stream md5;
    md5.add(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    return md5.toString();
}

// name="value", after a blank for the first field and a comma for the others; values are not escaped.
void appendField(std::string& out, bool& first, std::string_view name, std::string_view value)
{
    // With `first` true on entry, two calls turn Digest into Digest username="anna",realm="r": one
    // blank, then commas.
    out += first ? " " : ",";
    first = false;
    out.append(name).append("=\"").append(value).append("\"");
}

} // namespace

ClientDigestAuthHandler::ClientDigestAuthHandler() = default;

void ClientDigestAuthHandler::init(const URL& url, const std::string& login, const std::string& password)
{
    m_serverUrl = url;
    m_login = StringUtil::toLower(login);
    m_password = password;
}

std::string ClientDigestAuthHandler::getNonce() const
{
    std::lock_guard lock(m_nonceLock.mutex);
    // The copy is made while the lock is held; a reference would let the caller read the string
    // while setNonce replaces it.
    return m_nonce;
}

void ClientDigestAuthHandler::setNonce(std::string nonce)
{
    std::lock_guard lock(m_nonceLock.mutex);
    m_nonce = std::move(nonce);
}

bool ClientDigestAuthHandler::fromAuthHeader(std::string_view challenge)
{
    // Challenge and scheme are replaced even when the scheme is refused below; realm, nonce and
    // the other fields then keep their earlier values.
    m_challenge = std::string(challenge);
    auto [scheme, parameters] = split(challenge, ' ');
    m_scheme = scheme;
    if (scheme == "Digest" || scheme == "Negotiate") {
        HeaderListTokenizer items(parameters);
        // A parameter the challenge leaves out comes back empty, so no value of an earlier
        // challenge survives into the next response.
        m_realm = items.getValue("realm");
        setNonce(items.getValue("nonce"));
        m_opaque = items.getValue("opaque");
        m_nc = items.getValue("nc");
        m_qop = items.getValue("qop");
        m_cnonce = items.getValue("cnonce");
        m_stale = boost::iequals(items.getValue("stale"), "true");
        return true;
    }
    if (scheme == "Basic") {
        HeaderListTokenizer items(parameters);
        m_realm = items.getValue("realm");
        setNonce({});
        m_opaque.clear();
        m_nc.clear();
        m_qop.clear();
        m_cnonce.clear();
        m_stale = false;
        return true;
    }
    return false;
}

bool ClientDigestAuthHandler::getAuthInfo(const HttpClientResponse* response)
{
    if (!response->hasHeader(boost::beast::http::field::www_authenticate))
        return false;
    return fromAuthHeader(response->getHeader(boost::beast::http::field::www_authenticate));
}

void ClientDigestAuthHandler::setAuthInfo(HttpClientRequestImpl* request, bool connected)
{
    if (m_realm.empty())
        return;
    // The digest covers method and URI, so both must be final on the request before this call.
    request->setHeader(boost::beast::http::field::authorization,
                       makeAuthValue(request->getMethod(), request->getUri(), connected));
}

std::string ClientDigestAuthHandler::makeAuthValue(std::string_view method, std::string_view uri,
                                                   bool connected)
{
    if (m_scheme == "Basic") {
        std::string encoded;
        std::string credentials = m_login + ":" + m_password;
        // The `true` pumps all the input within the constructor, so `encoded` is complete on the
        // next line. The source owns the encoder, and the encoder its sink.
        CryptoPP::StringSource(credentials, true,
                               new CryptoPP::Base64URLEncoder(new CryptoPP::StringSink(encoded), false));
        return "Basic " + encoded;
    }
    bool first = true;
    // A Negotiate challenge is answered with Digest too when there is a login or `connected` is
    // set; just an empty login on an unconnected session goes on to the Kerberos ticket.
    if (connected || !m_login.empty() || m_scheme == "Digest") {
        std::string value = "Digest";
        appendField(value, first, "username", m_login);
        appendField(value, first, "realm", m_realm);
        appendField(value, first, "nonce", m_nonce);
        appendField(value, first, "uri", uri);
        appendField(value, first, "response", calcResponse(method, uri));
        if (!m_opaque.empty())
            appendField(value, first, "opaque", m_opaque);
        return value;
    }
    std::string value = "Negotiate " + Kerberos::getTGT(false, m_serverUrl.getHostName());
    appendField(value, first, "realm", m_realm);
    appendField(value, first, "nonce", m_nonce);
    if (!m_opaque.empty())
        appendField(value, first, "opaque", m_opaque);
    return value;
}

std::string ClientDigestAuthHandler::calcResponse(std::string_view method, std::string_view uri)
{
    std::string ha1 = md5Hex(m_login + ":" + m_realm + ":" + m_password);
    std::string a2 = std::string(method) + ":" + std::string(uri);
    LogServerFmtDebug("a2=MD5({}:{})", method, uri);
    std::string ha2 = md5Hex(a2);
    // With a qop in the challenge, the hash also takes in the nc and cnonce that came with it;
    // without one it joins ha1, nonce and ha2 alone.
    if (!m_qop.empty())
        return md5Hex(ha1 + ":" + m_nonce + ":" + m_nc + ":" + m_cnonce + ":auth:" + ha2);
    return md5Hex(ha1 + ":" + m_nonce + ":" + ha2);
}

} // namespace VelLox::Net
