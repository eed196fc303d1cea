/*
 * Builds a DOM tree from a run of calls and turns it into bytes. startTag() and endTag() keep a
 * stack of open elements whose top is m_current, and attributes and text go to that element. The
 * first startTag() creates the document with its root, and once the root is ended no element can
 * follow. close() writes the tree to the writer's file, and the destructor does so if nobody has;
 * the string, byte source and compressed outputs serialise the tree as it stands.
 */
#include "common/XML_Writer.h"

#include "common/ByteSource.h"
#include "common/CompressedFile.h"
#include "common/FileStream.h"
#include "common/Logger.h"

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/LocalFileFormatTarget.hpp>
#include <xercesc/framework/MemBufFormatTarget.hpp>
#include <xercesc/util/XMLException.hpp>

#include <cryptopp/files.h>

#include <fmt/format.h>

#include <cstring>

namespace VelLox {

namespace {

// A starting capacity only: the memory target grows as the serialiser writes, so longer documents
// are not cut.
constexpr XMLSize_t INITIAL_BUFFER_SIZE = 1023;

VelLox::Exception domError(const xercesc::DOMException& e)
{
    return VelLox::Exception(
        fmt::format("DOMException: {}, {}", static_cast<int>(e.code), XML::xmlChToUtf8(e.getMessage())));
}

const char16_t* orNull(const std::u16string& text)
{
    return text.empty() ? nullptr : text.c_str();
}

// Releases the library objects made for one serialisation.
struct SerialiserOutput
{
    SerialiserOutput(xercesc::DOMImplementation* impl, const char* encoding)
    {
        auto* ls = dynamic_cast<xercesc::DOMImplementationLS*>(impl);
        serializer = ls->createLSSerializer();
        output = ls->createLSOutput();
        encodingName = XML::toXmlString(encoding);
        output->setEncoding(encodingName.c_str());
        serializer->getDomConfig()->setParameter(xercesc::XMLUni::fgDOMXMLDeclaration, true);
    }
    ~SerialiserOutput()
    {
        output->release();
        serializer->release();
    }
    SerialiserOutput(const SerialiserOutput&) = delete;
    SerialiserOutput& operator=(const SerialiserOutput&) = delete;

