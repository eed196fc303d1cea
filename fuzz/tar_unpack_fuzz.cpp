// Arbitrary bytes as a tar archive unpacked into a temporary folder: each run ends in the unpacked
// entries or PackagerException, and nothing is ever written outside the folder.
#include "FuzzSupport.h"
#include "UnpackSandbox.h"

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VelLox::Fuzz::quietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static VelLox::Fuzz::UnpackSandbox sandbox;
    sandbox.run(data, size, &VelLox::PackageFiles::unpackTarFile);
    return 0;
}
