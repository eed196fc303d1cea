// Arbitrary bytes through the compressed file reader, delivered in two pieces so that the header may be
// cut anywhere: each run ends in the decompressed bytes, VelLox::Exception (an unknown compression, a
// header cut short) or the decompressor's own error.
#include "FuzzSupport.h"

#include "common/CompressedFile.h"

#include <cryptopp/simple.h>

#include <cstdint>

namespace {

// Counts and drops the output: a small input may inflate to many megabytes.
class CountingSink : public CryptoPP::Bufferless<CryptoPP::Sink>
{
public:
    size_t Put2(const CryptoPP::byte*, size_t length, int, bool) override
    {
        m_count += length;
        return 0;
    }

private:
    size_t m_count = 0;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VelLox::Fuzz::quietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t cut = data[0] % size;
    ++data;
    --size;
    const size_t first = cut < size ? cut : size;
    try {
        VelLox::CompressedReader reader(new CountingSink);
        reader.Put2(data, first, 0, true);
        reader.Put2(data + first, size - first, 0, true);
        reader.MessageEnd();
    } catch (const VelLox::Exception&) {
    } catch (const CryptoPP::Exception&) {
    }
    return 0;
}