    xercesc::DOMLSSerializer* serializer = nullptr;
    xercesc::DOMLSOutput* output = nullptr;
    std::u16string encodingName;
};

} // namespace

XML_Writer::XML_Writer(XML::Encoding encoding) : m_encoding(encoding) {}

XML_Writer::XML_Writer(const FileName& file, XML::Encoding encoding) : m_file(file), m_encoding(encoding) {}

XML_Writer::~XML_Writer()
{
    // A destructor must not let an exception out, so a failed write is only logged here; a caller
    // that has to know of it calls close() itself. The document is released afterwards, since
    // close() still serialises it.
    if (!m_closed) {
        try {
            close();
        } catch (const std::exception& e) {
            LogServerFmtError("XML_Writer: {}", e.what());
        }
    }
    if (m_document)
        m_document->release();
}

xercesc::DOMDocument* XML_Writer::getDomDocument() const
{
    return m_document;
}

void XML_Writer::startTag(const std::string& name)
{
    const XML::ElementName split = XML::splitName(name);
    xercesc::DOMElement* element = nullptr;
    try {
        if (!m_document) {
            m_document = s_domImpl->createDocument(orNull(split.second), split.first.c_str(), nullptr);
            m_document->setXmlVersion(u"1.0");
            element = m_document->getDocumentElement();
        } else {
            // A document with no current element has had its root ended, and XML allows one root:
            // startTag("a"), endTag(), startTag("b") throws here.
            if (!m_current)
                throw VelLox::Exception(
                    fmt::format("XML_Writer::startTag({}): the document is complete", name));
            element = m_document->createElementNS(orNull(split.second), split.first.c_str());
            m_current->appendChild(element);
        }
    } catch (const xercesc::DOMException& e) {
        throw domError(e);
    }
    // Reached only when the DOM took the name, so a refused one leaves the stack as it was.
    m_stack.push_back(element);
    m_current = element;
}

void XML_Writer::endTag()
{
    if (m_stack.empty())
        throw VelLox::Exception("XML_Writer::endTag: no open element");
    m_stack.pop_back();
    m_current = m_stack.empty() ? nullptr : m_stack.back();
}

void XML_Writer::addAttributeString(const std::string& name, const std::string& value)
{
    if (!m_current)
        throw VelLox::Exception(fmt::format("XML_Writer::addAttributeString({}): no open element", name));
    const XML::ElementName split = XML::splitName(name);
    const std::u16string text = XML::toXmlString(value);
    try {
        if (split.second.empty())
            m_current->setAttribute(split.first.c_str(), text.c_str());
        else
            m_current->setAttributeNS(split.second.c_str(),
                                      (prefixFor(split.second) + u":" + split.first).c_str(), text.c_str());
    } catch (const xercesc::DOMException& e) {
        throw domError(e);
    }
}

std::u16string XML_Writer::prefixFor(const std::u16string& namespaceUri)
{
    // These two prefixes are bound by the XML namespace standard and are used without a
    // declaration.
    if (namespaceUri == xercesc::XMLUni::fgXMLURIName)
        return u"xml";
    if (namespaceUri == xercesc::XMLUni::fgXMLNSURIName)
        return u"xmlns";
    // The serialiser declares the namespaces of elements but not those of attributes, so an attribute's
    // namespace gets a prefix declared here; without one the attribute would lose its namespace.
    if (const XMLCh* declared = m_current->lookupPrefix(namespaceUri.c_str()); declared && *declared)
        return declared;
    // The count runs over the whole writer and skips prefixes already bound in scope: after ns1, a
    // caller's own ns2 makes the next one ns3.
    std::u16string prefix;
    do {
        prefix = XML::toXmlString(fmt::format("ns{}", ++m_prefixCount));
    } while (m_current->lookupNamespaceURI(prefix.c_str()));
    // Declared on the current element, so its descendants find the prefix through lookupPrefix()
    // while a sibling gets a new one.
    m_current->setAttributeNS(xercesc::XMLUni::fgXMLNSURIName, (u"xmlns:" + prefix).c_str(),
                              namespaceUri.c_str());
    return prefix;
}

void XML_Writer::addString(const std::string& text)
{
    // Tested before the open element, so empty text is accepted anywhere, even before the first
    // startTag().
    if (text.empty())
        return;
    if (!m_current)
        throw VelLox::Exception("XML_Writer::addString: no open element");
    const std::u16string valid = XML::toXmlString(XML::validateString(text));
    m_current->appendChild(m_document->createTextNode(valid.c_str()));
}

void XML_Writer::addStringView(std::string_view text)
{
    addString(std::string(text));
}

void XML_Writer::addXML(const std::string& /*xml*/)
{
    VELLOX_THROW_UNIMPLEMENTED();
}

void XML_Writer::close()
{
    if (m_closed)
        return;
    // Set before writing, so a failed write is not tried again by the destructor.
    m_closed = true;
    if (m_file.empty() || !m_document)
        return;
    try {
        SerialiserOutput out(s_domImpl, XML::encodingName(m_encoding));
        // serialise() does not ask for a byte order mark, so its bytes may differ from the file's
        // at the start.
        out.serializer->getDomConfig()->setParameter(xercesc::XMLUni::fgDOMWRTBOM, true);
        xercesc::LocalFileFormatTarget target(XML::toXmlString(m_file.str()).c_str());
        out.output->setByteStream(&target);
        if (!out.serializer->write(m_document, out.output))
            throw Exception("could not write " + m_file.str());
        // Flushed inside the try so that a failure to write the last buffered bytes is reported;
        // the target's destructor could not do that.
        target.flush();
    } catch (const xercesc::XMLException& e) {
        throw Exception(
            fmt::format("could not write {}: {}", m_file.str(), XML::xmlChToUtf8(e.getMessage())));
    }
}

std::string XML_Writer::serialise(const char* encoding) const
{
    if (!m_document)
        return {};
    SerialiserOutput out(s_domImpl, encoding);
    xercesc::MemBufFormatTarget target(INITIAL_BUFFER_SIZE);
    out.output->setByteStream(&target);
    if (!out.serializer->write(m_document, out.output))
        throw Exception("could not serialise the document");
    // The length is passed because the bytes may hold zeros, as UTF-16 text does.
    return std::string(reinterpret_cast<const char*>(target.getRawBuffer()), target.getLen());
}

std::string XML_Writer::toStringUtf8() const
{
    return serialise("UTF-8");
}

std::shared_ptr<ByteSource> XML_Writer::getDataSource() const
{
    const std::string bytes = serialise(XML::encodingName(m_encoding));
    // The source gets its own copy, since `bytes` ends with this method. Without a document it is
    // empty.
    std::shared_ptr<unsigned char[]> copy(new unsigned char[bytes.size()]);
    std::memcpy(copy.get(), bytes.data(), bytes.size());
    return std::make_shared<ByteSource>(std::move(copy), bytes.size());
}

void XML_Writer::toCompressedFile(const FileName& file) const
{
    try {
        // Declared before the source, so it is destroyed after the sink that refers to it.
        OutFile<char> out(file);
        std::shared_ptr<ByteSource> source = getDataSource();
        // The raw pointers pass to the chain: a CryptoPP filter deletes what is attached to it.
        source->Attach(new CompressedWriter(ZlibCompressor::instance(), new CryptoPP::FileSink(out)));
        source->PumpAll();
        out.close();
        // A failed close means the tail of the file never reached the disk.
        if (out.bad())
            throw VelLox::Exception("could not write the file");
    } catch (const std::exception& e) {
        // Logged and then thrown on unchanged, so the caller sees the original type.
        StaticLog::writeMessage(StaticLog::LOGKEY_DEFAULT,
                                fmt::format("Exception({}) while writing '{}'", e.what(), file.str()),
                                ILogger::FATAL_ERROR);
        throw;
    }
}

} // namespace VelLox
