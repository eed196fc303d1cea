/*
 * Turns a file, a UTF-8 string, a byte source or a compressed file into a parsed document and
 * opens its root element for reading. Each entry point takes a parser state from freshState(),
 * wraps its input as a Xerces input source and lets the state parse it. The getters look only at
 * the state's document, so before a first successful parse they find no root.
 */
#include "common/XML_Reader.h"

#include "common/ByteSource.h"
#include "common/CompressedFile.h"
#include "common/CryptoInputSource.h"
#include "common/FileName.h"
#include "common/XML.h"
#include "common/XML_ReaderImpl.h"

#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>

#include <fmt/format.h>

#include <sys/stat.h>

namespace VelLox {

namespace {

bool isRegularFile(const FileName& file)
{
    struct stat status;
    return ::stat(file.str().c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

} // namespace

XML_Reader::XML_Reader() : m_impl(std::make_shared<XML_ReaderImpl>()) {}

XML_Reader::~XML_Reader() = default;

XML_ReaderImpl& XML_Reader::freshState()
{
    // A count above one means that a view still points into the tree; parsing into the same state
    // would free that tree under it.
    if (m_impl.use_count() > 1)
        m_impl = std::make_shared<XML_ReaderImpl>();
    // Set again on each parse because a new state starts with the default limit; setMaxDepth()
    // therefore takes effect from the next parse on.
    m_impl->setMaxDepth(m_maxDepth);
    return *m_impl;
}

void XML_Reader::setMaxDepth(std::size_t depth)
{
    m_maxDepth = depth;
}

void XML_Reader::fromFile(const FileName& file)
{
    // Callers tell a missing file by its kind; a folder or a device is not read at all.
    if (!isRegularFile(file))
        throw MissingFileException(file, "file not found");
    XML_ReaderImpl& state = freshState();
    try {
        xercesc::LocalFileInputSource input(XML::toXmlString(file.str()).c_str());
        state.parse(input);
    } catch (const xercesc::XMLException& e) {
        throw MissingFileException(file, XML::xmlChToUtf8(e.getMessage()));
    }
    if (!state.getDomDocument())
        throw MissingFileException(file, "unknown failure");
}

void XML_Reader::fromStringUtf8(const std::string& text)
{
    XML_ReaderImpl& state = freshState();
    xercesc::MemBufInputSource input(reinterpret_cast<const XMLByte*>(text.data()), text.size(), u"");
    // The encoding set here wins over the one the text declares: a string that says ISO-8859-1 in
    // its declaration is still decoded as UTF-8.
    input.setEncoding(u"UTF-8");
    state.parse(input);
}

void XML_Reader::fromDataSource(const std::shared_ptr<CryptoPP::Source>& source)
{
    XML_ReaderImpl& state = freshState();
    // Both the input source and parse() get the address of this slot. A failure kept there is
    // rethrown by parse() with its own type instead of showing up as malformed XML.
    std::exception_ptr sourceError;
    CryptoInputSource input(source, &sourceError);
    state.parse(input, &sourceError);
}

void XML_Reader::fromCompressedFile(const FileName& file)
{
    if (!isRegularFile(file))
        throw MissingFileException(file, "file not found");
    try {
        auto source = std::make_shared<FileSource>(file, false, new CompressedReader());
        fromDataSource(source);
    } catch (const XML_Base::Exception&) {
        throw;
    } catch (const std::exception& e) {
        throw MissingFileException(file, e.what());
    }
}

std::shared_ptr<const IStructuredReader> XML_Reader::getReader() const
{
    const xercesc::DOMDocument* document = m_impl->getDomDocument();
    const xercesc::DOMElement* root = document ? document->getDocumentElement() : nullptr;
    if (!root)
        throw Exception("Missing DocumentElement");
    return std::make_shared<XML_TagReader>(root, m_impl);
}

std::shared_ptr<const IStructuredReader> XML_Reader::getReader(const std::string& name,
                                                               bool throwOnMismatch) const
{
    // A root `order` in namespace urn:a has the name "urn:a/order", so the bare "order" does not
    // match it.
    const std::string docType = getDocType();
    if (!docType.empty() && docType == name)
        return getReader();
    if (!throwOnMismatch)
        return nullptr;
    const std::string found =
        docType.empty() ? std::string("No DocumentElement") : fmt::format("DocumentElement <{}>", docType);
    throw Exception(fmt::format("{} found : expected <{}>", found, name));
}

std::string XML_Reader::getDocType() const
{
    const xercesc::DOMDocument* document = m_impl->getDomDocument();
    const xercesc::DOMElement* root = document ? document->getDocumentElement() : nullptr;
    if (!root)
        return {};
    return XML::makeName(root->getLocalName(), root->getNamespaceURI());
}

xercesc::DOMDocument* XML_Reader::getDomDocument() const
{
    return m_impl->getDomDocument();
}

} // namespace VelLox
