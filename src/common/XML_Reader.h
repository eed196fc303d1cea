#pragma once

#include "common/IStructuredReader.h"
#include "common/XML_Base.h"

#include <cstddef>
#include <memory>
#include <string>

namespace CryptoPP {
class Source;
}

namespace VelLox {

class FileName;
class XML_ReaderImpl;

// Parses an XML document and hands out IStructuredReader views of its elements. The views share the
// parsed document, so they stay valid after the XML_Reader is gone. Each parse replaces the reader's
// document; views of an earlier document keep theirs. No DOCTYPE is accepted.
class XML_Reader : public XML_Base
{
public:
    XML_Reader();
    ~XML_Reader() override;

    // MissingFileException when the file cannot be read; XML_Base::Exception when it is not well formed.
    void fromFile(const FileName& file);
    void fromStringUtf8(const std::string& text);
    // Pulls the whole source (the reply body, a decompressing chain) into memory at the first read.
    // An error of the source passes out as it is.
    void fromDataSource(const std::shared_ptr<CryptoPP::Source>& source);
    // A file in the compressed file format, or a plain XML file. MissingFileException when the file
    // does not exist, cannot be opened or its compression cannot be undone.
    void fromCompressedFile(const FileName& file);

    // Documents nested deeper than `depth` elements fail to parse with XML_Base::Exception; the default
    // is s_defaultMaxDepth.
    void setMaxDepth(std::size_t depth);

    // The document element; XML_Base::Exception "Missing DocumentElement" when there is none.
    std::shared_ptr<const IStructuredReader> getReader() const;
    // The document element when its qualified name is `name`; otherwise an exception when
    // `throwOnMismatch`, else an empty pointer.
    std::shared_ptr<const IStructuredReader> getReader(const std::string& name, bool throwOnMismatch) const;
    // Qualified name of the document element; empty when there is none.
    std::string getDocType() const;

    xercesc::DOMDocument* getDomDocument() const override;

private:
    // The parser state to parse into: a fresh one when views of the current document are still out.
    XML_ReaderImpl& freshState();

    std::shared_ptr<XML_ReaderImpl> m_impl;
    std::size_t m_maxDepth = s_defaultMaxDepth;
};

} // namespace VelLox
