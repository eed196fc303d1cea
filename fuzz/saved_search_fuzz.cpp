// Arbitrary bytes as a saved search (a view file) and as the quick-search configuration; what loads is
// written out again, since a saved view goes back to the server.
#include "FuzzSupport.h"

#include "common/XML_Reader.h"
#include "common/XML_Writer.h"
#include "davclient/search/QuickSearchConfig.h"
#include "davclient/search/SavedSearch.h"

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
        auto search = DavClient::SavedSearch::create();
        if (search->load(root)) {
            XML_Writer writer;
            {
                IStructuredWriter::Tag element(writer, "VELLOX:/Search");
                search->save(&writer);
            }
            writer.toStringUtf8();
        }
        DavClient::QuickSearchConfig::create(root);
    } catch (const Exception&) {
    }
    return 0;
}
