#pragma once

#include "common/IStructuredReader.h"
#include "common/XML_Reader.h"
#include "common/XML_Writer.h"

#include <functional>
#include <memory>
#include <string>

namespace VelLox::DavClient::Test {

// Writes `content` inside a root element with the real XML writer and parses the document back.
inline std::shared_ptr<const IStructuredReader>
throughXml(const std::string& root, const std::function<void(IStructuredWriter*)>& content)
{
    XML_Writer writer;
    {
        IStructuredWriter::Tag element(writer, root);
        content(&writer);
    }
    XML_Reader reader;
    reader.fromStringUtf8(writer.toStringUtf8());
    return reader.getReader();
}

inline std::shared_ptr<const IStructuredReader> parse(const std::string& xml)
{
    XML_Reader reader;
    reader.fromStringUtf8(xml);
    return reader.getReader();
}

} // namespace VelLox::DavClient::Test
