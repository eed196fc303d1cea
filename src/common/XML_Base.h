#pragma once

#include "common/Exception.h"
#include "common/FileName.h"

#include <xercesc/util/XercesDefs.hpp>

#include <cstddef>
#include <string>

XERCES_CPP_NAMESPACE_BEGIN
class DOMDocument;
class DOMImplementation;
XERCES_CPP_NAMESPACE_END

namespace VelLox {

// Base of the XML reader and writer: every document, parser and serialiser is made from the
// process-wide DOM implementation fetched on the first construction.
class XML_Base
{
public:
    // "XML Error: " and the detail.
    class Exception : public VelLox::Exception
    {
    public:
        explicit Exception(const std::string& detail);
    };

    // "XML Error: File not found: <path>\r\n<detail>".
    class MissingFileException : public Exception
    {
    public:
        MissingFileException(const FileName& file, const std::string& detail);
        const FileName& getFileName() const { return m_file; }

    private:
        FileName m_file;
    };

    // Elements nested deeper than this fail the parse: far above any real document, and it keeps the
    // parser's look-ups along the open elements short.
    static constexpr std::size_t s_defaultMaxDepth = 256;
    // The error of a document nested deeper than `maxDepth`.
    static Exception depthError(std::size_t maxDepth);

    XML_Base();
    virtual ~XML_Base();
    virtual xercesc::DOMDocument* getDomDocument() const = 0;

    static xercesc::DOMImplementation* s_domImpl;
};

// Initialises the XML library when the program starts and terminates it when the program ends.
class XercesInitialiser
{
public:
    XercesInitialiser();
    ~XercesInitialiser();
};

} // namespace VelLox
