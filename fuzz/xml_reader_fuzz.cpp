// Parses arbitrary bytes as an XML document and walks every element, attribute and text through the
// structured-reader views: each run ends in a document or the reader's own error.
#include "FuzzSupport.h"

#include "common/IStructuredReader.h"
#include "common/XML_Reader.h"

#include <cstdint>

namespace {

void walk(const std::shared_ptr<const VelLox::IStructuredReader>& element, int depth)
{
    element->getName();
    element->getLocalName();
    element->getUtf8();
    element->getUnicode();
    const auto attributes = element->getAttributeList();
    while (attributes->hasItems()) {
        element->getAttribute(attributes->getName());
        attributes->getValue();
        attributes->next();
    }
    const auto children = element->getTagList();
    while (children->hasItems()) {
        const auto child = children->get();
        const std::string name = child->getName();
        element->hasTag(name);
        element->getUtf8String(name);
        int number = 0;
        element->get(name, number);
        if (depth < 64)
            walk(child, depth + 1);
        children->next();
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
    // One reader for every run, as a client reuses its parser; views of each document end with the run.
    static VelLox::XML_Reader reader;
    try {
        reader.fromStringUtf8(VelLox::Fuzz::text(data, size));
        reader.getDocType();
        walk(reader.getReader(), 0);
    } catch (const VelLox::Exception&) {
    }
    return 0;
}
