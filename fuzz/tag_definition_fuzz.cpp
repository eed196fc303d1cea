// Arbitrary bytes as a tag-definition file and as a folder's tag list read against its definitions.
#include "FuzzSupport.h"

#include "common/XML_Reader.h"
#include "davlib/MetaTagParser.h"

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VelLox::Fuzz::quietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace VelLox;
    static XML_Reader xml;
    try {
        xml.fromStringUtf8(Fuzz::text(data, size));
        const auto root = xml.getReader();
        Properties::PropertyDefList definitions;
        try {
            definitions = Properties::MetaTagParser::parse(root);
        } catch (const Exception&) {
        }
        Properties::MetaTagParser::readMetaTagProperty(root, definitions);
    } catch (const Exception&) {
    }
    return 0;
}
