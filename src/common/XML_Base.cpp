/*
 * Starts and stops Xerces with the program and fetches the DOM implementation that all XML objects
 * share. The static initialiser at the end runs before main, and the first XML_Base constructed
 * afterwards fills s_domImpl. An XML_Base must not be constructed during another source file's
 * static initialisation, whose order relative to this one is unspecified.
 */
#include "common/XML_Base.h"

#include <xercesc/dom/DOMImplementationRegistry.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include <mutex>

namespace VelLox {

namespace {
std::once_flag s_domImplOnce;
// Asks for an implementation with the DOM "LS" (load and save) feature.
constexpr XMLCh DOM_FEATURES[] = {u'L', u'S', 0};
} // namespace

xercesc::DOMImplementation* XML_Base::s_domImpl = nullptr;

XML_Base::Exception::Exception(const std::string& detail) : VelLox::Exception("XML Error: " + detail) {}

XML_Base::MissingFileException::MissingFileException(const FileName& file, const std::string& detail)
    : Exception("File not found: " + file.str() + "\r\n" + detail), m_file(file)
{
}

XML_Base::Exception XML_Base::depthError(std::size_t maxDepth)
{
    return Exception("Elements nested deeper than " + std::to_string(maxDepth) + " levels");
}

XML_Base::XML_Base()
{
    std::call_once(s_domImplOnce, [] {
        s_domImpl = xercesc::DOMImplementationRegistry::getDOMImplementation(DOM_FEATURES);
    });
}

XML_Base::~XML_Base() = default;

XercesInitialiser::XercesInitialiser()
{
    try {
        xercesc::XMLPlatformUtils::Initialize("en_US");
    } catch (...) {
        // Without the library every later parse fails with its own error; start-up goes on.
    }
}

XercesInitialiser::~XercesInitialiser()
{
    xercesc::XMLPlatformUtils::Terminate();
}

namespace {
XercesInitialiser s_xercesInitialiser;
}

} // namespace VelLox
