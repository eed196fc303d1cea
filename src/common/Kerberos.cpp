#include "common/Kerberos.h"

#include <cryptopp/base64.h>
#include <cryptopp/filters.h>
#include <fmt/format.h>
#include <gssapi/gssapi.h>

#include <mutex>
#include <vector>

namespace VelLox::Kerberos {

namespace {

// Delegation, mutual authentication, replay detection, confidentiality and integrity.
constexpr OM_uint32 requestFlags =
    GSS_C_DELEG_FLAG | GSS_C_MUTUAL_FLAG | GSS_C_REPLAY_FLAG | GSS_C_CONF_FLAG | GSS_C_INTEG_FLAG;

struct State
{
    std::recursive_mutex mutex;
    std::string savedPrincipal;
    std::string lastPrincipal;
    std::string cachedToken;
};

State& state()
{
    static State instance;
    return instance;
}

std::string toBase64(const std::vector<unsigned char>& bytes)
{
    std::string text;
    CryptoPP::StringSource source(bytes.data(), bytes.size(), true,
                                  new CryptoPP::Base64Encoder(new CryptoPP::StringSink(text), false));
    return text;
}

// Returns false when the service name cannot be imported; otherwise the bytes of the first context token,
// empty when the library could not make one.
bool makeInitialToken(const std::string& service, std::vector<unsigned char>& token)
{
    OM_uint32 minor = 0;
    std::vector<char> nameText(service.begin(), service.end());
    nameText.push_back('\0');
    // The terminating NUL is counted in the length, as the service name always has been passed.
    gss_buffer_desc nameBuffer{nameText.size(), nameText.data()};
    gss_name_t name = GSS_C_NO_NAME;
    if (gss_import_name(&minor, &nameBuffer, GSS_C_NT_HOSTBASED_SERVICE, &name) != GSS_S_COMPLETE)
        return false;

    gss_buffer_desc displayed = GSS_C_EMPTY_BUFFER;
    gss_display_name(&minor, name, &displayed, nullptr);
    gss_release_buffer(&minor, &displayed);

    gss_ctx_id_t context = GSS_C_NO_CONTEXT;
    gss_buffer_desc output = GSS_C_EMPTY_BUFFER;
    gss_init_sec_context(&minor, GSS_C_NO_CREDENTIAL, &context, name, GSS_C_NO_OID, requestFlags,
                         GSS_C_INDEFINITE, GSS_C_NO_CHANNEL_BINDINGS, GSS_C_NO_BUFFER, nullptr, &output,
                         nullptr, nullptr);
    const auto* bytes = static_cast<const unsigned char*>(output.value);
    token.assign(bytes, bytes + (bytes ? output.length : 0));
    gss_release_buffer(&minor, &output);
    if (context != GSS_C_NO_CONTEXT)
        gss_delete_sec_context(&minor, &context, GSS_C_NO_BUFFER);
    gss_release_name(&minor, &name);
    return true;
}

} // namespace

void setPrincipal(const std::string& principal)
{
    // Locked although callers set it before connecting: an unlocked string write racing a token request
    // on the I/O thread would be undefined behaviour.
    std::lock_guard lock(state().mutex);
    state().savedPrincipal = principal;
}

std::string getLastPrincipal()
{
    std::lock_guard lock(state().mutex);
    return state().lastPrincipal;
}

std::string getTGT(bool force, const std::string& host)
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    const std::string service = s.savedPrincipal.empty() ? fmt::format("host@{}", host) : s.savedPrincipal;
    if (service != s.lastPrincipal)
        s.cachedToken.clear();
    if (!force && !s.cachedToken.empty())
        return s.cachedToken;

    s.lastPrincipal = service;
    std::vector<unsigned char> token;
    if (!makeInitialToken(service, token))
        return {};
    s.cachedToken = toBase64(token);
    return s.cachedToken;
}

} // namespace VelLox::Kerberos
