#pragma once

#include "common/FileName.h"
#include "common/IStructuredWriter.h"
#include "common/XML.h"
#include "common/XML_Base.h"

#include <memory>
#include <string>
#include <vector>

XERCES_CPP_NAMESPACE_BEGIN
class DOMElement;
XERCES_CPP_NAMESPACE_END

namespace VelLox {

class ByteSource;

// Builds an XML document through IStructuredWriter. Elements carry no prefix and get their namespace
// declarations when the document is serialised; a namespaced attribute gets a generated prefix.
class XML_Writer : public XML_Base, public IStructuredWriter
{
public:
    explicit XML_Writer(XML::Encoding encoding = XML::UTF8);
    // The document goes to `file` on close(), or when the writer is destroyed without a close.
    XML_Writer(const FileName& file, XML::Encoding encoding = XML::UTF8);
    ~XML_Writer() override;
    XML_Writer(const XML_Writer&) = delete;
    XML_Writer& operator=(const XML_Writer&) = delete;

    xercesc::DOMDocument* getDomDocument() const override;

    void startTag(const std::string& name) override;
    void endTag() override;
    void addAttributeString(const std::string& name, const std::string& value) override;
    void addString(const std::string& text) override;
    void addStringView(std::string_view text) override;
    // Not supported: throws UnimplementedException.
    void addXML(const std::string& xml) override;

    // Writes the document to the target file, with a byte-order mark and an XML declaration; only the
    // first call writes. Throws XML_Base::Exception when the file cannot be written.
    void close();

    // The document in UTF-8 with an XML declaration; empty before the first startTag.
    std::string toStringUtf8() const;
    // The document in the writer's encoding with an XML declaration, as a source owning the bytes.
    std::shared_ptr<ByteSource> getDataSource() const;
    // Writes the document to `file` in the compressed file format with zlib. A failure is logged and
    // raised again.
    void toCompressedFile(const FileName& file) const;

private:
    std::string serialise(const char* encoding) const;
    // A prefix bound to the namespace on the current element, declared there when none is in scope.
    std::u16string prefixFor(const std::u16string& namespaceUri);

    bool m_closed = false;
    FileName m_file;
    xercesc::DOMDocument* m_document = nullptr;
    xercesc::DOMElement* m_current = nullptr;
    std::vector<xercesc::DOMElement*> m_stack;
    XML::Encoding m_encoding;
    unsigned m_prefixCount = 0;
};

} // namespace VelLox
