// Parses arbitrary bytes as an editable XML document and writes it back: what was written parses again and
// writes the same bytes, in both layouts; a document that does not parse, or an encoding that cannot be
// written back, ends in the class's own error.
#include "FuzzSupport.h"

#include "common/XML_Document.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VelLox::Fuzz::quietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using Layout = VelLox::XML_Document::Layout;
    VelLox::XML_Document document;
    try {
        document.fromBytes(VelLox::Fuzz::text(data, size));
    } catch (const VelLox::Exception&) {
        return 0;
    }
    for (const Layout layout : {Layout::AsRead, Layout::Pretty}) {
        std::string written;
        try {
            written = document.toBytes(layout);
        } catch (const VelLox::Exception&) {
            return 0;
        }
        VelLox::XML_Document again;
        again.fromBytes(written); // a document written that does not parse ends the run here
        if (again.toBytes(layout) != written)
            std::abort();
    }
    return 0;
}
