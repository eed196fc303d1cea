// Arbitrary header values through the encoded-word decoder, which never fails: a malformed word is kept
// as text. Decoding never makes a value longer.
#include "FuzzSupport.h"

#include "netlib/QuotedPrintable.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VelLox::Fuzz::quietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text = VelLox::Fuzz::text(data, size);
    if (VelLox::Net::QuotedPrintable::decode(text).size() > text.size())
        std::abort();
    return 0;
}
