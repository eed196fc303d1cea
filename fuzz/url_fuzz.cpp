// Arbitrary text as a whole URL, a path with parameters, a relative path and percent-encoded components.
// Parsing ends in a URL or VelLox::Exception, or in the Boost conversion errors callers already know: a
// byte of 128 or more in a decoded path, a port above 65535.
#include "FuzzSupport.h"

#include "common/Exception.h"
#include "netlib/URL.h"
#include "netlib/UrlTokenizer.h"

#include <boost/lexical_cast.hpp>
#include <boost/numeric/conversion/converter_policies.hpp>

#include <cstdint>
#include <cstdlib>

namespace {

using VelLox::Net::URL;

template <typename Function> void guarded(Function&& function)
{
    try {
        function();
    } catch (const VelLox::Exception&) {
    } catch (const boost::numeric::positive_overflow&) {
    } catch (const boost::bad_lexical_cast&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VelLox::Fuzz::quietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text = VelLox::Fuzz::text(data, size);

    guarded([&] {
        const URL url(text);
        url.getPathAndParameters();
        url.getHostAndPort();
        url.getUrlPath();
        const URL again(url.toString());
        if (url.isSubUrl(again))
            url.relativePath(again);
    });
    guarded([&] {
        URL url("http://server.example/base/");
        url.setPathAndParameters(text);
        url.toString();
        url += text;
        url.toString();
        url.getParameters();
    });
    guarded([&] { VelLox::Net::urlPathDecode(text); });
    guarded([&] { VelLox::Net::urlPathComponentDecode(text); });
    guarded([&] {
        // Encoding then decoding gives back the bytes.
        if (VelLox::Net::urlPathComponentDecode(VelLox::Net::urlPathComponentEncode(text)) != text)
            std::abort();
    });
    guarded([&] {
        const VelLox::Net::UrlTokenizer tokens(text);
        for (int i = 0; i < tokens.size(); ++i)
            tokens[i];
    });
    guarded([&] { URL::recodePath(text); });
    return 0;
}
