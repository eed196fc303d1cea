// Arbitrary text as a header value list (the Digest challenge, the login-reply headers), as a
// separator split and as a status line: each ends in a result or VelLox::Exception.
#include "FuzzSupport.h"

#include "common/Exception.h"
#include "netlib/HeaderListTokenizer.h"
#include "netlib/HttpStatusLine.h"

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VelLox::Fuzz::quietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text = VelLox::Fuzz::text(data, size);
    try {
        const VelLox::Net::HeaderListTokenizer tokens(text);
        for (const std::string& key : tokens.orderedKeys()) {
            tokens.contains(key);
            tokens.getValue(key);
            if (const auto* item = tokens.getItem(key))
                for (const auto& [name, value] : item->parameters)
                    tokens.getValue(name);
        }
    } catch (const VelLox::Exception&) {
    }
    VelLox::Net::split(text, ',');
    VelLox::Net::split(text, '=');
    try {
        const VelLox::Net::HttpStatusLine line(text);
        line.isSuccessful();
        VelLox::Net::HTTPError::toString(line.getStatus());
    } catch (const VelLox::Exception&) {
    }
    return 0;
}
