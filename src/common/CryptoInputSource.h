#pragma once

// Adapters from a Crypto++ byte source to the XML library's input; used by the XML reader only.

#include <xercesc/sax/InputSource.hpp>
#include <xercesc/util/BinInputStream.hpp>

#include <exception>
#include <memory>

namespace CryptoPP {
class Source;
}

namespace VelLox {

// The library pulls bytes through readBytes. A failure of the source (a read error, a damaged
// compressed stream) is not thrown through the library: it is kept in `error`, the stream reports the
// end of input, and the caller raises the kept error after the parse.
class CryptoBinInputStream : public xercesc::BinInputStream
{
public:
    CryptoBinInputStream(std::shared_ptr<CryptoPP::Source> source, std::exception_ptr* error);

    XMLFilePos curPos() const override;
    XMLSize_t readBytes(XMLByte* toFill, XMLSize_t maxToRead) override;
    const XMLCh* getContentType() const override;

private:
    std::shared_ptr<CryptoPP::Source> m_source;
    std::exception_ptr* m_error;
};

class CryptoInputSource : public xercesc::InputSource
{
public:
    CryptoInputSource(std::shared_ptr<CryptoPP::Source> source, std::exception_ptr* error);

    xercesc::BinInputStream* makeStream() const override;

private:
    std::shared_ptr<CryptoPP::Source> m_source;
    std::exception_ptr* m_error;
};

} // namespace VelLox
