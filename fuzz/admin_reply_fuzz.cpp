// Arbitrary bytes as an administration reply (and, for the same reader code, a request and a mail-test
// reply): every field is read from whatever elements and attributes the document holds. Each run ends in
// loaded messages or the XML reader's error.
#include "FuzzSupport.h"

#include "common/XML_Reader.h"
#include "davlib/adminInterface/AdminRequest.h"
#include "davlib/adminInterface/EmailConfig.h"

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VelLox::Fuzz::quietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace VelLox::AdminHttpInterface;
    static VelLox::XML_Reader xml;
    try {
        xml.fromStringUtf8(VelLox::Fuzz::text(data, size));
        const auto root = xml.getReader();
        AdminResponse response;
        response.load(root);
        AdminRequest request;
        request.load(root);
        VelLox::EmailAdmin::TestEmailConfigResponse mailTest;
        mailTest.load(root);
    } catch (const VelLox::Exception&) {
    }
    return 0;
}
